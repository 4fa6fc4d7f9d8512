#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "dialogs/SerialNumbersDlg.h"
#include "dialogs/TaskWindowsDlg.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Answers the dialogs' message boxes and records them.
class FakeMessages : public IDialogMessages {
 public:
  std::vector<std::string> errors, questions, infos;
  std::deque<bool> answers;  // for Confirm, taken in turn; Cancel when they run out

  void Error(const std::string& text) override { errors.push_back(text); }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Inform(const std::string& text) override { infos.push_back(text); }
};

// Puts the grid's cursor on (row, column), which opens the cell editor there.
QLineEdit* EditCell(TEditGrid* grid, int row, int column) {
  QModelIndex index = grid->model()->index(row, column);
  if (grid->currentIndex() != index) {
    grid->setCurrentIndex(index);
  } else if (!grid->Delegate().Editor()) {
    grid->edit(index);  // the editor closed when the focus went to another window
  }
  return grid->Delegate().Editor();
}

// Replaces the editor's whole entry by typing, as the operator would.
void Retype(QLineEdit* editor, const char* keys) {
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Backspace);
  editor->setCursorPosition(0);
  QTest::keyClicks(editor, keys);
}

QPoint CurrentCell(TEditGrid* grid) {
  return {grid->currentIndex().column(), grid->currentIndex().row()};
}

class Dialogs : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  FakeMessages messages;
  std::vector<std::vector<std::string>> taskLists;  // every UpdateTaskList call

  std::unique_ptr<TTaskWindowsDlg> Tasks(const std::string& file) {
    TempDir::Write("tasks.tsv", file);
    auto dlg = std::make_unique<TTaskWindowsDlg>(
        nullptr, [this](const std::vector<std::string>& t) { taskLists.push_back(t); }, &messages);
    dlg->ShowDialog();
    return dlg;
  }
  std::unique_ptr<TSerialNumbersDlg> Loggers(const std::string& file) {
    TempDir::Write("loggers.tsv", file);
    auto dlg = std::make_unique<TSerialNumbersDlg>(nullptr, &messages);
    dlg->ShowDialog();
    return dlg;
  }
};

TEST_F(Dialogs, LayoutAndTexts) {
  TOKBottomDlg base;
  EXPECT_EQ(base.windowTitle(), "Dialog");
  EXPECT_EQ(base.size(), QSize(313, 214));
  EXPECT_EQ(base.Bevel1->geometry(), QRect(8, 8, 297, 161));
  EXPECT_EQ(base.OKBtn->geometry(), QRect(79, 180, 75, 25));
  EXPECT_EQ(base.CancelBtn->geometry(), QRect(159, 180, 75, 25));
  EXPECT_TRUE(base.OKBtn->isDefault());
  EXPECT_EQ(base.OKBtn->text(), "OK");
  EXPECT_EQ(base.CancelBtn->text(), "Cancel");

  auto tasks = Tasks("");
  auto loggers = Loggers("");
  struct Case {
    TOKBottomDlg* dlg;
    TEditGrid* grid;
    QPushButton* help;
    const char* title;
    QSize size;
    QRect grid_rect;
    int ok_x;
    QStringList headers;
    std::vector<int> widths;
  } cases[] = {
      {tasks.get(),
       tasks->TaskWindowsGrid,
       tasks->HelpBtn,
       "Task Windows",
       {386, 212},
       {8, 8, 369, 161},
       142,
       {"Task #", "Date (yyyy/mm/dd)", "Start (hh:mm:ss)", "Finish (hh:mm:ss)"},
       {48, 109, 89, 90}},
      {loggers.get(),
       loggers->SerialNumGrid,
       loggers->HelpBtn,
       "Serial Numbers",
       {408, 214},
       {8, 8, 393, 161},
       158,
       {"Serial Number", "Comp #", "Comp Name(s)"},
       {110, 54, 202}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.dlg->windowTitle(), c.title);
    EXPECT_EQ(c.dlg->size(), c.size) << c.title;
    EXPECT_FALSE(c.dlg->isModal()) << c.title;
    EXPECT_EQ(c.grid->geometry(), c.grid_rect) << c.title;
    EXPECT_EQ(c.dlg->Bevel1->geometry(), c.grid_rect) << c.title;
    EXPECT_EQ(c.dlg->OKBtn->geometry(), QRect(c.ok_x, 180, 75, 25)) << c.title;
    EXPECT_EQ(c.dlg->CancelBtn->geometry(), QRect(c.ok_x + 80, 180, 75, 25)) << c.title;
    EXPECT_EQ(c.help->geometry(), QRect(c.ok_x + 160, 180, 75, 25)) << c.title;
    EXPECT_EQ(c.help->text(), "&Help") << c.title;
    EXPECT_EQ(c.grid->rowHeight(0), 16) << c.title;
    // Each title shows whole: its width and the header's margins on both sides fit the column.
    const QHeaderView& header = *c.grid->horizontalHeader();
    const QFontMetrics titles(header.font());
    const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int i = 0; i < c.headers.size(); ++i) {
      EXPECT_EQ(c.grid->model()->headerData(i, Qt::Horizontal).toString(), c.headers[i]);
      EXPECT_EQ(c.grid->columnWidth(i), c.widths[i]) << c.title << " column " << i;
      EXPECT_LE(titles.horizontalAdvance(c.headers[i]) + margins, c.widths[i])
          << c.title << " column " << i;
    }
    EXPECT_EQ(c.grid->model()->columnCount(), c.headers.size()) << c.title;
    c.help->click();
  }
  EXPECT_EQ(messages.infos.size(), 2u);
}

TEST_F(Dialogs, LoadFillsTheTaskListOrReportsTheMissingFile) {
  auto tasks = Tasks("03\t2004/07/15\t10:00:00\t17:30:00\r\n5\t\t\t\r\n");
  EXPECT_EQ(taskLists, (std::vector<std::vector<std::string>>{{"03", "5"}}));
  fs::remove("tasks.tsv");
  fs::remove("loggers.tsv");
  TTaskWindowsDlg missing(
      nullptr, [this](const std::vector<std::string>& t) { taskLists.push_back(t); }, &messages);
  TSerialNumbersDlg missingLoggers(nullptr, &messages);
  EXPECT_EQ(taskLists.back(), std::vector<std::string>{""});
  EXPECT_EQ(messages.errors,
            (std::vector<std::string>{"Can't read Tasks file", "Can't read Loggers file"}));
  EXPECT_EQ(missingLoggers.List().rows.size(), 1u);
}

TEST_F(Dialogs, EmptiedMaskCellsReadAsBlanksAndCannotBeLeft) {
  auto dlg = Tasks("03\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  struct Case {
    int column;
    const char* emptied;
    const char* format;
  } cases[] = {{1, "    /  /  ", "yyyy/mm/dd"}, {2, "  :  :  ", "hh:mm:ss"}};
  for (const auto& c : cases) {
    std::string before = dlg->List().rows[0][c.column];
    QLineEdit* editor = EditCell(grid, 0, c.column);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(dlg->List().rows[0][c.column], c.emptied);  // reached the table at once
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(grid->Delegate().Editor(), editor) << c.format;
    EXPECT_EQ(CurrentCell(grid), QPoint(c.column, 0));
    EXPECT_TRUE(editor->property("refused").toBool());
    EXPECT_TRUE(editor->toolTip().contains(c.format)) << editor->toolTip().toStdString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    EXPECT_EQ(CurrentCell(grid), QPoint(c.column, 0)) << "a click elsewhere is refused too";
    dlg->OKBtn->click();
    EXPECT_TRUE(dlg->isVisible()) << "OK waits for a complete entry";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(dlg->List().rows[0][c.column], before);
  }
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "03\t2004/07/15\t10:00:00\t17:30:00\r\n");
}

TEST_F(Dialogs, CompleteEntriesAreTakenAndRequiredPositionsMustBeFilled) {
  auto tasks = Tasks("");
  auto loggers = Loggers("");
  struct Case {
    const char* legend;
    TEditGrid* grid;
    int column;
    const char* incomplete;  // typed first: refused
    const char* more;        // then typed on: accepted
    const char* shown;       // while incomplete
    std::string stored;
  } cases[] = {
      {"task number", tasks->TaskWindowsGrid, 0, "1", "2", "1 ", "12"},
      {"date", tasks->TaskWindowsGrid, 1, "2004071", "5", "2004/07/1 ", "2004/07/15"},
      {"time with blank first digit", tasks->TaskWindowsGrid, 2, " 930", "00",
       " 9:30:  ", " 9:30:00"},
      {"competitor id", loggers->SerialNumGrid, 1, "12", "3", "12?", "123"},
  };
  for (const auto& c : cases) {
    QLineEdit* editor = EditCell(c.grid, 0, c.column);
    ASSERT_NE(editor, nullptr) << c.legend;
    Retype(editor, c.incomplete);
    EXPECT_EQ(editor->displayText().toStdString(), c.shown) << c.legend;
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(CurrentCell(c.grid), QPoint(c.column, 0)) << c.legend;
    QTest::keyClicks(editor, c.more);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(CurrentCell(c.grid), QPoint(c.column + 1, 0)) << c.legend;
    EXPECT_EQ(c.grid->Model().CellText(0, c.column), c.stored) << c.legend;
  }
}

TEST_F(Dialogs, FileTextOutsideTheMaskIsShownAndKeptAsRead) {
  auto dlg = Tasks(" 5\t15.07.2004\t9:30\t 7:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  for (int column = 0; column < 4; ++column) {
    QLineEdit* editor = EditCell(grid, 0, column);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->displayText().toStdString(), dlg->List().rows[0][column]) << column;
  }
  EditCell(grid, 0, 0);  // leaves every cell untouched
  EXPECT_EQ(dlg->List().rows[0], (TTaskList::Row{" 5", "15.07.2004", "9:30", " 7:00:00"}));

  // A change must still fill the mask; emptied, the cell takes the mask again.
  QLineEdit* editor = EditCell(grid, 0, 1);
  editor->end(false);
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(dlg->List().rows[0][1], "15.07.200");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(CurrentCell(grid), QPoint(1, 0));
  Retype(editor, "20040715");
  EXPECT_EQ(editor->displayText(), "2004/07/15");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(dlg->List().rows[0][1], "2004/07/15");
}

TEST_F(Dialogs, TabsAndLineEndsNeverReachACell) {
  auto dlg = Loggers("S1\t001\tAnn\r\n");
  TEditGrid* grid = dlg->SerialNumGrid;
  QLineEdit* editor = EditCell(grid, 0, 2);
  editor->selectAll();
  editor->insert("Ann\tSmith\r\nBob\n");  // what a paste does
  EXPECT_EQ(dlg->List().rows[0][2], "Ann Smith  Bob ");
  EXPECT_EQ(editor->text(), "Ann Smith  Bob ");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(dlg->List().rows[0][2], "Ann Smith  Bob ");
  grid->model()->setData(grid->model()->index(0, 0), "A\tB\nC");
  EXPECT_EQ(dlg->List().rows[0][0], "A B C");
}

TEST_F(Dialogs, DownAndUpInTheLastRow) {
  auto dlg = Tasks("01\t2004/07/14\t10:00:00\t11:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  auto press = [grid](Qt::Key key) {
    QWidget* target = grid->Delegate().Editor();
    QTest::keyClick(target ? target : static_cast<QWidget*>(grid), key);
  };
  const auto& rows = dlg->List().rows;

  EditCell(grid, 0, 2);
  press(Qt::Key_Up);  // one row: nothing to remove
  EXPECT_EQ(rows.size(), 1u);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(rows.size(), 3u) << "each Down in the last row adds one";
  EXPECT_EQ(CurrentCell(grid), QPoint(2, 2));
  EditCell(grid, 0, 2);
  press(Qt::Key_Down);  // not the last row
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(CurrentCell(grid), QPoint(2, 1));

  EditCell(grid, 2, 1);  // passing through leaves the emptied date
  EditCell(grid, 2, 3);
  press(Qt::Key_Up);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(CurrentCell(grid), QPoint(3, 1));
  Retype(grid->Delegate().Editor(), "120000");  // the last row now holds a time
  press(Qt::Key_Up);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(CurrentCell(grid), QPoint(3, 0));
  EXPECT_EQ(rows[1][3], "12:00:00");
}

TEST_F(Dialogs, UpLeavesTheCursorInTheSameColumnOfTheNewLastRow) {
  auto dlg = Loggers("S1\t001\tAnn\r\n");
  TEditGrid* grid = dlg->SerialNumGrid;
  QLineEdit* editor = EditCell(grid, 0, 1);
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClicks(grid->Delegate().Editor(), " ");  // spaces only: still blank
  EXPECT_EQ(dlg->List().rows.size(), 2u);
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Up);
  EXPECT_EQ(dlg->List().rows.size(), 1u);
  EXPECT_EQ(CurrentCell(grid), QPoint(1, 0));
}

TEST_F(Dialogs, CancelAsksOnlyWhenModified) {
  const std::string file = "S1\t001\tAnn\r\n";
  auto dlg = Loggers(file);
  TEditGrid* grid = dlg->SerialNumGrid;

  // One change in a cell not reported before does not count as a modification.
  QTest::keyClicks(EditCell(grid, 0, 2), "x");
  QTest::keyClick(dlg.get(), Qt::Key_Escape);  // Esc stands for Cancel
  EXPECT_TRUE(messages.questions.empty());
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->List().rows[0][2], "x");

  dlg->ShowDialog();
  QLineEdit* editor = EditCell(grid, 0, 0);
  QTest::keyClicks(editor, "AB");
  EXPECT_TRUE(dlg->Modified());
  EXPECT_EQ(dlg->List().FindCompetitorId("AB"), "001") << "lookups see unsaved edits";
  messages.answers = {false, true};
  dlg->CancelBtn->click();
  EXPECT_EQ(messages.questions, std::vector<std::string>{"Discard changes?"});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->List().rows[0][0], "AB");
  dlg->CancelBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->List().rows, (std::vector<TLoggerList::Row>{{"S1", "001", "Ann"}}));
  EXPECT_EQ(TempDir::Read("loggers.tsv"), file);

  dlg->ShowDialog();
  EXPECT_FALSE(dlg->Modified()) << "showing clears the flag";
}

TEST_F(Dialogs, ConfirmedCancelReloadsTheTaskList) {
  auto dlg = Tasks("01\t\t\t\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  QLineEdit* editor = EditCell(grid, 0, 0);
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClicks(grid->Delegate().Editor(), "02");
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Tab);
  messages.answers = {true};
  dlg->CancelBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->List().TaskNumbers(), std::vector<std::string>{"01"});
  EXPECT_EQ(taskLists, (std::vector<std::vector<std::string>>{{"01"}, {"01"}}));
}

TEST_F(Dialogs, OkSavesOrReportsAndKeepsTheEdits) {
  auto dlg = Tasks("01\t2004/07/14\t10:00:00\t11:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  Retype(EditCell(grid, 0, 0), "07");
  fs::permissions("tasks.tsv", fs::perms::owner_read);  // read-only: refused, to root too
  dlg->OKBtn->click();
  EXPECT_EQ(messages.errors, std::vector<std::string>{"Can't write tasks file"});
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "01\t2004/07/14\t10:00:00\t11:00:00\r\n");
  EXPECT_EQ(taskLists.back(), std::vector<std::string>{"07"});

  fs::permissions("tasks.tsv", fs::perms::owner_write, fs::perm_options::add);
  dlg->ShowDialog();
  dlg->OKBtn->click();
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "07\t2004/07/14\t10:00:00\t11:00:00\r\n");
  EXPECT_EQ(taskLists.size(), 3u);
}

TEST_F(Dialogs, CloseBoxHidesWithoutAskingOrWriting) {
  auto dlg = Tasks("01\t\t\t\r\n");
  QLineEdit* editor = EditCell(dlg->TaskWindowsGrid, 0, 0);
  Retype(editor, "09");
  EXPECT_TRUE(dlg->Modified());
  dlg->close();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(messages.questions.empty());
  EXPECT_EQ(taskLists.size(), 1u);
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "01\t\t\t\r\n");
  EXPECT_EQ(dlg->List().TaskNumbers(), std::vector<std::string>{"09"});
}

TEST_F(Dialogs, SingleByteTextRoundTrips) {
  const std::string file = "\xC5sa\t012\tJos\xE9 M\xFCller\r\n\t\t\r\n";
  auto dlg = Loggers(file);
  EXPECT_EQ(dlg->SerialNumGrid->model()->index(0, 2).data().toString(),
            QString::fromUtf8("Jos\u00e9 M\u00fcller"));
  QLineEdit* editor = EditCell(dlg->SerialNumGrid, 0, 2);
  QTest::keyClick(editor, Qt::Key_Tab);  // through the editor and back
  dlg->OKBtn->click();
  EXPECT_EQ(TempDir::Read("loggers.tsv"), file);
}

}  // namespace
