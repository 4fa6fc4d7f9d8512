/*
 * Checks how a logger list travels between rows in memory and the bytes of loggers.tsv: parsing,
 * exact lookups, encoding, saving and appending, and what is left on disk when a write fails. The
 * fixture makes a temporary directory the current one, so relative names land there, and it
 * collects reported messages in a vector. A typical test writes bytes or sets rows, calls the
 * list, then compares rows, file and messages. Messages pile up within a test, so loops that check
 * them clear them for each case.
 */
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lists/LoggerList.h"
#include "support/NotAFile.h"
#include "support/OrdinaryUser.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Row = TLoggerList::Row;

class LoggerListFile : public ::testing::Test {
 protected:
  TempDir dir;
  // Must stay below dir: its initializer uses dir.path(), and members are destroyed in reverse
  // order, so this one ends while dir still exists.
  ScopedCurrentDir cd{dir.path()};
  TLoggerList list;
  std::vector<std::string> messages;
  // Captures this, so messages land in the running test's own vector; gtest builds a new fixture
  // object for each test.
  TLoggerList::Report report = [this](const std::string& m) { messages.push_back(m); };

  void LoadBytes(const std::string& bytes) {
    TempDir::Write("loggers.tsv", bytes);
    list.LoadLoggers(report);
  }
};

// Fields a line lacks become empty cells, and an empty file gives one blank row, not none. Text
// after the third field is kept as one string with its leading tab, so "a\tb\tc\td\te" leaves
// "\td\te" beside the cells. In "c\r\r\n" the first CR ends the row and the CR LF ends an empty
// line, which makes the third, blank row.
TEST_F(LoggerListFile, ReadsLinesIntoRows) {
  // The row after this long one is compared too, so a reader that cut the line into pieces would
  // show extra rows.
  const std::string longName(200, 'n');
  struct Case {
    const char* legend;
    std::string file;
    std::vector<Row> rows;
  } cases[] = {
      {"no competitor id", "S1\t\tAnn Smith\r\n", {{"S1", "", "Ann Smith"}}},
      {"lines without CR, last without LF",
       "A\t001\tX\nB\t002\tY",
       {{"A", "001", "X"}, {"B", "002", "Y"}}},
      {"empty file", "", {{"", "", ""}}},
      {"blank lines only", "\r\n\t\t\r\n\n", {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
      {"fields after the third kept with the row",
       "a\tb\tc\td\te\r\n",
       {Row{{"a", "b", "c"}, "\td\te"}}},
      {"a third tab with nothing after it", "a\tb\tc\t\n", {Row{{"a", "b", "c"}, "\t"}}},
      {"CR alone ends a line (old Mac editors)",
       "A\t001\tX\rB\t002\tY\r",
       {{"A", "001", "X"}, {"B", "002", "Y"}}},
      {"UTF-8 byte order mark not part of the first cell",
       "\xEF\xBB\xBFS1\t001\tZo\xC3\xAB\r\n",
       {{"S1", "001", "Zo\xC3\xAB"}}},
      {"fields the line does not reach", "a\r\nb\tc\r\n", {{"a", "", ""}, {"b", "c", ""}}},
      {"CR LF is one line end, CR before it another",
       "a\rb\t1\tc\r\r\n",
       {{"a", "", ""}, {"b", "1", "c"}, {"", "", ""}}},
      {"long line read whole",
       "S9\t009\t" + longName + "\r\nS10\t010\tZ\r\n",
       {{"S9", "009", longName}, {"S10", "010", "Z"}}},
      {"bytes above 127 kept",
       "\xE9t\xE9\t001\tJos\xE9 M\xFCller\r\n",
       {{"\xE9t\xE9", "001", "Jos\xE9 M\xFCller"}}},
  };
  for (const auto& c : cases) {
    messages.clear();
    LoadBytes(c.file);
    EXPECT_EQ(list.rows, c.rows) << c.legend;
    EXPECT_TRUE(messages.empty()) << c.legend;
  }
}

// Serials are compared exactly, with case and blanks counting, so "Abc" and "X" find nothing
// although "ABC" and " X" are there. A missing value means no such row; an empty string means the
// row was found and its cell is empty.
TEST_F(LoggerListFile, LookupsTakeTheFirstExactMatch) {
  LoadBytes(
      "ABC\t001\tFirst\r\n"
      "abc\t002\tLower\r\n"
      "ABC\t003\tSecond\r\n"
      "S1\t\t\r\n"
      " X\t004\tPadded\r\n"
      "\t\t\r\n");
  using Opt = std::optional<std::string>;
  struct Case {
    const char* serial;
    Opt id;
    Opt names;
  } cases[] = {
      {"ABC", "001", "First"},  // duplicates: the first row answers both
      {"abc", "002", "Lower"},
      {"Abc", std::nullopt, std::nullopt},
      {"S1", "", ""},  // found, with empty texts
      {"X", std::nullopt, std::nullopt},
      {" X", "004", "Padded"},
      {" X ", std::nullopt, std::nullopt},
      {"", "", ""},  // the blank row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.FindCompetitorId(c.serial), c.id) << '"' << c.serial << '"';
    EXPECT_EQ(list.FindCompetitorNames(c.serial), c.names) << '"' << c.serial << '"';
  }
}

// A cell is blank while it holds no byte above 0x20. Bytes have to be compared as unsigned: where
// char is signed, 0xA0 is negative and would pass for blank.
TEST(LoggerList, BlankRowIgnoresBytesUpToSpace) {
  struct Case {
    const char* legend;
    Row row;
    bool blank;
  } cases[] = {
      {"empty", {"", "", ""}, true},
      {"spaces, tab and control bytes", {"  ", "\t\x01", "\x1F \x20"}, true},
      {"a visible character in the last cell", {"", "", " ."}, false},
      {"a byte above 127 is not blank", {"", "\xA0", ""}, false},
  };
  for (const auto& c : cases) {
    TLoggerList list;
    // The filled row 0 shows that the answer depends on the index and not on the list as a whole.
    list.rows = {Row{"S1", "001", "A"}, c.row};
    EXPECT_EQ(list.IsBlankRow(1), c.blank) << c.legend;
    EXPECT_FALSE(list.IsBlankRow(0)) << c.legend;
  }
}

// A blank row in the middle is not skipped; it goes out as two tabs and a line end.
TEST_F(LoggerListFile, SaveWritesEveryRowWithTabsAndCrLf) {
  list.rows = {{"S1", "001", "Ann"}, {"", "", ""}, {"S\xE9", "", "Jos\xE9"}};
  ASSERT_TRUE(list.SaveLoggers(report));
  EXPECT_EQ(TempDir::Read("loggers.tsv"), "S1\t001\tAnn\r\n\t\t\r\nS\xE9\t\tJos\xE9\r\n");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(TempDir::Names(dir.path()), std::vector<std::string>{"loggers.tsv"})
      << "no temporary file";
}

// The input already has the form a save writes, three fields and CR LF, so it must come back
// exactly. Leading zeros survive because cells are text, and the blank last row is not trimmed.
TEST_F(LoggerListFile, LoadThenSaveGivesTheSameBytes) {
  const std::string file =
      "0001234\t012\tAnn Smith & Bob Jones\r\n"
      "\t\t\r\n"
      "ABC\t\t\r\n"
      "\xC5sa\t345\tJos\xE9\r\n"
      "\t\t\r\n";
  LoadBytes(file);
  ASSERT_TRUE(list.SaveLoggers(report));
  EXPECT_EQ(TempDir::Read("loggers.tsv"), file);
}

// A failed load must not leave the earlier rows behind: the two set beforehand give way to one
// blank row, S1 is no longer found, and exactly one message arrives.
TEST_F(LoggerListFile, UnreadableFileLeavesOneBlankRow) {
  struct Case {
    std::string legend;
    // Puts something under the name loggers.tsv, or nothing. The generated cases hold their own
    // copy of make because they run after the loop that built them has ended.
    std::function<void()> setup;
    std::string message;
  };
  std::vector<Case> cases = {{"missing", [] {}, "Can't read Loggers file"}};
  // A name that is there but is no list says what it is, at once.
  for (const TNotAFile& c : NotAFileCases(tsv::kMaxListBytes))
    cases.push_back({c.legend, [make = c.make] { make("loggers.tsv"); },
                     "Can't read Loggers file: loggers.tsv " + c.what});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The case before may have left a directory here, so a plain remove might not be enough; a
    // name that is not there is no error.
    fs::remove_all("loggers.tsv");
    c.setup();
    messages.clear();
    list.rows = {{"S1", "001", "A"}, {"S2", "002", "B"}};
    EXPECT_TRUE(ReturnsAtOnce("loggers.tsv", [&] { list.LoadLoggers(report); }));
    EXPECT_EQ(list.rows, std::vector<Row>{Row{}});
    ASSERT_EQ(messages.size(), 1u);
    // Only the beginning is compared, so a message may go on after the expected words.
    EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
    EXPECT_EQ(list.FindCompetitorId("S1"), std::nullopt);
    // Adding a logger to such a name writes nothing, and says why.
    if (c.legend != "missing") {
      messages.clear();
      // Starts as true, so the check below also fails if the call never assigns it.
      bool added = true;
      EXPECT_TRUE(ReturnsAtOnce("loggers.tsv", [&] {
        added = list.AppendLogger(Row{"S3", "003", "C"}, report);
      }));
      EXPECT_FALSE(added);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("loggers.tsv "), std::string::npos) << messages[0];
    }
  }
}

// Each case blocks the write in another way and expects the same outcome: false, one message, the
// old bytes still there and no name with .tmp in it.
TEST_F(LoggerListFile, FailedSaveKeepsTheOldFile) {
  const std::string old = "S1\t001\tAnn\r\n";
  struct Case {
    const char* legend;
    // The target passed to the save. In the first case it leads through nothing.txt, which is a
    // plain file, so no folder can be there.
    fs::path file;
    std::function<void()> setup;
  } cases[] = {
      {"folder missing", "nothing.txt/loggers.tsv", [] { TempDir::Write("nothing.txt", ""); }},
      // Nobody may write it: refused, even to root.
      {"read-only list", "loggers.tsv",
       [] { fs::permissions("loggers.tsv", fs::perms::owner_read | fs::perms::others_read); }},
      {"a device in its place", "loggers.tsv",
       [] {
         // The real list moves aside and its name becomes a link to /dev/full, a Linux device on
         // which writes fail for lack of space. The old bytes are therefore looked for in real.tsv
         // afterwards.
         fs::rename("loggers.tsv", "real.tsv");
         fs::create_symlink("/dev/full", "loggers.tsv");
       }},
  };
  for (const auto& c : cases) {
    // A directory per case keeps the read-only file or the link of one case out of the next.
    TempDir fresh;
    ScopedCurrentDir in(fresh.path());
    TempDir::Write("loggers.tsv", old);
    c.setup();
    messages.clear();
    list.rows = {{"S1", "001", "Ann"}, {"S2", "002", "Bob"}};
    EXPECT_FALSE(list.SaveLoggers(report, c.file)) << c.legend;
    EXPECT_EQ(messages, std::vector<std::string>{"Can't write Loggers file"}) << c.legend;
    // is_symlink examines the name itself and does not follow it, so this tells the device case
    // from the others.
    const char* kept = fs::is_symlink("loggers.tsv") ? "real.tsv" : "loggers.tsv";
    EXPECT_EQ(TempDir::Read(kept), old) << c.legend;
    for (const auto& name : TempDir::Names(fresh.path()))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.legend << ": " << name << " left";
  }
  // The read-only list keeps its permissions too.
  TempDir::Write("loggers.tsv", old);
  fs::permissions("loggers.tsv", fs::perms::owner_read);
  EXPECT_FALSE(list.SaveLoggers(report));
  EXPECT_EQ(fs::status("loggers.tsv").permissions(), fs::perms::owner_read);
}

// A file cannot be renamed over a directory, so the save has to fail even though the folder
// accepts new files. The directory must survive with its content.
TEST_F(LoggerListFile, FailedRenameReportsAndCleansUp) {
  fs::create_directories("loggers.tsv/inside");
  EXPECT_FALSE(list.SaveLoggers(report));
  EXPECT_EQ(messages, std::vector<std::string>{"Can't write Loggers file"});
  EXPECT_TRUE(fs::is_directory("loggers.tsv/inside"));
  EXPECT_EQ(TempDir::Names(dir.path()), std::vector<std::string>{"loggers.tsv"})
      << "no temporary file";
}

// ---- Saving on every file system ------------------------------------------------------------

TEST_F(LoggerListFile, SavingKeepsPermissionsLinksAndRowsAndWritesNothingElse) {
  const std::string file = "S1\t001\tAnn\tpaid, room 12\r\nS2\t002\tBob\r\n";
  fs::create_directory("real");
  TempDir::Write("real/loggers.tsv", file);
  // Readable by the group but not by others, to notice a save that puts a new file in place
  // without carrying the mode over.
  fs::permissions("real/loggers.tsv",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real/loggers.tsv", "loggers.tsv");
  TempDir::Write("outside.tsv", "untouched\r\n");
  // Both links bear names a save might pick for its temporary file. Opening either one for writing
  // would follow the link and change outside.tsv.
  fs::create_symlink(fs::absolute("outside.tsv"), "loggers.tsv.tmp");  // planted
  fs::create_symlink(fs::absolute("outside.tsv"), ".loggers.tsv.tmp");

  LoadBytes(file);  // (through the link)
  // Only this cell changes; all other bytes, the fourth field of row 1 included, have to come back
  // as they were.
  list.rows[1][2] = "Bob Jones";
  ASSERT_TRUE(list.SaveLoggers(report));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(fs::is_symlink("loggers.tsv")) << "the link stays a link";
  EXPECT_EQ(TempDir::Read("real/loggers.tsv"),
            "S1\t001\tAnn\tpaid, room 12\r\nS2\t002\tBob Jones\r\n")
      << "the organiser's fourth column is written back";
  EXPECT_EQ(fs::status("real/loggers.tsv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(TempDir::Read("outside.tsv"), "untouched\r\n") << "nothing written through a plant";
  // The folder behind the link is listed, since a leftover could lie beside the real file and not
  // beside the link.
  EXPECT_EQ(TempDir::Names("real"), std::vector<std::string>{"loggers.tsv"});
}

TEST_F(LoggerListFile, AReadOnlyFolderWithAWritableListIsRewrittenInPlace) {
  fs::permissions(dir.path(), fs::perms::all);  // an ordinary user may come in
  fs::create_directory("shared");
  TempDir::Write("shared/loggers.tsv", "S1\t001\tAnn\r\n");
  // All bits less the three execute bits, which is 0666: anyone may write the list itself, whoever
  // owns it.
  fs::permissions("shared/loggers.tsv", fs::perms::all & ~fs::perms::owner_exec &
                                            ~fs::perms::group_exec & ~fs::perms::others_exec);
  const fs::path listFile = fs::absolute("shared/loggers.tsv");
  list.rows = {{"S1", "001", "Ann"}, {"S2", "002", "Bob"}};
  // The folder takes no new file from an ordinary user: root's folder for the child, or one
  // made read-only here.
  if (::geteuid() != 0) fs::permissions("shared", fs::perms::owner_read | fs::perms::owner_exec);
  // An empty result means the call could not be run as an ordinary user, while false inside it
  // means the save failed. No report function is passed: a message pushed in a child process would
  // not reach this vector, and the save has to work without one.
  const std::optional<bool> saved =
      AsOrdinaryUser([&] { return list.SaveLoggers(nullptr, listFile); });
  // Comes before the skip and the checks, so the folder is writable again for its owner on every
  // way out.
  fs::permissions("shared", fs::perms::owner_all, fs::perm_options::add);
  if (!saved) GTEST_SKIP() << "could not run as an ordinary user";
  EXPECT_TRUE(*saved);
  EXPECT_EQ(TempDir::Read(listFile), "S1\t001\tAnn\r\nS2\t002\tBob\r\n");
  EXPECT_EQ(TempDir::Names("shared"), std::vector<std::string>{"loggers.tsv"});
}

// Content that is valid UTF-8 counts as UTF-8, plain ASCII included; anything else is taken as
// Latin-1. In "Zo\xEB M" the byte 0xEB would open a three-byte sequence, but a space follows, so
// the file is Latin-1. The byte order mark is not part of a cell, yet it must return on saving.
TEST_F(LoggerListFile, EncodingIsTakenFromTheFileAndKept) {
  struct Case {
    const char* legend;
    std::string file;
    TListEncoding encoding;
  } cases[] = {
      {"UTF-8 names", "S1\t001\tZo\xC3\xAB M\xC3\xBCller\r\n", TListEncoding::kUtf8},
      {"Latin-1 names", "S1\t001\tZo\xEB M\xFCller\r\n", TListEncoding::kLatin1},
      {"ASCII only", "S1\t001\tAnn\r\n", TListEncoding::kUtf8},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBFS1\t001\t\xC3\x98ye\r\n", TListEncoding::kUtf8},
      {"a lone continuation byte", "S1\t001\t\x80\r\n", TListEncoding::kLatin1},
  };
  for (const auto& c : cases) {
    LoadBytes(c.file);
    EXPECT_EQ(list.encoding, c.encoding) << c.legend;
    ASSERT_TRUE(list.SaveLoggers(report));
    EXPECT_EQ(TempDir::Read("loggers.tsv"), c.file) << c.legend;
  }
  // The last case left Latin-1 in the list. Loading an empty file and then a missing one must not
  // carry that over.
  fs::remove("loggers.tsv");
  LoadBytes("");
  fs::remove("loggers.tsv");
  list.LoadLoggers(report);
  EXPECT_EQ(list.encoding, TListEncoding::kUtf8) << "a new file is UTF-8";
}

// The new row goes after what the file holds, not after the rows in memory. Where the last line
// has no end, as in "S2\t\t", CR LF is added first, otherwise the new serial would run on in that
// line.
TEST_F(LoggerListFile, AppendingALoggerKeepsTheFileAsItIs) {
  struct Case {
    const char* legend;
    std::optional<std::string> file;  // nothing: no file yet
    std::string after;
  } cases[] = {
      {"no file yet", std::nullopt, "S9\t009\tNew\r\n"},
      {"an empty file", "", "S9\t009\tNew\r\n"},
      {"rows and a note kept, last line without its end", "S1\t001\tAnn\tnote\r\nS2\t\t",
       "S1\t001\tAnn\tnote\r\nS2\t\t\r\nS9\t009\tNew\r\n"},
  };
  for (const auto& c : cases) {
    fs::remove("loggers.tsv");
    if (c.file) TempDir::Write("loggers.tsv", *c.file);
    // Never saved, so it would turn up in the file if the append wrote out the table.
    list.rows = {{"unsaved", "edit", "in the table"}};
    EXPECT_TRUE(list.AppendLogger({"S9", "009", "New"}, report)) << c.legend;
    EXPECT_EQ(TempDir::Read("loggers.tsv"), c.after) << c.legend;
  }
  // Uses the file left by the last case. Messages are not cleared in this test, hence the look at
  // the last one only.
  fs::permissions("loggers.tsv", fs::perms::owner_read);
  EXPECT_FALSE(list.AppendLogger({"S8", "008", "Refused"}, report));
  EXPECT_EQ(messages.back(), "Can't write Loggers file");
}
