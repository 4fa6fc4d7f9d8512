/*
 * Checks how a task list is read from tasks.tsv, searched, tested for blank rows and written back.
 * Loading and saving take no path, so the file tests run inside a temporary current directory, and
 * failures arrive as messages through a callback the fixture collects. Cell texts are kept exactly
 * as they stand, which both the exact lookups and the byte-for-byte round trip depend on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lists/TaskList.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Row = TTaskList::Row;

class TaskListFile : public ::testing::Test {
 protected:
  // Must stay declared before cd, which is built from its path; members are destroyed in reverse
  // order, so cd goes first.
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  TTaskList list;
  std::vector<std::string> messages;
  TTaskList::Report report = [this](const std::string& m) { messages.push_back(m); };

  void LoadBytes(const std::string& bytes) {
    TempDir::Write("tasks.tsv", bytes);
    list.LoadTasks(report);
  }
};

// A row has four cells, and short lines are filled up with empty ones. Whatever follows the fourth
// cell is kept as one text with its leading tab. An empty file still gives one empty row.
TEST_F(TaskListFile, ReadsLinesIntoRows) {
  const std::string longDate(120, '9');
  struct Case {
    const char* legend;
    std::string file;
    std::vector<Row> rows;
  } cases[] = {
      {"typical line",
       "03\t2004/07/15\t10:00:00\t17:30:00\r\n",
       {{"03", "2004/07/15", "10:00:00", "17:30:00"}}},
      {"empty date keeps the times in place",
       "01\t\t10:00:00\t17:30:00\r\n",
       {{"01", "", "10:00:00", "17:30:00"}}},
      {"fields after the fourth kept with the row",
       "1\t2\t3\t4\t5\t6\n",
       {Row{{"1", "2", "3", "4"}, "\t5\t6"}}},
      {"short lines, no CR, last without LF",
       "02\t2004/07/16\nx",
       {{"02", "2004/07/16", "", ""}, {"x", "", "", ""}}},
      {"empty file", "", {Row{}}},
      {"long line read whole",
       "07\t" + longDate + "\t10:00:00\t11:00:00\r\n",
       {{"07", longDate, "10:00:00", "11:00:00"}}},
  };
  for (const auto& c : cases) {
    // The same list serves all cases, so each load must also replace the rows of the one before.
    messages.clear();
    LoadBytes(c.file);
    EXPECT_EQ(list.rows, c.rows) << c.legend;
    EXPECT_TRUE(messages.empty()) << c.legend;
  }
}

// Task numbers are compared as text: "5" does not find "05". An empty cell of a found row comes
// back as an empty string, an unknown task as nullopt.
TEST_F(TaskListFile, LookupsTakeTheFirstExactMatch) {
  LoadBytes(
      "05\t2004/07/15\t10:00:00\t17:30:00\r\n"
      "5\t2004/07/16\t11:00:00\t12:00:00\r\n"
      "05\t2004/07/17\t09:00:00\t10:00:00\r\n"
      "06\t\t\t\r\n");
  using Opt = std::optional<std::string>;
  struct Case {
    const char* task;
    Opt date, start, finish;
  } cases[] = {
      {"05", "2004/07/15", "10:00:00", "17:30:00"},
      {"5", "2004/07/16", "11:00:00", "12:00:00"},
      {"06", "", "", ""},
      {" 5", std::nullopt, std::nullopt, std::nullopt},
      {"07", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.FindTaskDate(c.task), c.date) << c.task;
    EXPECT_EQ(list.FindTaskStart(c.task), c.start) << c.task;
    EXPECT_EQ(list.FindTaskFinish(c.task), c.finish) << c.task;
  }
  EXPECT_EQ(list.TaskNumbers(), (std::vector<std::string>{"05", "5", "05", "06"}));
}

TEST(TaskList, BlankRowTrimsOnlyTheTaskNumber) {
  struct Case {
    const char* legend;
    Row row;
    bool blank;
  } cases[] = {
      {"empty", {"", "", "", ""}, true},
      {"emptied editor texts", {" \t", "    /  /  ", "  :  :  ", "  :  :  "}, true},
      {"mixed empty and emptied", {"", "", "  :  :  ", ""}, true},
      {"a task number", {"01", "", "", ""}, false},
      {"a task number with emptied cells", {"1", "    /  /  ", "  :  :  ", "  :  :  "}, false},
      {"date of ten spaces", {"", "          ", "", ""}, false},
      {"a year without month or day", {"", "2004/  /  ", "", ""}, false},
      {"finish of one space", {"", "", "", " "}, false},
      {"start with a digit", {"", "", " 9:  :  ", ""}, false},
  };
  for (const auto& c : cases) {
    TTaskList list;
    // The tested row stands second, behind a filled one, so the index has to be honoured.
    list.rows = {Row{"01", "2004/07/15", "10:00:00", "11:00:00"}, c.row};
    EXPECT_EQ(list.IsBlankRow(1), c.blank) << c.legend;
  }
}

// Blank rows, padded times and dates in another form must all survive unchanged.
TEST_F(TaskListFile, LoadThenSaveGivesTheSameBytes) {
  const std::string file =
      "01\t2004/07/14\t 9:30:00\t17:30:00\r\n"
      "\t\t\t\r\n"
      "5\t15.07.2004\t\t\r\n"
      "03\t    /  /  \t  :  :  \t  :  :  \r\n";
  LoadBytes(file);
  ASSERT_TRUE(list.SaveTasks(report));
  EXPECT_EQ(TempDir::Read("tasks.tsv"), file);
  EXPECT_TRUE(messages.empty());
}

TEST_F(TaskListFile, FailuresAreReported) {
  // Filled beforehand to show that a failed load resets the list to one empty row.
  list.rows = {{"01", "2004/07/14", "09:00:00", "10:00:00"}};
  list.LoadTasks(report);
  EXPECT_EQ(list.rows, std::vector<Row>{Row{}});
  TempDir::Write("tasks.tsv", "01\t\t\t\r\n");
  fs::permissions("tasks.tsv", fs::perms::owner_read | fs::perms::group_read);  // read-only
  EXPECT_FALSE(list.SaveTasks(report));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Can't read Tasks file", "Can't write tasks file"}));
  // The list now holds one empty row, so a save that went through would have changed these bytes.
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "01\t\t\t\r\n");
}
