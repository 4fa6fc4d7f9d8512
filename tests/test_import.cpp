// A file brought from another instrument: its name from the A record, and the saving of its
// bytes for a task.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desk/Import.h"
#include "desk/Register.h"
#include "logdata/IgcFileSystem.h"
#include "support/TempDir.h"

// Checks how a flight read from a file becomes the next saved version for a competitor and task,
// or why it does not. Imported writes generated bytes to a temporary folder and reads them back
// with ReadImport; SaveImport then weighs them against the versions there and returns an outcome,
// a reason and a file name. The window from TaskWindowOf gives both the task number for the names
// and the span that cover is measured against. What one save leaves in the folder counts for the
// next, so several tests change files between calls.
TEST(Import, InstrumentNameAndTheDesksOwnRecorder) {
  EXPECT_EQ(InstrumentName("FLAB9D extra"), "FLAB9D");
  EXPECT_EQ(InstrumentName("XGD000 "), "XGD000");
  EXPECT_EQ(InstrumentName("LXN"), "LXN");
  EXPECT_EQ(InstrumentName(""), "");
  EXPECT_TRUE(IsDeskRecorder("XXXXXXMLR,0042"));
  EXPECT_FALSE(IsDeskRecorder("XXXSIM"));
  EXPECT_FALSE(IsDeskRecorder("FLAB9D"));
}

TEST(Import, SavedAsTheNextFreeVersionOrFoundEqual) {
  TempDir dir;
  const std::string flight = "AFLAB9D\nHFDTE150724\n";  // bytes are what is compared
  // Filled by hand instead of by ReadImport, so there are no parsed fixes and equality has to come
  // from `bytes`.
  TImportFlight read;
  read.source = "x.igc";
  read.readOk = true;
  read.bytes = flight;
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:00:00");
  ASSERT_TRUE(window.readable);
  const TImportCompetitor who{imSIGNS, "FLAB9D", "001", "Anna Example", ""};
  // Version 1 is another flight (one byte differs), version 2 is taken by a folder.
  TempDir::Write(dir / "001T01V1_Anna_Example.igc", "AFLAB9D\nHFDTE150724 ");
  // A folder occupies the name as a file would, so the save has to step past it to version 3.
  std::filesystem::create_directory(dir / "001T01V2_Anna_Example.igc");
  TRealFileSystem files;
  const TImportResult saved = SaveImport(read, who, window, dir.path(), files);
  EXPECT_EQ(saved.outcome, ioSAVED) << saved.reason;
  EXPECT_EQ(saved.file, "001T01V3_Anna_Example.igc");
  EXPECT_EQ(TempDir::Read(dir / "001T01V3_Anna_Example.igc"), flight);

  // The equal file is version 3, behind two that differ, so the search must not stop at the first
  // version.
  const TImportResult again = SaveImport(read, who, window, dir.path(), files);
  EXPECT_EQ(again.outcome, ioSAME);
  EXPECT_EQ(again.file, "001T01V3_Anna_Example.igc");
  EXPECT_EQ(SavedVersions(dir.path(), "001", "01").size(), 3u);

  // Nothing is saved without a competitor id or without a task.
  EXPECT_EQ(SaveImport(read, TImportCompetitor{}, window, dir.path(), files).outcome, ioNOT_SAVED);
  EXPECT_EQ(SaveImport(read, who, TTaskWindow{}, dir.path(), files).reason, "no task given");
}

namespace {

// A flight of `count` fixes a minute apart from 10:00 on 2024/07/15, from fix `first` on;
// `header` in front, a security record at the end when `security`, at longitude `east`.
std::string Flight(int first, int count, const std::string& header = "", bool security = false,
                   const char* east = "00700000") {
  std::string out = "AFLAB9D\r\nHFDTE150724\r\n" + header;
  // `i` counts minutes from 10:00, not from `first`, so overlapping ranges with the same `east`
  // share identical fixes: fix 40 is 10:40:00 in Flight(0, 100) and in Flight(40, 50) alike. Keep
  // `first + count` at 840 or less, since fix 840 would be written as hour 24.
  for (int i = first; i < first + count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d004600%03dN%sEA0050000500\r\n", 10 + i / 60, i % 60,
                  i % 1000, east);
    out += line;
  }
  if (security) out += "G0123456789ABCDEF\r\n";
  return out;
}

// `bytes` as a file of the folder, read as an import.
TImportFlight Imported(const TempDir& dir, const std::string& name, const std::string& bytes,
                       const TTaskWindow& window) {
  // The file stays in the folder after the read, where SaveImport can find it changed. Its name
  // lacks the id and task, so SavedVersions does not count it.
  TempDir::Write(dir / name, bytes);
  return ReadImport(dir / name, window, TImportLists{}, kCheckLimits);
}

const TImportCompetitor kAnna{imSIGNS, "FLAB9D", "001", "Anna Example", ""};

}  // namespace

TEST(Import, AShorterCopyOfASavedVersionIsNotSavedByItself) {
  // The window 10:00 to 11:40; version 1 is fixes 0 to 99 (all of it).
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "11:40:00");
  ASSERT_TRUE(window.readable);
  struct Case {
    const char* legend;
    std::string bytes;
    TImportOutcome outcome;
    const char* reason;  // how the reason begins
  };
  // Cover here runs from the first to the last fix in a window of 100 minutes: fixes 0 to 99 span
  // 99 minutes, so 99 %, and fixes 40 to 89 span 49. The other longitude in that case keeps its
  // fixes from being found in version 1, which would bring up the reason that counts fixes.
  const Case cases[] = {
      {"cut at 60 %: a copy that paused, no G record", Flight(0, 60), ioSHORTER,
       "a shorter copy of 001T01V1_Anna_Example.igc: its 60 fixes are all in it, of 100"},
      {"a phone that stopped sending, other headers", Flight(0, 30, "HFPLTPILOT:Anna\r\n"),
       ioSHORTER, "a shorter copy of 001T01V1_Anna_Example.igc: its 30 fixes"},
      {"other fixes that cover less of the window", Flight(40, 50, "", false, "00700500"),
       ioSHORTER,
       "a shorter copy of 001T01V1_Anna_Example.igc: it covers 49 % of the task's window, that "
       "one 99 %"},
      {"the same fixes in another file", Flight(0, 100, "HFGTYGLIDERTYPE:Wing\r\n"), ioSAVED, ""},
      {"longer than the saved version", Flight(0, 120), ioSAVED, ""},
      {"equal byte for byte", Flight(0, 100), ioSAME, "equal to 001T01V1_Anna_Example.igc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A new folder for each case, or a version saved by one would be weighed in the next.
    TempDir dir;
    TempDir::Write(dir / "001T01V1_Anna_Example.igc", Flight(0, 100));
    TRealFileSystem files;
    const TImportFlight flight = Imported(dir, "new.igc", c.bytes, window);
    ASSERT_TRUE(flight.readOk) << flight.readError;
    const TImportResult result = SaveImport(flight, kAnna, window, dir.path(), files);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.reason.starts_with(c.reason)) << result.reason;
    // Counted before the forced save below, which adds a version of its own.
    EXPECT_EQ(SavedVersions(dir.path(), "001", "01").size(), c.outcome == ioSAVED ? 2u : 1u);
    // The official's yes saves it all the same.
    if (c.outcome == ioSHORTER) {
      EXPECT_EQ(SaveImport(flight, kAnna, window, dir.path(), files, {true}).outcome, ioSAVED);
    }
  }
}

// 98 of 400 minutes is 24.5 % and 99 is 24.75 %, so whole percents cannot tell them apart and the
// reason has to give times.
TEST(Import, CoversThatRoundToOnePercentAreToldByTheirTimes) {
  // A window of 400 minutes: 98 and 99 minutes are both 24 %.
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "16:40:00");
  TempDir dir;
  TempDir::Write(dir / "001T01V1_Anna_Example.igc", Flight(0, 100));
  TRealFileSystem files;
  const TImportFlight flight =
      Imported(dir, "new.igc", Flight(1, 99, "", false, "00700500"), window);
  ASSERT_TRUE(flight.readOk) << flight.readError;
  const TImportResult result = SaveImport(flight, kAnna, window, dir.path(), files);
  EXPECT_EQ(result.outcome, ioSHORTER);
  EXPECT_EQ(result.reason,
            "a shorter copy of 001T01V1_Anna_Example.igc: it covers 1:38:00 of the task's window, "
            "that one 1:39:00");
}

TEST(Import, AFileThatChangedAfterItWasReadIsNotSaved) {
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "11:40:00");
  TempDir dir;
  TRealFileSystem files;
  // Holds 60 fixes while the file on disk goes on to 100; that mismatch is what must stop the
  // save.
  TImportFlight flight = Imported(dir, "new.igc", Flight(0, 60), window);
  ASSERT_TRUE(flight.readOk);
  // The copy goes on after the read.
  TempDir::Write(dir / "new.igc", Flight(0, 100));
  const TImportResult result = SaveImport(flight, kAnna, window, dir.path(), files);
  EXPECT_EQ(result.outcome, ioCHANGED);
  EXPECT_TRUE(SavedVersions(dir.path(), "001", "01").empty());
  // Read again once still, it is saved.
  flight = ReadImport(dir / "new.igc", window, TImportLists{}, kCheckLimits);
  EXPECT_EQ(SaveImport(flight, kAnna, window, dir.path(), files).outcome, ioSAVED);
}

TEST(Import, SavesAtOnceOfOneFlightMakeOneVersion) {
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "11:40:00");
  TempDir dir;
  const TImportFlight flight = Imported(dir, "new.igc", Flight(0, 600, "", true), window);
  ASSERT_TRUE(flight.readOk);
  // Sized before the threads start: each writes through a reference to its own element, which
  // growing the vector would leave dangling.
  std::vector<TImportOutcome> outcomes(8);
  {
    std::vector<std::thread> saves;
    for (TImportOutcome& outcome : outcomes) {
      saves.emplace_back([&] {
        TRealFileSystem files;
        outcome = SaveImport(flight, kAnna, window, dir.path(), files).outcome;
      });
    }
    for (std::thread& save : saves) save.join();
  }
  // One save makes version 1 and the other seven must find it equal. That needs the look at the
  // folder and the write under one lock; otherwise two saves could both see no version and both
  // write.
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ioSAVED), 1);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ioSAME), 7);
  EXPECT_EQ(SavedVersions(dir.path(), "001", "01").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / ImportLockName("001", "01")));
}

TEST(Import, ALockOfAnotherSaveIsWaitedForAndAStaleOneTakenOver) {
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "11:40:00");
  TempDir dir;
  TRealFileSystem files;
  const TImportFlight flight = Imported(dir, "new.igc", Flight(0, 60), window);
  const std::filesystem::path lock = dir / ImportLockName("001", "01");
  EXPECT_EQ(lock.filename(), ".001T01.lock");
  // An empty file is enough to hold the lock: its presence counts, and its age decides whether it
  // is stale.
  TempDir::Write(lock, "");
  const TImportResult busy = SaveImport(flight, kAnna, window, dir.path(), files, {false, 50});
  EXPECT_EQ(busy.outcome, ioWRITE_FAILED);
  EXPECT_NE(busy.reason.find("another save of this competitor and task holds .001T01.lock"),
            std::string::npos)
      << busy.reason;
  EXPECT_TRUE(SavedVersions(dir.path(), "001", "01").empty());
  // Left by a process that died an hour ago.
  std::filesystem::last_write_time(
      lock, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // Same flight and options as the busy save; the lock's age is what changed.
  EXPECT_EQ(SaveImport(flight, kAnna, window, dir.path(), files, {false, 50}).outcome, ioSAVED);
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST(Import, AVersionIsComparedByWhatItHoldsNow) {
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "11:40:00");
  TempDir dir;
  TRealFileSystem files;
  const TImportFlight whole = Imported(dir, "whole.igc", Flight(0, 100), window);
  const TImportResult saved = SaveImport(whole, kAnna, window, dir.path(), files);
  ASSERT_EQ(saved.outcome, ioSAVED) << saved.reason;
  const TImportFlight cut = Imported(dir, "cut.igc", Flight(0, 60), window);
  EXPECT_EQ(SaveImport(cut, kAnna, window, dir.path(), files).outcome, ioSHORTER);
  // The official put a shorter flight under the version's name: the cut copy covers more.
  TempDir::Write(dir / saved.file, Flight(0, 30, "", false, "00800000"));
  // The version now spans 29 minutes and the cut copy 59, at other positions, so neither ground
  // for ioSHORTER holds. A cover remembered from the first look at version 1 would still refuse
  // it.
  const TImportResult now = SaveImport(cut, kAnna, window, dir.path(), files);
  EXPECT_EQ(now.outcome, ioSAVED) << now.reason;
}

TEST(Import, FilesReadAheadAreReadAsEachAlone) {
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "11:40:00");
  TempDir dir;
  std::vector<std::filesystem::path> paths;
  // The path is listed even when its file is not written, so indices stay in step. Files 2, 5, 8
  // and 11 are missing, 4 and 9 damaged, and the other six hold 2, 3, 5, 8, 9 and 12 fixes.
  for (int i = 0; i < 12; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".igc"));
    // Legend: every third file missing, every fifth damaged, the others flights of i + 2 fixes.
    if (i % 3 == 2) continue;
    TempDir::Write(paths.back(), i % 5 == 4 ? std::string("not a flight\n") : Flight(0, i + 2));
  }
  TImportReadAhead ahead(paths, window, kCheckLimits, 2);
  // Taken far ahead of the threads first, then in order, that one again among them.
  std::vector<size_t> order = {9};
  for (size_t i = 0; i < paths.size(); ++i) order.push_back(i);
  for (const size_t i : order) {
    SCOPED_TRACE(paths[i].filename().string());
    const TImportFlight read = ahead.Take(i),
                        alone = ReadImportFile(paths[i], window, kCheckLimits);
    EXPECT_EQ(read.source, alone.source);
    EXPECT_EQ(read.readOk, alone.readOk);
    EXPECT_EQ(read.readError, alone.readError);
    EXPECT_EQ(read.bytes, alone.bytes);
    EXPECT_EQ(read.fixes.size(), alone.fixes.size());
    EXPECT_EQ(read.check.WarningNames(), alone.check.WarningNames());
  }
}
