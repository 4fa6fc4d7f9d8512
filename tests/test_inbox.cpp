// The inbox folder and the drives, in real temporary folders: which files are taken and when
// (a copy under way is not), where a file goes after its import and what stands beside a
// refused one, and which files of a drive are found with their dates and pilots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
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
  // A link is no file of the inbox, whatever it points to.
  fs::create_directory_symlink("..", inbox / "up.igc");
  fs::create_symlink(inbox / "b.igc", inbox / "g.igc");
  EXPECT_EQ(Names(InboxFiles(inbox.path())), (std::vector<std::string>{"a.IGC", "b.igc"}));
  // Anything else stays where it is, named for the one message about it.
  std::vector<std::string> others;
  InboxFiles(inbox.path(), &others);
  EXPECT_EQ(others, (std::vector<std::string>{"g.igc", "note.txt", "up.igc"}));
  EXPECT_TRUE(InboxFiles(inbox / "missing").empty());
}

TEST(Inbox, AnInboxThatIsALinkOrNoFolderIsRefused) {
  TempDir work;
  struct Case {
    const char* legend;
    std::function<void(const fs::path&)> make;
    const char* refusal;  // how it begins; "" for none
  };
  const Case cases[] = {
      {"a folder of its own", [](const fs::path& p) { fs::create_directory(p); }, ""},
      {"not there", [](const fs::path&) {}, ""},
      {"a link to the working folder",
       [](const fs::path& p) { fs::create_directory_symlink(".", p); },
       "inbox/ is a symbolic link to .: the desk does not follow it"},
      {"a link to the root", [](const fs::path& p) { fs::create_directory_symlink("/", p); },
       "inbox/ is a symbolic link to /"},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       "inbox/ is a symbolic link to nowhere"},
      {"a file", [](const fs::path& p) { TempDir::Write(p, "x"); }, "inbox/ is no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const fs::path inbox = work / "inbox";
    fs::remove_all(inbox);
    c.make(inbox);
    const std::string refusal = InboxRefusal(inbox);
    EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
    EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty()) << refusal;
  }
  // Nothing is filed through a link out of the inbox either.
  fs::remove_all(work / "inbox");
  fs::create_directories(work / "inbox");
  fs::create_directories(work / "elsewhere");
  fs::create_directory_symlink(work / "elsewhere", work / "inbox" / "done");
  TempDir::Write(work / "inbox" / "a.igc", kFlight);
  const TFiledAway away = FileAway(work / "inbox", work / "inbox" / "a.igc", false, "");
  EXPECT_FALSE(away.ok);
  EXPECT_TRUE(fs::exists(work / "inbox" / "a.igc"));
  EXPECT_TRUE(fs::is_empty(work / "elsewhere"));
}

// A file the system saw written is whole once it saw it closed, however long the writer
// paused; one the system said nothing of, once it stood still, longer mid-line.
TEST(Inbox, AFileIsTakenOnceItsWriterClosedIt) {
  TempDir inbox;
  TempDir::Write(inbox / "a.igc", kFlight);
  TempDir::Write(inbox / "b.igc", "AXSX001\r\nB10000");  // mid-line
  TInboxSettle settle(2, 4);
  const std::vector<TInboxEvent> written = {{"a.igc", false}};
  const std::vector<TInboxEvent> none;
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path()), &written).empty());
  // Paused: no event, unchanged; a's writer still has it, b has not yet stood still long enough.
  for (int look = 0; look < 2; ++look)
    EXPECT_TRUE(settle.Look(InboxFiles(inbox.path()), &none).empty());
  EXPECT_EQ(Names(settle.Look(InboxFiles(inbox.path()), &none)), std::vector<std::string>{"b.igc"});
  const std::vector<TInboxEvent> closed = {{"a.igc", false}, {"a.igc", true}};
  EXPECT_EQ(Names(settle.Look(InboxFiles(inbox.path()), &closed)),
            std::vector<std::string>{"a.igc"});
  // Written again: not taken until closed again; lost events make it a steady file again.
  const std::vector<TInboxEvent> again = {{"a.igc", false}};
  TempDir::Write(inbox / "a.igc", std::string(kFlight) + "LXXX\r\n");
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path()), &again).empty());
  EXPECT_TRUE(settle.Look(InboxFiles(inbox.path()), &none).empty());
  EXPECT_EQ(Names(settle.Look(InboxFiles(inbox.path()), &none, true)),
            std::vector<std::string>{"a.igc"});
}

#ifdef __linux__
TEST(Inbox, TheSystemSaysWhenAWriterClosedItsFile) {
  TempDir inbox;
  fs::create_directory(inbox / "x");
  const std::unique_ptr<TInboxWatch> watch = WatchInbox(inbox.path());
  ASSERT_TRUE(watch);
  std::vector<TInboxEvent> events;
  std::FILE* out = std::fopen((inbox / "a.igc").c_str(), "wb");
  ASSERT_TRUE(out);
  std::fputs("AXSX001\r\n", out);
  std::fflush(out);
  ASSERT_TRUE(watch->Take(events));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "a.igc");
  EXPECT_FALSE(events.back().closed) << "open: still being written";
  std::fclose(out);
  TempDir::Write(inbox / "x" / "b.igc", kFlight);
  fs::rename(inbox / "x" / "b.igc", inbox / "b.igc");
  ASSERT_TRUE(watch->Take(events));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "a.igc");
  EXPECT_TRUE(events[0].closed);
  EXPECT_EQ(events[1].name, "b.igc");
  EXPECT_TRUE(events[1].closed) << "moved in whole";
  EXPECT_FALSE(WatchInbox(inbox / "missing"));
}
#endif

TEST(Inbox, TheInstrumentsThatSignTheirFiles) {
  TempDir folder;
  TempDir::Write(folder / "001T01V1_A.igc", "AXGD000 COMPEO+ SN02950\r\nB1000\r\nG0A1B\r\n");
  TempDir::Write(folder / "002T01V1_B.igc", "AXGD000 \r\nB1000\r\n");
  TempDir::Write(folder / "notes.txt", "AXCSAAA\r\nG0A1B\r\n");
  TSecurityRecords security;
  security.LearnFolder(folder.path());
  struct Case {
    const char* legend;
    const char* recorder;
    bool expected;
  };
  const Case cases[] = {
      {"an approved maker", "FLA1BG", true},
      {"another approved maker", "LXVABC", true},
      {"its earlier file had one", "XGD000 COMPEO+ SN02950", true},
      {"blanks around it aside", "  XGD000 COMPEO+ SN02950 ", true},
      {"the maker's default, never signed here", "XGD000 ", false},
      {"a name read from no IGC file", "XCSAAA", false},
      {"not approved, unknown", "XSX001", false},
      {"no A record", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(security.Expected(c.recorder), c.expected);
  }
  security.Learn("XCSAAA", true);
  EXPECT_TRUE(security.Expected("XCSAAA"));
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

TEST(Drives, TheMountTableOfTheSystem) {
  const std::vector<TMount> mounts = ParseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "97 22 8:17 / /media/anna/VARIO\\040XC rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
      "damaged\n"
      "\n"
      "98 22 8:33 / /mnt/usb rw - vfat /dev/sdc1 rw");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].id, "22");
  EXPECT_EQ(mounts[0].path, "/");
  EXPECT_EQ(mounts[1].id, "97");
  EXPECT_EQ(mounts[1].path, "/media/anna/VARIO XC") << "a blank is written \\040";
  EXPECT_EQ(mounts[2].path, "/mnt/usb") << "the last line without its end";
#ifdef __linux__
  const std::vector<TMount> system = SystemMounts();
  EXPECT_TRUE(std::any_of(system.begin(), system.end(),
                          [](const TMount& mount) { return mount.path == "/"; }));
#endif
}
