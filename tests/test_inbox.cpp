// The inbox folder and the drives, in real temporary folders: which files are taken and when
// (a copy under way is not), where a file goes after its import and what stands beside a
// refused one, and which files of a drive are found with their dates and pilots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/Inbox.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::vector<TInboxEntry>& entries) {
  std::vector<std::string> names;
  for (const TInboxEntry& entry : entries) names.push_back(entry.file.filename().string());
  return names;
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const char kFlight[] =
    "AXSX001\r\nHFDTE150717\r\nHFPLTPILOTINCHARGE: Anna Example\r\n"
    "B1000004512345N00612345EA0090000900\r\nB1000054512345N00612345EA0090000900\r\n";

}  // namespace

TEST(Inbox, OnlyWholeLookingFilesAreListed) {
  TempDir inbox;
  for (const char* name : {"b.igc", "a.IGC", "note.txt", ".hidden.igc", "c.igc.part",
                           "d.igc.crdownload", "e.tmp", "f.igc~"})
    TempDir::Write(inbox / name, "x");
  fs::create_directory(inbox / "done");
  TempDir::Write(inbox / "done" / "old.igc", "x");
  // Anything that is not an IGC file is listed too: it is refused with a reason, not left.
  EXPECT_EQ(Names(InboxFiles(inbox.path())),
            (std::vector<std::string>{"a.IGC", "b.igc", "note.txt"}));
  EXPECT_TRUE(InboxFiles(inbox / "missing").empty());
}

TEST(Inbox, AFileIsReadyOnceItStoodStillAndOnlyOnceInThatState) {
  TempDir inbox;
  TInboxSettle settle;
  TempDir::Write(inbox / "a.igc", "AXSX001\r\n");
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path())).empty()) << "seen once: may still grow";
  // The copy goes on: the file grew between the looks.
  TempDir::Write(inbox / "a.igc", kFlight);
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path())).empty());
  const std::vector<TInboxEntry> ready = settle.Look(InboxFiles(inbox.path()));
  ASSERT_EQ(Names(ready), std::vector<std::string>{"a.igc"});
  EXPECT_EQ(ready.front().size_bytes, std::string(kFlight).size());
  EXPECT_TRUE(StillAsSeen(ready.front()));
  // Not handed out again while it stays (it could not be moved away) ...
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path())).empty());
  // ... but again once it changed and stood still again.
  TempDir::Write(inbox / "a.igc", std::string(kFlight) + "LXXX\r\n");
  EXPECT_FALSE(StillAsSeen(ready.front()));
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path())).empty());
  EXPECT_EQ(Names(settle.Look(InboxFiles(inbox.path()))), std::vector<std::string>{"a.igc"});
  // A file gone and back is new.
  fs::remove(inbox / "a.igc");
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path())).empty());
  TempDir::Write(inbox / "a.igc", kFlight);
  settle.Look(InboxFiles(inbox.path()));
  EXPECT_EQ(Names(settle.Look(InboxFiles(inbox.path()))), std::vector<std::string>{"a.igc"});
}

TEST(Inbox, FiledAwayUnderAFreeNameWithTheReasonBesideARefusedFile) {
  TempDir inbox;
  struct Case {
    const char* name;
    bool refused;
    const char* expected;  // the name it gets in its folder
  };
  // Names taken already in done/ and refused/ (a file, or only the reason text).
  fs::create_directories(inbox / "done");
  fs::create_directories(inbox / "refused");
  TempDir::Write(inbox / "done" / "a.igc", "older");
  TempDir::Write(inbox / "refused" / "b.igc.txt", "an older reason");
  TempDir::Write(inbox / "refused" / "b-2.igc", "older");
  const Case cases[] = {
      {"a.igc", false, "a-2.igc"},
      {"b.igc", true, "b-3.igc"},
      {"c.IGC", true, "c.IGC"},
      {"d.igc", false, "d.igc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir::Write(inbox / c.name, kFlight);
    const TFiledAway away = FileAway(inbox.path(), inbox / c.name, c.refused, "why: it is so\r\n");
    ASSERT_TRUE(away.ok) << away.error;
    const fs::path folder = inbox / (c.refused ? "refused" : "done");
    EXPECT_EQ(away.file, folder / c.expected);
    EXPECT_EQ(TempDir::Read(away.file), kFlight);
    EXPECT_FALSE(fs::exists(inbox / c.name));
    if (c.refused) {
      EXPECT_EQ(away.reasonFile, folder / (std::string(c.expected) + ".txt"));
      EXPECT_EQ(TempDir::Read(away.reasonFile), "why: it is so\r\n");
    } else {
      EXPECT_TRUE(away.reasonFile.empty());
    }
  }
  // What was there before is untouched.
  EXPECT_EQ(TempDir::Read(inbox / "done" / "a.igc"), "older");
  EXPECT_EQ(TempDir::Read(inbox / "refused" / "b.igc.txt"), "an older reason");
  EXPECT_EQ(Listing(inbox / "refused"),
            (std::vector<std::string>{"b-2.igc", "b-3.igc", "b-3.igc.txt", "b.igc.txt", "c.IGC",
                                      "c.IGC.txt"}));
}

TEST(Inbox, AFileThatCannotBeFiledAwayStaysWithNoReasonLeft) {
  TempDir inbox;
  // done and refused are files, not folders: nothing can be made under them, root or not.
  TempDir::Write(inbox / "done", "in the way");
  TempDir::Write(inbox / "a.igc", kFlight);
  TFiledAway away = FileAway(inbox.path(), inbox / "a.igc", false, "");
  EXPECT_FALSE(away.ok);
  EXPECT_NE(away.error.find("cannot be made"), std::string::npos) << away.error;
  EXPECT_EQ(TempDir::Read(inbox / "a.igc"), kFlight);

  // The folder can be made but the file is gone before it is moved: no reason text is left.
  away = FileAway(inbox.path(), inbox / "gone.igc", true, "why");
  EXPECT_FALSE(away.ok);
  EXPECT_NE(away.error.find("cannot be moved"), std::string::npos) << away.error;
  EXPECT_TRUE(Listing(inbox / "refused").empty());
}

TEST(Drives, IgcFilesFoundWithDateAndPilotDownToTheDepthGiven) {
  TempDir drive;
  fs::create_directories(drive / "Flights" / "2017" / "07");
  fs::create_directories(drive / ".Trash-1000");
  fs::create_directories(drive / "a" / "b" / "c" / "d" / "e");
  TempDir::Write(drive / "Flights" / "2017" / "07" / "one.IGC", kFlight);
  TempDir::Write(drive / "top.igc",
                 "HFDTEDATE:160717,01\r\nHFPLTPILOT:Bo Test\r\n"
                 "B1000004512345N00612345EA0090000900\r\n");
  TempDir::Write(drive / "broken.igc", "not a flight\r\n");
  TempDir::Write(drive / "readme.txt", "x");
  TempDir::Write(drive / ".Trash-1000" / "deleted.igc", kFlight);
  TempDir::Write(drive / "a" / "b" / "c" / "d" / "e" / "deep.igc", kFlight);
  fs::create_symlink(drive / "top.igc", drive / "link.igc");

  const std::vector<TDriveFlight> found = FindDriveFlights(drive.path(), 4);
  std::vector<std::string> names;
  for (const TDriveFlight& flight : found) names.push_back(flight.file.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"one.IGC", "broken.igc", "top.igc"}));
  ASSERT_EQ(found.size(), 3u);
  ASSERT_TRUE(found[0].readable);
  EXPECT_EQ(found[0].date, (TIgcDate{2017, 7, 15}));
  EXPECT_EQ(found[0].pilot, "Anna Example");
  EXPECT_FALSE(found[1].readable);
  EXPECT_FALSE(found[1].date);
  EXPECT_NE(found[1].readError.find("line 1"), std::string::npos) << found[1].readError;
  EXPECT_EQ(found[2].date, (TIgcDate{2017, 7, 16}));
  EXPECT_EQ(found[2].pilot, "Bo Test");

  // The folder five levels down is looked into when allowed; no more names than allowed.
  EXPECT_EQ(FindDriveFlights(drive.path(), 5).size(), 4u);
  EXPECT_TRUE(FindDriveFlights(drive.path(), 4, 0).empty());
  EXPECT_TRUE(FindDriveFlights(drive / "missing").empty());
}
