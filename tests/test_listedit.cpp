/*
 * Pins down the editing rules of the two list tables: when a cell counts as modified, which key
 * adds or removes a row, which rows draw a warning or a refusal, and how edits made here merge
 * with a file changed elsewhere. The larger tests run a table of cases through a loop and stream
 * the legend into each failure. Rows are set directly through the public rows member, so nothing
 * here loads or saves a file. Messages count rows and columns from 1, while cursors and refused
 * cells count from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lists/ListEdit.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"

// The flag is set when a report names the same cell as the report just before it, with other text.
// In the alternating case cell 0,0 goes from "a" to "ab", but the report of 1,0 in between has
// replaced the remembered cell, so the flag stays false.
TEST(EditTracker, OnlyASecondDifferentReportOfTheSameCellModifies) {
  struct Report {
    int column, row;
    const char* text;
    // Expected right after this one report, so a flag that rises too early fails as well.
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
    // One tracker per case, since both the remembered cell and the flag carry over between
    // reports.
    TEditTracker tracker;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      const auto& r = c.reports[i];
      tracker.Report(r.column, r.row, r.text);
      EXPECT_EQ(tracker.Modified(), r.modifiedAfter) << c.legend << ", report " << i;
    }
  }
}

// Clearing drops the flag but not the remembered cell and text. With "b" still held for 0,0, the
// single report of "c" sets the flag again; a tracker that forgot everything would need two.
TEST(EditTracker, ClearingKeepsTheMemory) {
  TEditTracker tracker;
  tracker.Report(0, 0, "a");
  tracker.Report(0, 0, "b");
  tracker.ClearModified();
  EXPECT_FALSE(tracker.Modified());
  tracker.Report(0, 0, "c");  // still the last reported cell
  EXPECT_TRUE(tracker.Modified());
}

// Down appends only from the last row, blank or not. Up removes only when the cursor is on the
// last row, that row is blank and another row remains, so a list is not emptied by this key.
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
    // Checked beside the action, so the value returned and the real change to the rows cannot
    // drift apart.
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

// A new list starts with one row, so Down at 0, 1 and 2 meets the last row each time and leaves
// four.
TEST(RowKeys, EachDownInTheLastRowAddsOne) {
  TTaskList list;
  for (size_t i = 0; i < 3; ++i) ApplyRowKey(list, TRowKey::kDown, i);
  EXPECT_EQ(list.rows.size(), 4u);
  // The bare separators of a date and a time count as blank in a task row, so Up may remove it.
  list.rows[3] = {"", "    /  /  ", "  :  :  ", ""};
  EXPECT_EQ(ApplyRowKey(list, TRowKey::kUp, 3), TRowAction::kRemoveLastRow);
  // Row 2 is the last one now, and a single filled cell is enough to keep it.
  list.rows[2][0] = "04";
  EXPECT_EQ(ApplyRowKey(list, TRowKey::kUp, 2), TRowAction::kNone);
}

// OK writes every row the official kept; what an identification or the main window will not
// find as expected is named, with the row that is used.
TEST(ListWarnings, RowsAreNamedWithWhatIsOddAboutThemAndNothingIsRefused) {
  using Row = TLoggerList::Row;
  // A wholly blank row is passed over, while a row with names only gets both complaints, joined by
  // a semicolon. A serial made of blanks is reported as missing, not as holding a blank.
  struct Case {
    const char* legend;
    Row row;
    const char* warning;  // of row 2; nullptr: nothing to say
  } cases[] = {
      {"a whole row", {"S1", "001", "Ann"}, nullptr},
      {"no names", {"S1", "001", ""}, nullptr},
      {"a blank row", {" ", "", "\x01 "}, nullptr},
      {"a name in the serial column",
       {"Anna Berg", "", ""},
       "the serial number \"Anna Berg\" holds a blank or a tab; no competitor id"},
      {"a serial with a trailing blank",
       {"S1 ", "001", "Ann"},
       "the serial number \"S1 \" holds a blank or a tab"},
      {"names only", {"", "", "Cid"}, "no serial number; no competitor id"},
      {"a serial of blanks", {"  ", "004", "Dan"}, "no serial number"},
      {"no id", {"S5", "", "Eve"}, "no competitor id"},
      {"an id of two digits", {"S6", "12", "Fay"}, "the competitor id \"12\" is not three digits"},
      {"an id with the mask's blank",
       {"S7", "12?", "Gus"},
       "the competitor id \"12?\" is not three digits"},
      {"an id of four digits",
       {"S8", "1234", "Hal"},
       "the competitor id \"1234\" is not three digits"},
  };
  for (const auto& c : cases) {
    TLoggerList list;
    list.rows = {{"S0", "000", "First"}, c.row};
    EXPECT_EQ(list.WarningsText(), c.warning ? std::string("Row 2: ") + c.warning + ".\n" : "")
        << c.legend;
    EXPECT_EQ(list.RefusedRowsText(), "") << c.legend;
  }

  // Keys given twice, each group once, with the first row named as the one used.
  TLoggerList loggers;
  // Groups come in the order of their first row: S2 starts in row 1 and S1 in row 2, so S2 is
  // named first.
  loggers.rows = {{"S2", "002", "Bob"},
                  {"S1", "001", "Ann"},
                  {"S2", "003", "Cid"},
                  {"S1", "004", "Dan"},
                  {"S2", "005", "Eve"}};
  EXPECT_EQ(loggers.WarningsText(),
            "Serial number S2 is in rows 1, 3 and 5: row 1 is the one used.\n"
            "Serial number S1 is in rows 2 and 4: row 2 is the one used.\n");
  EXPECT_EQ(loggers.FindCompetitorId("S1"), "001") << "the lookup takes the row named";

  TTaskList tasks;
  // Row 2 holds only separators and draws no message; row 3 has a date but a blank number and
  // does. Repeated numbers are listed before single rows.
  tasks.rows = {{"01", "2004/07/15", "10:00:00", "11:00:00"},
                {"", "    /  /  ", "  :  :  ", ""},
                {" ", "2004/07/16", "", ""},
                {"5", "", "", ""},
                {"01", "2004/07/16", "10:00:00", "11:00:00"}};
  EXPECT_EQ(tasks.WarningsText(),
            "Task number 01 is in rows 1 and 5: the main window uses row 1.\n"
            "Row 3: no task number, so no task chooses it.\n");
  EXPECT_EQ(tasks.FindTaskDate("01"), "2004/07/15");
}

// A tab or a line end in a cell is the one thing the file cannot carry: it would read back as
// other fields or rows.
TEST(ListWarnings, ACellTheFileCannotCarryIsRefusedWithItsRowAndColumn) {
  TLoggerList list;
  list.rows = {{"S1", "001", "Ann"}, {"S2", "002", "Bob\tBerg"}, {"S3\r\n", "003", "Cid"}};
  EXPECT_EQ(list.RefusedRowsText(),
            "Row 2, column 3: a tab or a line end, which the file cannot carry.\n"
            "Row 3, column 1: a tab or a line end, which the file cannot carry.\n"
            "Nothing was written.");
  // The pair is row, then column, from 0: {1, 2} is what the text calls row 2, column 3.
  EXPECT_EQ(list.FirstRefusedCell(), std::make_pair(size_t{1}, size_t{2}));
  TTaskList tasks;
  tasks.rows = {{"01", "2004/07/15", "10:00:00", "11:00\n00"}};
  EXPECT_EQ(tasks.FirstRefusedCell(), std::make_pair(size_t{0}, size_t{3}));
}

TEST(MergeRows, EditsOfThisDeskAreCarriedIntoTheFileAsItStandsNow) {
  using Row = TLoggerList::Row;
  using Rows = std::vector<Row>;
  const Row ann{"S1", "001", "Ann"}, bob{"S2", "002", "Bob"}, cid{"S3", "003", "Cid"};
  struct Case {
    const char* legend;
    // A three-way merge: base is what both sides started from, mine the rows edited here, theirs
    // the file now. The result follows the order of theirs. An edit with an unchanged key takes
    // the old row's place, and other new rows go to the end.
    Rows base, mine, theirs, merged;
  } cases[] = {
      {"a row added on each desk", {ann}, {ann, bob}, {ann, cid}, {ann, cid, bob}},
      {"a row changed here, another added there",
       {ann, bob},
       {{"S1", "001", "Ann Smith"}, bob},
       {ann, bob, cid},
       {{"S1", "001", "Ann Smith"}, bob, cid}},
      {"a row changed on both desks: both kept, the key given twice",
       {ann},
       {{"S1", "001", "Ann Smith"}},
       {{"S1", "001", "Anne"}},
       {{"S1", "001", "Anne"}, {"S1", "001", "Ann Smith"}}},
      {"the same row added on both desks", {ann}, {ann, bob}, {ann, bob}, {ann, bob}},
      {"a row removed here", {ann, bob, cid}, {ann, cid}, {ann, bob, cid}, {ann, cid}},
      {"a row removed here and changed there: kept",
       {ann, bob},
       {ann},
       {ann, {"S2", "009", "Bob"}},
       {ann, {"S2", "009", "Bob"}}},
      {"a serial number corrected here",
       {ann, bob},
       {{"S1X", "001", "Ann"}, bob},
       {ann, bob, cid},
       {bob, cid, {"S1X", "001", "Ann"}}},
      {"rows sorted here change nothing", {ann, bob}, {bob, ann}, {cid, ann, bob}, {cid, ann, bob}},
      {"blank rows added here are not carried",
       {ann},
       {ann, {}, {" ", "", ""}},
       {ann, cid},
       {ann, cid}},
      {"the file emptied there", {ann}, {ann, bob}, {Row{}}, {bob}},
      {"rows of the other desk's order stay in it",
       {ann, bob},
       {ann, bob, cid},
       {bob, ann},
       {bob, ann, cid}},
  };
  for (const auto& c : cases) {
    // The list's own blank test is passed in. By it the blank rows added here are dropped, and the
    // blank row of an emptied file gives way to bob.
    EXPECT_EQ(MergeRows(c.base, c.mine, c.theirs, &TLoggerList::IsBlank), c.merged) << c.legend;
  }
}
