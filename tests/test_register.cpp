// The register of a task, built from real folders: files written by the real IGC writer, two
// desks saving into one folder, a competitor with two loggers, rescans that reread only what
// changed, and the scanner that keeps it off the caller's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desk/Register.h"
#include "desk/RegisterScanner.h"
#include "desk/Reports.h"
#include "logdata/IgcFileSystem.h"
#include "logdata/Logdata.h"
#include "support/TempDir.h"
#include "types/Gpstime.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kJuly15 = 1721001600;  // 2024-07-15 00:00:00 UTC
constexpr int32_t kHour = 3600;

const char kTasks[] =
    "01\t2024/07/15\t10:00:00\t17:30:00\r\n"
    "02\t2024/07/16\t10:00:00\t17:30:00\r\n";
const char kLoggers[] =
    "0042\t007\tA B\r\n"
    "0043\t008\tC D\r\n"
    "0044\t009\tE F\r\n"
    "\t\t\r\n";

// A desk: the flight log with a track of `points` fixes from `start`, one every `step_s`,
// downloaded at `transfer`; files are written into the current directory.
struct Desk {
  TMlrLogData log;
  Desk(const std::string& serial, int32_t start, int points, int32_t transfer, int step_s = 1) {
    log.serialNumber = serial;
    log.loggerType = "MLR";
    log.now = [transfer] { return transfer; };
    for (int i = 0; i < points; ++i) {
      MlrTrackPoint p;
      p.time = start + i * step_s;
      p.latitude = 45.0 + i * 0.00005;
      p.longitude = 6.0;
      p.altitude = 1200;
      log.AddTrackPoint(p);
    }
    log.FinishTrack();
  }
  // The Task window page's Save of this flight.
  std::string Save(const std::string& id, const std::string& names, const std::string& task) {
    log.competitorId = id;
    log.pilotNames = names;
    log.taskNumber = task;
    EXPECT_TRUE(log.SaveIgc(log.track.front().time, log.track.back().time));
    return log.fileName;
  }
};

struct Folder {
  TempDir dir;
  ScopedCurrentDir here{dir.path()};
  Folder() {
    TempDir::Write(dir / "tasks.tsv", kTasks);
    TempDir::Write(dir / "loggers.tsv", kLoggers);
  }
};

const TRegisterEntry& Row(const TTaskRegister& reg, const std::string& id) {
  for (const TRegisterEntry& e : reg.competitors) {
    if (e.id == id) return e;
  }
  throw std::runtime_error("no competitor " + id);
}

}  // namespace

TEST(Register, SavedDownloadedMissingAndUnlistedFromTheFolderAlone) {
  Folder folder;
  // 007: downloaded and saved; 008: downloaded only; 009: nothing; 9999: not in the list.
  Desk a("0042", kJuly15 + 10 * kHour, 3600, kJuly15 + 18 * kHour);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  const std::string saved = a.Save("007", "A B", "01");
  EXPECT_EQ(saved, "007T01V1_A_B.igc");
  Desk b("0043", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 60);
  ASSERT_TRUE(b.log.WriteDownloadIgc());
  Desk c("9999", kJuly15 + 12 * kHour, 600, kJuly15 + 18 * kHour + 120);
  ASSERT_TRUE(c.log.WriteDownloadIgc());
  // Yesterday's download of 009's logger does not touch today's window.
  Desk old("0044", kJuly15 - 14 * kHour, 600, kJuly15 - 6 * kHour);
  ASSERT_TRUE(old.log.WriteDownloadIgc());

  TDeskFolder desk(folder.dir.path());
  EXPECT_TRUE(desk.Rescan());
  EXPECT_EQ(desk.TaskNumbers(), (std::vector<std::string>{"01", "02"}));
  const TTaskRegister reg = desk.Register("01");
  ASSERT_EQ(reg.competitors.size(), 3u);  // the blank row is no competitor
  const TRegisterEntry& e007 = Row(reg, "007");
  EXPECT_EQ(e007.state, csSAVED);
  EXPECT_EQ(e007.saved, std::vector<std::string>{"007T01V1_A_B.igc"});
  EXPECT_EQ(e007.automatic, std::vector<std::string>{"0042-20240715-180000.igc"});
  EXPECT_TRUE(e007.check.warnings.empty()) << WarningsText(e007);
  EXPECT_EQ(e007.check.fixes, 3600u);
  EXPECT_EQ(Row(reg, "008").state, csDOWNLOADED);
  EXPECT_EQ(Row(reg, "009").state, csMISSING);
  EXPECT_TRUE(Row(reg, "009").automatic.empty());
  ASSERT_EQ(reg.unlisted.size(), 1u);
  EXPECT_EQ(reg.unlisted[0].serial, "9999");
  EXPECT_EQ(reg.unlisted[0].automatic, std::vector<std::string>{"9999-20240715-180200.igc"});
  EXPECT_EQ(CountsText(reg), "Task 01: 1 saved, 1 downloaded, 1 missing");

  // Task 02 is the next day: nobody has flown it yet.
  const TTaskRegister next = desk.Register("02");
  EXPECT_EQ(CountsText(next), "Task 02: 0 saved, 0 downloaded, 3 missing");
  EXPECT_TRUE(next.unlisted.empty());
}

TEST(Register, TwoDesksSavingIntoOneFolderSeeEachOther) {
  Folder folder;
  // Both desks save 007 for task 01; the second desk's flight has a two-minute hole.
  Desk first("0042", kJuly15 + 10 * kHour, 3600, kJuly15 + 18 * kHour);
  Desk second("0042", kJuly15 + 10 * kHour, 3600, kJuly15 + 18 * kHour);
  for (size_t i = 1800; i < second.log.track.size(); ++i) second.log.track[i].time += 120;
  TDeskFolder deskA(folder.dir.path());
  TDeskFolder deskB(folder.dir.path());
  EXPECT_EQ(first.Save("007", "A B", "01"), "007T01V1_A_B.igc");
  deskA.Rescan();
  deskB.Rescan();
  EXPECT_EQ(deskB.Register("01").counts.saved, 1);
  EXPECT_EQ(second.Save("007", "A B", "01"), "007T01V2_A_B.igc");
  EXPECT_TRUE(deskA.Rescan());
  const TTaskRegister reg = deskA.Register("01");
  const TRegisterEntry& e = Row(reg, "007");
  EXPECT_EQ(e.saved, (std::vector<std::string>{"007T01V1_A_B.igc", "007T01V2_A_B.igc"}));
  // The newest version's warnings.
  EXPECT_EQ(e.check.WarningNames(), std::vector<std::string>{"gap"});
  EXPECT_EQ(WarningsText(e), "no fix for 0:02:01, from 10:29:59 to 10:32:00");
}

TEST(Register, VersionsInTheirOrderAndNamesThatAreNotTheCompetitors) {
  Folder folder;
  Desk d("0042", kJuly15 + 10 * kHour, 3600, kJuly15 + 18 * kHour);
  for (int i = 0; i < 10; ++i) d.Save("007", "A B", "01");  // V1 .. V9, VA
  d.Save("007", "", "01");                                  // no names: 007T01V1.igc
  for (const char* other : {"007T01V1x.igc", "007T011V1.igc", "0007T01V1.igc", "007T01Va.igc",
                            "007T01V_A.igc", "007T02V1_A_B.igc", "notes.txt"})
    TempDir::Write(folder.dir / other, "AXXX\r\n");
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  const TTaskRegister reg = desk.Register("01");
  const TRegisterEntry& e = Row(reg, "007");
  ASSERT_EQ(e.saved.size(), 11u);
  EXPECT_EQ(e.saved.front(), "007T01V1.igc");
  EXPECT_EQ(e.saved[1], "007T01V1_A_B.igc");
  EXPECT_EQ(e.saved.back(), "007T01VA_A_B.igc");
  EXPECT_EQ(Row(desk.Register("02"), "007").saved, std::vector<std::string>{"007T02V1_A_B.igc"});
}

// A file still being written is in the folder under a hidden temporary name: the register
// counts it only once it has its name, and a hidden .igc is nobody's flight.
TEST(Register, AFileBeingWrittenIsNoFlightYet) {
  Folder folder;
  TDeskFolder desk(folder.dir.path());
  class Watched : public TRealFileSystem {
   public:
    std::function<void()> beforeCommit;
    bool Close() override {
      beforeCommit();
      return TRealFileSystem::Close();
    }
  };
  auto files = std::make_shared<Watched>();
  std::vector<std::string> seen;  // the folder's files at each commit, but the lists
  TTaskRegister during;
  files->beforeCommit = [&] {
    seen.clear();
    for (const auto& entry : fs::directory_iterator(folder.dir.path()))
      if (entry.path().extension() != ".tsv") seen.push_back(entry.path().filename().string());
    desk.Rescan();
    during = desk.Register("01");
  };
  TempDir::Write(folder.dir / ".0044-20240715-180000.igc", "AXXX\r\n");  // hidden: nobody's
  Desk a("0042", kJuly15 + 10 * kHour, 600, kJuly15 + 18 * kHour);
  a.log.files = files;

  ASSERT_TRUE(a.log.WriteDownloadIgc());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Row(during, "007").state, csMISSING);
  EXPECT_TRUE(during.unlisted.empty());
  EXPECT_EQ(desk.Files(), 0u);

  a.Save("007", "A B", "01");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(Row(during, "007").state, csDOWNLOADED);
  EXPECT_EQ(desk.Files(), 1u);

  EXPECT_TRUE(desk.Rescan());
  const TTaskRegister after = desk.Register("01");
  EXPECT_EQ(Row(after, "007").state, csSAVED);
  EXPECT_EQ(Row(after, "007").saved, std::vector<std::string>{"007T01V1_A_B.igc"});
  EXPECT_TRUE(after.unlisted.empty());
  EXPECT_EQ(desk.Files(), 2u);
}

TEST(Register, RescanRereadsOnlyWhatChanged) {
  Folder folder;
  Desk a("0042", kJuly15 + 10 * kHour, 600, kJuly15 + 18 * kHour);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  a.Save("007", "A B", "01");
  TDeskFolder desk(folder.dir.path());
  ASSERT_TRUE(desk.Rescan());
  EXPECT_EQ(desk.Files(), 2u);
  EXPECT_EQ(desk.FilesRead(), 1u);  // the automatic file, from its ends
  desk.Register("01");
  EXPECT_EQ(desk.FilesRead(), 2u);  // and the newest saved file, once
  desk.Register("01");
  EXPECT_EQ(desk.FilesRead(), 2u);

  EXPECT_FALSE(desk.Rescan());
  EXPECT_EQ(desk.FilesRead(), 0u);

  // A new file: read alone.
  Desk b("0043", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 60);
  ASSERT_TRUE(b.log.WriteDownloadIgc());
  EXPECT_TRUE(desk.Rescan());
  EXPECT_EQ(desk.FilesRead(), 1u);
  EXPECT_EQ(Row(desk.Register("01"), "008").state, csDOWNLOADED);

  // A saved file that changes is read and checked again: rewritten in place (its name and
  // the system's serial number of the file kept), at the latest at the next full listing.
  {
    std::ofstream cut(folder.dir / "007T01V1_A_B.igc", std::ios::binary | std::ios::trunc);
    cut << "AXXX\r\nHFDTE150724\r\nB10000\r\n";
  }
  for (int rescans = 0; !desk.Rescan(); ++rescans)
    ASSERT_LT(rescans, TDeskFolder::kFullListingEvery);
  EXPECT_EQ(WarningsText(Row(desk.Register("01"), "007")),
            "cannot be read: line 3: damaged B record (fix)");

  // A file removed, and a list changed.
  fs::remove(folder.dir / "0043-20240715-180100.igc");
  EXPECT_TRUE(desk.Rescan());
  EXPECT_EQ(Row(desk.Register("01"), "008").state, csMISSING);
  TempDir::Write(folder.dir / "loggers.tsv", "0042\t007\tA B\r\n");
  EXPECT_TRUE(desk.Rescan());
  EXPECT_EQ(desk.Register("01").competitors.size(), 1u);
}

TEST(Register, ALoggerHoldingSeveralDaysCountsForTheDayOfItsLastFix) {
  Folder folder;
  // From 10:00 on the 14th to 15:00 on the 15th, downloaded at 18:00 on the 15th; read from
  // its ends, the last fix's day is that of the transfer.
  Desk a("0042", kJuly15 - 14 * kHour, 30, kJuly15 + 18 * kHour, 3600);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  EXPECT_EQ(Row(desk.Register("01"), "007").state, csDOWNLOADED);
}

TEST(Register, WindowsAcrossUtcMidnight) {
  Folder folder;
  TempDir::Write(folder.dir / "tasks.tsv",
                 "03\t2024/07/15\t22:00:00\t30:00:00\r\n04\t2024/07/15\t23:00:00\t24:00:00\r\n");
  const int32_t july16 = kJuly15 + 24 * kHour;
  // 007 flew from 23:30 over midnight and saved for task 03; 008 flew after midnight only;
  // 009 after the window's end at 06:00 the next morning.
  Desk a("0042", kJuly15 + 23 * kHour + 1800, 3600, july16 + 8 * kHour);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  EXPECT_EQ(a.Save("007", "A B", "03"), "007T03V1_A_B.igc");
  Desk b("0043", july16 + 1 * kHour, 600, july16 + 8 * kHour + 60);
  ASSERT_TRUE(b.log.WriteDownloadIgc());
  Desk c("0044", july16 + 7 * kHour, 600, july16 + 8 * kHour + 120);
  ASSERT_TRUE(c.log.WriteDownloadIgc());

  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  const TTaskRegister night = desk.Register("03");
  ASSERT_TRUE(night.window.readable);
  EXPECT_EQ(night.window.to - night.window.from, 8 * kHour);
  EXPECT_EQ(Row(night, "007").state, csSAVED);
  // The saved flight runs into the next day: no date-mismatch, nothing else either.
  EXPECT_TRUE(Row(night, "007").check.warnings.empty()) << WarningsText(Row(night, "007"));
  EXPECT_EQ(Row(night, "008").state, csDOWNLOADED);
  EXPECT_EQ(Row(night, "009").state, csMISSING);
  EXPECT_EQ(CountsText(night), "Task 03: 1 saved, 1 downloaded, 1 missing");

  // Up to midnight: 007's automatic file touches it; 008 flew after it.
  const TTaskRegister evening = desk.Register("04");
  EXPECT_EQ(Row(evening, "007").state, csDOWNLOADED);
  EXPECT_EQ(Row(evening, "008").state, csMISSING);
}

TEST(Register, MissingListsAndUnreadableWindow) {
  TempDir dir;
  TDeskFolder desk(dir.path());
  desk.Rescan();
  EXPECT_EQ(desk.Notes(),
            (std::vector<std::string>{"Can't read Loggers file", "Can't read Tasks file"}));
  const TTaskRegister reg = desk.Register("01");
  EXPECT_FALSE(reg.window.found);
  EXPECT_TRUE(reg.competitors.empty());

  TempDir::Write(dir / "tasks.tsv", "01\t15/07/2024\t10:00:00\t17:30:00\r\n");
  TempDir::Write(dir / "loggers.tsv", kLoggers);
  EXPECT_TRUE(desk.Rescan());
  EXPECT_TRUE(desk.Notes().empty());
  const TTaskRegister unreadable = desk.Register("01");
  EXPECT_TRUE(unreadable.window.found);
  EXPECT_FALSE(unreadable.window.readable);
  EXPECT_EQ(unreadable.counts.missing, 3);
}

TEST(Register, AutomaticNames) {
  struct Case {
    const char* legend;
    const char* name;
    bool ok;
    const char* serial;
    int32_t transfer;
  };
  const Case cases[] = {
      {"ours", "0042-20240715-180000.igc", true, "0042", kJuly15 + 18 * kHour},
      {"a serial with a dash", "A-1-20240715-000001.igc", true, "A-1", kJuly15 + 1},
      {"a saved file", "007T01V1_A_B.igc", false, "", 0},
      {"month 13", "0042-20241315-180000.igc", false, "", 0},
      {"no serial", "-20240715-180000.igc", false, "", 0},
      {"upper-case extension", "0042-20240715-180000.IGC", false, "", 0},
      {"the name was taken", "0042-20240715-180000-2.igc", true, "0042", kJuly15 + 18 * kHour},
      {"the 999th of a second", "A-1-20240715-000001-999.igc", true, "A-1", kJuly15 + 1},
      {"no copy 1", "0042-20240715-180000-1.igc", false, "", 0},
      {"a copy with a leading zero", "0042-20240715-180000-02.igc", false, "", 0},
      {"a copy beyond 999", "0042-20240715-180000-1000.igc", false, "", 0},
      {"a dash and nothing", "0042-20240715-180000-.igc", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string serial;
    int32_t transfer = 0;
    ASSERT_EQ(ParseAutomaticName(c.name, serial, transfer), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(serial, c.serial);
    EXPECT_EQ(transfer, c.transfer);
  }
  EXPECT_EQ(SavedNamePrefix("0 7", "01"), "0_7T01V");
}

// Two rows of the logger list with one id are one competitor with two loggers: one row with
// both flights and their cover of the window, counted once, one save for both.
TEST(Register, ACompetitorWithTwoLoggersIsOneRowWithBothFlights) {
  Folder folder;
  TempDir::Write(folder.dir / "loggers.tsv",
                 "0042\t007\tA B\r\n0043\t008\tC D\r\n0045\t007\tA B\r\n0044\t009\tE F\r\n");
  // 0042: 10:00:00 to 11:29:59; 0045 (downloaded first): 10:00:00 to 17:29:59.
  Desk a("0042", kJuly15 + 10 * kHour, 5400, kJuly15 + 18 * kHour + 60);
  Desk b("0045", kJuly15 + 10 * kHour, 27000, kJuly15 + 18 * kHour);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  ASSERT_TRUE(b.log.WriteDownloadIgc());
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  const TTaskRegister downloaded = desk.Register("01");
  ASSERT_EQ(downloaded.competitors.size(), 3u);
  EXPECT_EQ(CountsText(downloaded), "Task 01: 0 saved, 1 downloaded, 2 missing");
  const TRegisterEntry& e = Row(downloaded, "007");
  EXPECT_EQ(e.serials, (std::vector<std::string>{"0042", "0045"}));
  EXPECT_EQ(e.state, csDOWNLOADED);
  // In the order of their downloads.
  EXPECT_EQ(e.automatic,
            (std::vector<std::string>{"0045-20240715-180000.igc", "0042-20240715-180100.igc"}));
  ASSERT_EQ(e.flights.size(), 2u);
  EXPECT_TRUE(e.SeveralLoggers());
  EXPECT_EQ(e.flights[0].Text(), "0045: 10:00:00 to 17:29:59, 99 % of the window");
  EXPECT_EQ(e.flights[1].Text(), "0042: 10:00:00 to 11:29:59, 19 % of the window");
  EXPECT_EQ(FlightsText(e), e.flights[0].Text() + "; " + e.flights[1].Text());

  a.Save("007", "A B", "01");
  desk.Rescan();
  const TTaskRegister saved = desk.Register("01");
  EXPECT_EQ(CountsText(saved), "Task 01: 1 saved, 0 downloaded, 2 missing");
  EXPECT_EQ(Row(saved, "007").saved, std::vector<std::string>{"007T01V1_A_B.igc"});
  const std::string text = RegisterText(saved);
  EXPECT_NE(text.find("007  A B    0042 0045  saved    007T01V1_A_B.igc\n"
                      "    flight 0045: 10:00:00 to 17:29:59, 99 % of the window "
                      "(0045-20240715-180000.igc)\n"
                      "    flight 0042: 10:00:00 to 11:29:59, 19 % of the window "
                      "(0042-20240715-180100.igc)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(
      RegisterCsvRows(saved).find("01,007,A B,0042 0045,saved,007T01V1_A_B.igc,007T01V1_A_B.igc,"
                                  "0045-20240715-180000.igc 0042-20240715-180100.igc,,,,"
                                  "\"0045: 10:00:00 to 17:29:59, 99 % of the window; "
                                  "0042: 10:00:00 to 11:29:59, 19 % of the window\"\r\n"),
      std::string::npos)
      << RegisterCsvRows(saved);
}

// A download on a later day than the flight: the days of the fixes come from their times,
// with or without date records, so that each day's window sees only that day's fixes.
TEST(Register, AFileOfALaterDayIsDatedByItsFixTimes) {
  const auto b = [](int h, int m) {
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d004500000N00600000EA0120001200\r\n", h, m);
    return std::string(line);
  };
  // Every ten minutes from `from` to `to` (hours).
  const auto day = [&](int from, int to) {
    std::string fixes;
    for (int h = from; h < to; ++h)
      for (int m = 0; m < 60; m += 10) fixes += b(h, m);
    return fixes;
  };
  struct Case {
    const char* legend;
    std::string body;  // after the header dated 14 July
    const char* name;
    std::vector<TCompetitorState> states;  // for task 01 (the 15th) and 02 (the 16th)
  };
  const Case cases[] = {
      {"two days, no date record",
       day(10, 15) + day(10, 15),
       "0042-20240715-180000.igc",
       {csDOWNLOADED, csMISSING}},
      {"a day left out, with a date record",
       day(10, 15) + "HFDTE160724\r\n" + day(10, 15),
       "0042-20240716-180000.igc",
       {csMISSING, csDOWNLOADED}},
      {"the 14th alone, downloaded two days later",
       day(10, 15),
       "0042-20240716-090000.igc",
       {csMISSING, csMISSING}},
      {"across midnight into the 15th",
       day(20, 24) + day(0, 11),
       "0042-20240715-120000.igc",
       {csDOWNLOADED, csMISSING}},
      {"the 14th with a fix stamped two hours early, downloaded two days later",
       day(10, 12) + "B0950004500000N00600000EA0120001200\r\n" +
           "B1151004500000N00600000EA0120001200\r\n" + day(12, 15),
       "0042-20240716-090000.igc",
       {csMISSING, csMISSING}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Folder folder;
    TempDir::Write(folder.dir / c.name, "AXXXMLR\r\nHFDTE140724\r\n" + c.body);
    TDeskFolder desk(folder.dir.path());
    desk.Rescan();
    const TTaskRegister first = desk.Register("01");
    EXPECT_EQ(Row(first, "007").state, c.states[0]);
    EXPECT_EQ(Row(desk.Register("02"), "007").state, c.states[1]);
    // A file that touches neither window is still the competitor's.
    if (c.states[0] == csMISSING) {
      EXPECT_EQ(Row(first, "007").otherAutomatic, std::vector<std::string>{c.name});
    }
  }
}

// An unchanged folder is not listed again; a file added or removed moves the folder's time
// and is seen at once; a file rewritten in place is seen at the next full listing.
TEST(Register, AnUnchangedFolderIsNotListedAgain) {
  Folder folder;
  Desk a("0042", kJuly15 + 10 * kHour, 600, kJuly15 + 18 * kHour);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  const fs::path dir = folder.dir.path();
  const auto settle = [&] {
    fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  settle();
  TDeskFolder desk(dir);
  ASSERT_TRUE(desk.Rescan());
  EXPECT_TRUE(desk.Listed());
  EXPECT_FALSE(desk.Rescan());
  EXPECT_FALSE(desk.Listed());

  Desk b("0043", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 60);
  ASSERT_TRUE(b.log.WriteDownloadIgc());
  EXPECT_TRUE(desk.Rescan());
  EXPECT_TRUE(desk.Listed());
  EXPECT_EQ(Row(desk.Register("01"), "008").state, csDOWNLOADED);
  // The folder's time now is too close to the listing to be trusted: listed once more.
  EXPECT_FALSE(desk.Rescan());
  EXPECT_TRUE(desk.Listed());

  settle();
  desk.Rescan();
  {
    std::ofstream cut(dir / "0043-20240715-180100.igc", std::ios::binary | std::ios::trunc);
    cut << "AXXX\r\n";
  }
  // A file rewritten in place moves neither the folder's time nor its serial number: its turn
  // among the files looked at again comes within kFullListingEvery rescans.
  int rescans = 0;
  while (!desk.Rescan()) ASSERT_LT(++rescans, TDeskFolder::kFullListingEvery);
  EXPECT_EQ(Row(desk.Register("01"), "008").state, csMISSING);

  // A file written anew and renamed over the old one (as the writer replaces a download's
  // file): the folder's time moves and the file's serial number differs, so it is read at once.
  settle();
  desk.Rescan();
  TempDir::Write(dir / "new.tmp", TempDir::Read(dir / "0042-20240715-180000.igc"));
  fs::rename(dir / "new.tmp", dir / "0043-20240715-180100.igc");
  EXPECT_TRUE(desk.Rescan());
  EXPECT_EQ(Row(desk.Register("01"), "008").state, csDOWNLOADED);
}

// The text's columns line up on a terminal whatever the names hold.
TEST(Register, TextColumnsAlignByWhatATerminalShows) {
  TTaskRegister reg;
  reg.window = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:30:00");
  const auto competitor = [](const char* id, const char* names, const char* serial) {
    TRegisterEntry e;
    e.id = id;
    e.names = names;
    e.serial = serial;
    e.serials = {serial};
    return e;
  };
  reg.competitors = {competitor("001",
                                "S\xC3\xB8ren \xC3\x98"
                                "deg\xC3\xA5rd",
                                "11"),
                     competitor("002", "Zoe\xCC\x88 Li", "12"),  // e and a combining diaeresis
                     competitor("003", "\xE7\x8E\x8B\xE8\x8A\xB3", "13"),  // two wide ones
                     competitor("004", "Ann", "14")};
  reg.counts.missing = 4;
  EXPECT_EQ(RegisterText(reg),
            "Task 01: 0 saved, 0 downloaded, 4 missing\n"
            "  date 2024/07/15, window 10:00:00 to 17:30:00\n"
            "id   names          serial  state    file\n"
            "001  S\xC3\xB8ren \xC3\x98"
            "deg\xC3\xA5rd  11      missing\n"
            "002  Zoe\xCC\x88 Li         12      missing\n"
            "003  \xE7\x8E\x8B\xE8\x8A\xB3           13      missing\n"
            "004  Ann            14      missing\n");
  // A list in a single-byte code page: one character a byte.
  reg.listEncoding = TListEncoding::kLatin1;
  reg.competitors = {competitor("001", "S\xF8ren", "11"), competitor("002", "Bo", "12")};
  reg.counts.missing = 2;
  EXPECT_NE(RegisterText(reg).find("001  S\xF8ren  11      missing\n"), std::string::npos);
  EXPECT_NE(RegisterText(reg).find("002  Bo     12      missing\n"), std::string::npos)
      << RegisterText(reg);
}

// The scanner reads the folder on its own thread: the caller's calls never wait for a scan
// (here the scanner is held inside its hand-over, and every call still returns), requests made
// meanwhile are served by one scan after it, and the newest result is the one taken.
TEST(RegisterScanner, TheCallerNeverWaitsForTheFolder) {
  Folder folder;
  Desk a("0042", kJuly15 + 10 * kHour, 600, kJuly15 + 18 * kHour);
  ASSERT_TRUE(a.log.WriteDownloadIgc());
  std::mutex mutex;
  std::condition_variable changed;
  int ready = 0;
  bool release = false;
  std::thread::id scannerThread;
  TRegisterScanner scanner(folder.dir.path(), [&] {
    std::unique_lock<std::mutex> lock(mutex);
    scannerThread = std::this_thread::get_id();
    ++ready;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });  // the scanner held here
  });
  const auto waitReady = [&](int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return ready >= count; });
  };
  scanner.Request("01", true);
  ASSERT_TRUE(waitReady(1));
  EXPECT_NE(scannerThread, std::this_thread::get_id());
  // While the scanner is held: asking, taking and looking all return.
  Desk b("0043", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 60);
  ASSERT_TRUE(b.log.WriteDownloadIgc());
  scanner.Request("02", false);
  scanner.Request("01", false);
  EXPECT_TRUE(scanner.Busy());
  std::optional<TRegisterResult> first = scanner.Take();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->changed);
  EXPECT_EQ(CountsText(first->reg), "Task 01: 0 saved, 1 downloaded, 2 missing");
  EXPECT_FALSE(scanner.Take());
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(waitReady(2));
  std::optional<TRegisterResult> second = scanner.Take();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->task, "01");
  EXPECT_TRUE(second->changed);  // the task asked in between makes it new
  EXPECT_EQ(CountsText(second->reg), "Task 01: 0 saved, 2 downloaded, 1 missing");
}

// A register kept up to date row by row is the register built anew: after each kind of change
// the desk that watched it happen and a desk that reads the folder for the first time agree on
// every row, count, flight and unlisted logger.
TEST(Register, ARegisterKeptUpToDateIsTheRegisterBuiltAnew) {
  const auto rewrite = [](const std::string& name, const std::string& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << bytes;
  };
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* counts;  // of task 01 after it
  };
  const std::vector<Change> changes = {
      {"a new automatic file",
       [] {
         Desk c("0044", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 120);
         ASSERT_TRUE(c.log.WriteDownloadIgc());
       },
       "Task 01: 1 saved, 2 downloaded, 0 missing"},
      {"a new saved version",
       [] {
         Desk again("0042", kJuly15 + 12 * kHour, 600, kJuly15 + 18 * kHour + 180);
         EXPECT_EQ(again.Save("007", "A B", "01"), "007T01V2_A_B.igc");
       },
       "Task 01: 1 saved, 1 downloaded, 1 missing"},
      {"a file removed", [] { fs::remove("0043-20240715-180100.igc"); },
       "Task 01: 1 saved, 0 downloaded, 2 missing"},
      {"an automatic file rewritten in place",
       [&] { rewrite("0043-20240715-180100.igc", "AXXX\r\n"); },
       "Task 01: 1 saved, 0 downloaded, 2 missing"},
      {"a saved file rewritten in place", [&] { rewrite("007T01V1_A_B.igc", "AXXX\r\nB12\r\n"); },
       "Task 01: 1 saved, 1 downloaded, 1 missing"},
      {"a list row changed",
       [] {
         TempDir::Write("loggers.tsv",
                        "0042\t007\tA B\r\n0043\t008\tC E\r\n0044\t009\tE F\r\n0045\t010\tG H\r\n");
       },
       "Task 01: 1 saved, 1 downloaded, 2 missing"},
      {"a file of a logger not in the list",
       [] {
         Desk u("0099", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 240);
         ASSERT_TRUE(u.log.WriteDownloadIgc());
       },
       "Task 01: 1 saved, 1 downloaded, 1 missing"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Folder folder;
    Desk a("0042", kJuly15 + 10 * kHour, 600, kJuly15 + 18 * kHour);
    Desk b("0043", kJuly15 + 11 * kHour, 600, kJuly15 + 18 * kHour + 60);
    ASSERT_TRUE(a.log.WriteDownloadIgc());
    ASSERT_TRUE(b.log.WriteDownloadIgc());
    a.Save("007", "A B", "01");
    TDeskFolder watching(folder.dir.path());
    watching.Rescan();
    const TTaskRegister before = watching.Register("01");
    ASSERT_EQ(CountsText(before), "Task 01: 1 saved, 1 downloaded, 1 missing");
    watching.Register("02");  // another task in between, then back
    watching.Rescan();
    watching.Register("01");

    change.make();
    // A file rewritten in place is seen at the listing that looks at every file.
    int rescans = 0;
    while (!watching.Rescan()) ASSERT_LT(++rescans, TDeskFolder::kFullListingEvery);
    const TTaskRegister kept = watching.Register("01");
    TDeskFolder fresh(folder.dir.path());
    fresh.Rescan();
    const TTaskRegister built = fresh.Register("01");

    EXPECT_EQ(CountsText(built), change.counts);
    EXPECT_NE(RegisterJson(built), RegisterJson(before));
    EXPECT_EQ(RegisterJson(kept), RegisterJson(built));
    EXPECT_EQ(RegisterText(kept), RegisterText(built));
    EXPECT_EQ(RegisterCsvRows(kept), RegisterCsvRows(built));
    // Once more with nothing changed, and for the other task.
    watching.Rescan();
    EXPECT_EQ(RegisterJson(watching.Register("01")), RegisterJson(built));
    EXPECT_EQ(RegisterJson(watching.Register("02")), RegisterJson(fresh.Register("02")));
  }
}

// A copy of an imported flight cut short (a copy that paused, a phone that stopped sending),
// saved as the newest version with the official's yes, never counts over the whole one; a part
// of its own flight the desk saved later is the official's choice and counts.
TEST(Register, ACutCopyNeverCountsOverTheWholeFlight) {
  const auto imported = [](int fixes) {
    std::string out = "AFLAB9D\r\nHFDTE150724\r\n";
    for (int i = 0; i < fixes; ++i)
      out += "B1" + std::to_string(100 + i) + "004600000N00700000EA0050000500\r\n";
    return out + (fixes == 10 ? "G0123456789\r\n" : "");
  };
  Folder folder;
  TempDir::Write(folder.dir / "007T01V1_A_B.igc", imported(10));
  TempDir::Write(folder.dir / "007T01V2_A_B.igc", imported(6));
  Desk d("0043", kJuly15 + 10 * kHour, 3600, kJuly15 + 18 * kHour);
  d.Save("008", "C D", "01");
  d.log.SaveIgc(d.log.track.front().time, d.log.track[1800].time);  // 008T01V2: a part
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  const TTaskRegister reg = desk.Register("01");
  const TRegisterEntry& cut = Row(reg, "007");
  EXPECT_EQ(cut.counted, "007T01V1_A_B.igc");
  EXPECT_EQ(cut.countedWhy,
            "007T01V2_A_B.igc is a shorter copy of it: its 6 fixes are all in it, of 10");
  EXPECT_EQ(cut.check.fixes, 10u);
  EXPECT_NE(RegisterText(reg).find("    counted: 007T01V1_A_B.igc, 007T01V2_A_B.igc is a shorter"),
            std::string::npos);
  const TRegisterEntry& part = Row(reg, "008");
  EXPECT_EQ(part.counted, "008T01V2_C_D.igc");
  EXPECT_EQ(part.countedWhy, "the newest of 2 versions");
}
