#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/ListEdit.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"

TEST(EditTracker, OnlyASecondDifferentReportOfTheSameCellModifies) {
  struct Report {
    int column, row;
    const char* text;
    bool modifiedAfter;
  };
  struct Case {
    const char* legend;
    std::vector<Report> reports;
  } cases[] = {
      {"one change, then leaving the cell", {{1, 0, "1", false}, {1, 0, "1", false}}},
      {"two changes in one cell", {{1, 0, "1", false}, {1, 0, "12", true}}},
      {"changes in alternating cells",
       {{0, 0, "a", false}, {1, 0, "b", false}, {0, 0, "ab", false}, {0, 1, "ab", false}}},
      {"same column, another row", {{2, 3, "x", false}, {2, 4, "y", false}}},
      {"stays set", {{0, 0, "a", false}, {0, 0, "b", true}, {1, 1, "c", true}}},
  };
  for (const auto& c : cases) {
    TEditTracker tracker;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      const auto& r = c.reports[i];
      tracker.Report(r.column, r.row, r.text);
      EXPECT_EQ(tracker.Modified(), r.modifiedAfter) << c.legend << ", report " << i;
    }
  }
}

TEST(EditTracker, ClearingKeepsTheMemory) {
  TEditTracker tracker;
  tracker.Report(0, 0, "a");
  tracker.Report(0, 0, "b");
  tracker.ClearModified();
  EXPECT_FALSE(tracker.Modified());
  tracker.Report(0, 0, "c");  // still the last reported cell
  EXPECT_TRUE(tracker.Modified());
}

TEST(RowKeys, DownAppendsAndUpRemovesABlankLastRow) {
  using Row = TLoggerList::Row;
  const Row full{"S1", "001", "A"};
  const Row spaces{" ", "  ", ""};
  struct Case {
    const char* legend;
    std::vector<Row> rows;
    TRowKey key;
    size_t cursor;
    TRowAction action;
    size_t rowsAfter;
  } cases[] = {
      {"Down in the last row", {full}, TRowKey::kDown, 0, TRowAction::kAppendRow, 2},
      {"Down in the last, blank row", {full, spaces}, TRowKey::kDown, 1, TRowAction::kAppendRow, 3},
      {"Down in another row", {full, full}, TRowKey::kDown, 0, TRowAction::kNone, 2},
      {"Up in a blank last row", {full, spaces}, TRowKey::kUp, 1, TRowAction::kRemoveLastRow, 1},
      {"Up in a last row with text", {full, full}, TRowKey::kUp, 1, TRowAction::kNone, 2},
      {"Up in the only row", {spaces}, TRowKey::kUp, 0, TRowAction::kNone, 1},
      {"Up above a blank last row", {full, full, spaces}, TRowKey::kUp, 1, TRowAction::kNone, 3},
      {"another key", {full}, TRowKey::kOther, 0, TRowAction::kNone, 1},
  };
  for (const auto& c : cases) {
    TLoggerList list;
    list.rows = c.rows;
    EXPECT_EQ(ApplyRowKey(list, c.key, c.cursor), c.action) << c.legend;
    EXPECT_EQ(list.rows.size(), c.rowsAfter) << c.legend;
  }
}

TEST(RowKeys, EachDownInTheLastRowAddsOne) {
  TTaskList list;
  for (size_t i = 0; i < 3; ++i) ApplyRowKey(list, TRowKey::kDown, i);
  EXPECT_EQ(list.rows.size(), 4u);
  list.rows[3] = {"", "    /  /  ", "  :  :  ", ""};
  EXPECT_EQ(ApplyRowKey(list, TRowKey::kUp, 3), TRowAction::kRemoveLastRow);
  list.rows[2][0] = "04";
  EXPECT_EQ(ApplyRowKey(list, TRowKey::kUp, 2), TRowAction::kNone);
}
