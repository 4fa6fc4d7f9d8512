#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lists/LoggerList.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Row = TLoggerList::Row;

class LoggerListFile : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  TLoggerList list;
  std::vector<std::string> messages;
  TLoggerList::Report report = [this](const std::string& m) { messages.push_back(m); };

  void LoadBytes(const std::string& bytes) {
    TempDir::Write("loggers.tsv", bytes);
    list.LoadLoggers(report);
  }
};

TEST_F(LoggerListFile, ReadsLinesIntoRows) {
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
      {"text after the third tab ignored", "a\tb\tc\td\te\r\n", {{"a", "b", "c"}}},
      {"fields the line does not reach", "a\r\nb\tc\r\n", {{"a", "", ""}, {"b", "c", ""}}},
      {"only the CR just before LF dropped", "a\rb\t1\tc\r\r\n", {{"a\rb", "1", "c\r"}}},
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
    list.rows = {Row{"S1", "001", "A"}, c.row};
    EXPECT_EQ(list.IsBlankRow(1), c.blank) << c.legend;
    EXPECT_FALSE(list.IsBlankRow(0)) << c.legend;
  }
}

TEST_F(LoggerListFile, SaveWritesEveryRowWithTabsAndCrLf) {
  list.rows = {{"S1", "001", "Ann"}, {"", "", ""}, {"S\xE9", "", "Jos\xE9"}};
  ASSERT_TRUE(list.SaveLoggers(report));
  EXPECT_EQ(TempDir::Read("loggers.tsv"), "S1\t001\tAnn\r\n\t\t\r\nS\xE9\t\tJos\xE9\r\n");
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(fs::exists("loggers.tsv.tmp"));
}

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

TEST_F(LoggerListFile, UnreadableFileLeavesOneBlankRow) {
  struct Case {
    const char* legend;
    std::function<void()> setup;
  } cases[] = {
      {"missing", [] {}},
      {"a folder", [] { fs::create_directory("loggers.tsv"); }},
  };
  for (const auto& c : cases) {
    fs::remove_all("loggers.tsv");
    c.setup();
    messages.clear();
    list.rows = {{"S1", "001", "A"}, {"S2", "002", "B"}};
    list.LoadLoggers(report);
    EXPECT_EQ(list.rows, std::vector<Row>{Row{}}) << c.legend;
    EXPECT_EQ(messages, std::vector<std::string>{"Can't read Loggers file"}) << c.legend;
    EXPECT_EQ(list.FindCompetitorId("S1"), std::nullopt) << c.legend;
  }
}

TEST_F(LoggerListFile, FailedSaveKeepsTheOldFile) {
  const std::string old = "S1\t001\tAnn\r\n";
  struct Case {
    const char* legend;
    fs::path file;
    std::function<void()> setup;
  } cases[] = {
      {"folder missing", "nothing.txt/loggers.tsv", [] { TempDir::Write("nothing.txt", ""); }},
      {"temporary file cannot be made", "loggers.tsv",
       [] { fs::create_directory("loggers.tsv.tmp"); }},
      {"disk full", "loggers.tsv", [] { fs::create_symlink("/dev/full", "loggers.tsv.tmp"); }},
  };
  for (const auto& c : cases) {
    TempDir fresh;
    ScopedCurrentDir in(fresh.path());
    TempDir::Write("loggers.tsv", old);
    c.setup();
    messages.clear();
    list.rows = {{"S1", "001", "Ann"}, {"S2", "002", "Bob"}};
    EXPECT_FALSE(list.SaveLoggers(report, c.file)) << c.legend;
    EXPECT_EQ(messages, std::vector<std::string>{"Can't write Loggers file"}) << c.legend;
    ASSERT_FALSE(fs::is_symlink("loggers.tsv")) << c.legend;  // reading /dev/full never ends
    EXPECT_EQ(TempDir::Read("loggers.tsv"), old) << c.legend;
    EXPECT_FALSE(fs::is_symlink("loggers.tsv.tmp")) << c.legend;
  }
}

TEST_F(LoggerListFile, FailedRenameReportsAndCleansUp) {
  fs::create_directories("loggers.tsv/inside");
  EXPECT_FALSE(list.SaveLoggers(report));
  EXPECT_EQ(messages, std::vector<std::string>{"Can't write Loggers file"});
  EXPECT_TRUE(fs::is_directory("loggers.tsv/inside"));
  EXPECT_FALSE(fs::exists("loggers.tsv.tmp"));
}
