/*
 * Drives the two list editors, one for task windows and one for logger serial numbers, with
 * synthesized keys and clicks, and checks the grid, the list in memory and the bytes of the file
 * on disk. A shared fixture gives each test its own working directory, writes the list there and
 * opens a dialog that is handed a fake message service, so no real message box can block the run.
 * Answers to questions have to be queued before the click that raises them. The later groups reuse
 * that fixture for behaviour over longer lists: carried dates, duplicate keys, sorting, searching,
 * focus and files replaced by another desk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "dialogs/ListEditorDlg.h"
#include "dialogs/SerialNumbersDlg.h"
#include "dialogs/TaskWindowsDlg.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Answers the dialogs' message boxes and records them.
class FakeMessages : public IDialogMessages {
 public:
  std::vector<std::string> errors, questions, infos, warnings;
  std::deque<bool> answers;  // for Confirm, taken in turn; Cancel when they run out

  void Error(const std::string& text) override { errors.push_back(text); }
  // The question is recorded before an answer is looked up, so a test can count questions even
  // when it queued nothing. With answers {false, true} the first call returns false, the second
  // true and a third false again.
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Inform(const std::string& text) override { infos.push_back(text); }
  void Warn(const std::string& text) override { warnings.push_back(text); }
  std::deque<TChangedFile> changedAnswers;  // for ChangedOnDisk; keep editing when they run out
  std::vector<std::string> changedQuestions;
  // Works as Confirm does, with its own queue and record, so the two kinds of question cannot take
  // each other's answers. The fallback is the answer after which the dialog stays open and the
  // file is left as it is.
  TChangedFile ChangedOnDisk(const std::string& text) override {
    changedQuestions.push_back(text);
    if (changedAnswers.empty()) return TChangedFile::kKeepEditing;
    TChangedFile a = changedAnswers.front();
    changedAnswers.pop_front();
    return a;
  }
};

// Puts the grid's cursor on (row, column), which opens the cell editor there.
QLineEdit* EditCell(TEditGrid* grid, int row, int column) {
  // Row and column are those of the grid's model as shown. In a sorted view, row 2 is the third
  // row on the screen and may be another row of the list.
  QModelIndex index = grid->model()->index(row, column);
  // Making the current index current again changes nothing and would not reopen a closed editor,
  // so that case has to ask for the edit itself. If the cell is current and its editor is still
  // open, neither branch runs and the entry being typed is kept.
  if (grid->currentIndex() != index) {
    grid->setCurrentIndex(index);
  } else if (!grid->Delegate().Editor()) {
    grid->edit(index);  // the editor closed when the focus went to another window
  }
  // This is whatever editor the delegate holds now, which may be null, so tests assert on it where
  // a null would crash the next step.
  return grid->Delegate().Editor();
}

// Replaces the editor's whole entry by typing, as the operator would.
void Retype(QLineEdit* editor, const char* keys) {
  // Deleting by key and not by setText() sends the change down the same path as the operator's
  // typing.
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Backspace);
  // In a masked editor a typed character goes in at the cursor, so the cursor must stand on the
  // first position. The mask then steps over its separators: the keys "20040715" give
  // "2004/07/15".
  editor->setCursorPosition(0);
  QTest::keyClicks(editor, keys);
}

// The point holds x = column and y = row, the reverse of EditCell's argument order: QPoint(3, 1)
// is column 3 of row 1. Without a current cell it is (-1, -1).
QPoint CurrentCell(TEditGrid* grid) {
  return {grid->currentIndex().column(), grid->currentIndex().row()};
}

// The dialogs receive a pointer to messages, and the task dialog also a callback that captures the
// fixture. A dialog must therefore not outlive the test; the tests keep them in locals, which end
// before the fixture does.
class Dialogs : public ::testing::Test {
 protected:
  TempDir dir;
  // Needs dir to exist already, so it is declared after it. Members are destroyed in reverse
  // order, which ends the change of directory before the temporary directory goes away.
  ScopedCurrentDir cd{dir.path()};
  FakeMessages messages;
  std::vector<std::vector<std::string>> taskLists;  // every UpdateTaskList call

  std::unique_ptr<TTaskWindowsDlg> Tasks(const std::string& file) {
    // The file has to be there before the dialog is constructed, because the constructor already
    // reads it. Construction and the first showing together give one entry in taskLists, the
    // number that later counts start from.
    TempDir::Write("tasks.tsv", file);
    auto dlg = std::make_unique<TTaskWindowsDlg>(
        nullptr, [this](const std::vector<std::string>& t) { taskLists.push_back(t); }, &messages);
    dlg->ShowDialog();
    return dlg;
  }
  std::unique_ptr<TSerialNumbersDlg> Loggers(const std::string& file) {
    // A second call in the same test replaces the file of the first, so a test can open a new
    // dialog on other contents.
    TempDir::Write("loggers.tsv", file);
    auto dlg = std::make_unique<TSerialNumbersDlg>(nullptr, &messages);
    dlg->ShowDialog();
    return dlg;
  }
};

// The bare base dialog is compared with fixed pixels. The two editors fit themselves to the
// screen, so for them mostly relations are checked: taller than a given height, buttons below the
// frame, OK left of Cancel left of Help.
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
  // The height in size is a lower bound that the real window must exceed. The entries of widths
  // are exact for every column but the last, where they are a minimum.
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
    EXPECT_FALSE(c.dlg->isModal()) << c.title;
    // Room for a whole competition: taller than the list's own layout on any screen.
    EXPECT_GT(c.dlg->height(), c.size.height()) << c.title;
    // Only the centre of the grid has to lie inside the frame, so the check holds for any window
    // size.
    EXPECT_TRUE(c.dlg->Bevel1->geometry().contains(c.grid->geometry().center())) << c.title;
    for (QPushButton* button : {c.dlg->OKBtn, c.dlg->CancelBtn, c.help}) {
      EXPECT_EQ(button->size(), QSize(75, 25)) << c.title;
      EXPECT_GT(button->y(), c.dlg->Bevel1->geometry().bottom()) << c.title;
    }
    EXPECT_LT(c.dlg->OKBtn->x(), c.dlg->CancelBtn->x());
    EXPECT_LT(c.dlg->CancelBtn->x(), c.help->x());
    EXPECT_EQ(c.help->text(), "&Help") << c.title;
    // Both files are empty, yet there is a row to measure: an empty list is shown as one blank
    // row.
    EXPECT_EQ(c.grid->rowHeight(0), 16) << c.title;
    // Each title shows whole: its width and the header's margins on both sides fit the column.
    const QHeaderView& header = *c.grid->horizontalHeader();
    const QFontMetrics titles(header.font());
    const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int i = 0; i < c.headers.size(); ++i) {
      EXPECT_EQ(c.grid->model()->headerData(i, Qt::Horizontal).toString(), c.headers[i]);
      // The last column takes the room the window gives.
      if (i + 1 < c.headers.size()) {
        EXPECT_EQ(c.grid->columnWidth(i), c.widths[i]) << c.title << " column " << i;
      } else {
        EXPECT_GE(c.grid->columnWidth(i), c.widths[i]) << c.title << " column " << i;
      }
      // Compared with the listed width and not the actual one, so a last column stretched by a
      // wide window cannot hide a title that is too long for its minimum.
      EXPECT_LE(titles.horizontalAdvance(c.headers[i]) + margins, c.widths[i])
          << c.title << " column " << i;
    }
    EXPECT_EQ(c.grid->model()->columnCount(), c.headers.size()) << c.title;
    c.help->click();
  }
  // One message from each Help button. The loop clicks each of the two buttons once.
  EXPECT_EQ(messages.infos.size(), 2u);
}

TEST_F(Dialogs, EditorsOpenSideBySideOnTheScreenAndRememberTheirPlace) {
  // A place remembered from an earlier test or run would override the default side-by-side layout,
  // so the settings are emptied before the first dialog is built.
  QSettings().clear();
  {
    auto tasks = Tasks("");
    auto loggers = Loggers("");
    const QRect screen = tasks->screen()->availableGeometry();
    const QRect left = tasks->frameGeometry();
    const QRect right = loggers->frameGeometry();
    // The frame rectangles include the title bar and borders, so windows that merely touch with
    // their contents apart would still be caught here if their frames overlapped.
    EXPECT_FALSE(left.intersects(right)) << "side by side, not on top of each other";
    EXPECT_LT(left.center().x(), right.center().x());
    EXPECT_TRUE(screen.contains(tasks->geometry())) << "within the screen";
    EXPECT_TRUE(screen.contains(loggers->geometry()));
    EXPECT_GT(tasks->height(), screen.height() / 2) << "sized to the screen";
    // Both position and size differ from the default, so the size checked below cannot be the
    // default by chance.
    loggers->setGeometry(QRect(right.topLeft() + QPoint(0, 10), QSize(450, 300)));
    loggers->hide();
  }
  // This is a new dialog object, built after the first one is gone, so the size must have outlived
  // the dialog that was given it.
  auto again = Loggers("");
  EXPECT_EQ(again->size(), QSize(450, 300)) << "where it was left";
}

TEST_F(Dialogs, LoadFillsTheTaskListOrReportsTheMissingFile) {
  // The second row has a number and nothing else and still counts as a task. Numbers are passed on
  // as text: "03" keeps its zero.
  auto tasks = Tasks("03\t2004/07/15\t10:00:00\t17:30:00\r\n5\t\t\t\r\n");
  EXPECT_EQ(taskLists, (std::vector<std::vector<std::string>>{{"03", "5"}}));
  fs::remove("tasks.tsv");
  // loggers.tsv was not written in this test; fs::remove only returns false for a missing file and
  // does not throw.
  fs::remove("loggers.tsv");
  // Neither dialog is shown, so the errors and the task list checked below come from construction
  // alone. The order of the two declarations gives the order of the two error texts.
  TTaskWindowsDlg missing(
      nullptr, [this](const std::vector<std::string>& t) { taskLists.push_back(t); }, &messages);
  TSerialNumbersDlg missingLoggers(nullptr, &messages);
  // A list that cannot be read falls back to one blank row, and its blank number reaches the
  // callback as a single empty string and not as an empty vector.
  EXPECT_EQ(taskLists.back(), std::vector<std::string>{""});
  EXPECT_EQ(messages.errors,
            (std::vector<std::string>{"Can't read Tasks file", "Can't read Loggers file"}));
  EXPECT_EQ(missingLoggers.List().rows.size(), 1u);
}

// Each case empties a masked cell and then tries three ways out of it, by Tab, by a click on
// another cell and by OK. All three must be refused until Escape puts the old text back.
TEST_F(Dialogs, EmptiedMaskCellsReadAsBlanksAndCannotBeLeft) {
  auto dlg = Tasks("03\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  // An emptied cell is not an empty string: digits turn into blanks and separators stay. The date
  // is 4 + 1 + 2 + 1 + 2 = 10 characters long, two of them slashes.
  struct Case {
    int column;
    const char* emptied;
    const char* format;
  } cases[] = {{1, "    /  /  ", "yyyy/mm/dd"}, {2, "  :  :  ", "hh:mm:ss"}};
  for (const auto& c : cases) {
    // Taken as a copy, because the cell in the list is overwritten as soon as the editor changes.
    std::string before = dlg->List().rows[0][c.column];
    QLineEdit* editor = EditCell(grid, 0, c.column);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(dlg->List().rows[0][c.column], c.emptied);  // reached the table at once
    QTest::keyClick(editor, Qt::Key_Tab);
    // The same editor pointer means that the cell was never left, not that it was left and opened
    // again.
    EXPECT_EQ(grid->Delegate().Editor(), editor) << c.format;
    EXPECT_EQ(CurrentCell(grid), QPoint(c.column, 0));
    EXPECT_TRUE(editor->property("refused").toBool());
    EXPECT_TRUE(editor->toolTip().contains(c.format)) << editor->toolTip().toStdString();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // grid widget around it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    EXPECT_EQ(CurrentCell(grid), QPoint(c.column, 0)) << "a click elsewhere is refused too";
    dlg->OKBtn->click();
    EXPECT_TRUE(dlg->isVisible()) << "OK waits for a complete entry";
    // Escape closes only the entry and restores the text held when the cell was opened. The next
    // case needs this, as the refused cell would otherwise keep the cursor.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(dlg->List().rows[0][c.column], before);
  }
  // The refused OK clicks must not have written anything.
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "03\t2004/07/15\t10:00:00\t17:30:00\r\n");
}

TEST_F(Dialogs, CompleteEntriesAreTakenAndRequiredPositionsMustBeFilled) {
  auto tasks = Tasks("");
  auto loggers = Loggers("");
  // Each case types too little, is refused, and types the rest into the same editor. For the date,
  // "2004071" shows as "2004/07/1 " with the last position open, and "5" completes it where the
  // cursor was left.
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
  // The third case shows that positions differ: the first hour digit may stay blank and is stored
  // as a blank, while missing seconds hold the cursor. In the competitor id an open position shows
  // as "?" and not as a blank.
  for (const auto& c : cases) {
    QLineEdit* editor = EditCell(c.grid, 0, c.column);
    ASSERT_NE(editor, nullptr) << c.legend;
    Retype(editor, c.incomplete);
    EXPECT_EQ(editor->displayText().toStdString(), c.shown) << c.legend;
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(CurrentCell(c.grid), QPoint(c.column, 0)) << c.legend;
    // Works only if the refused Tab left the text and the cursor position as they were.
    QTest::keyClicks(editor, c.more);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(CurrentCell(c.grid), QPoint(c.column + 1, 0)) << c.legend;
    EXPECT_EQ(c.grid->Model().CellText(0, c.column), c.stored) << c.legend;
  }
}

TEST_F(Dialogs, FileTextOutsideTheMaskIsShownAndKeptAsRead) {
  // None of these four values is in the form an operator's typing gives: dots in the date, no
  // seconds in the start, and a leading blank in the number and the finish. They have to be shown
  // and kept even so.
  auto dlg = Tasks(" 5\t15.07.2004\t9:30\t 7:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  for (int column = 0; column < 4; ++column) {
    QLineEdit* editor = EditCell(grid, 0, column);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->displayText().toStdString(), dlg->List().rows[0][column]) << column;
  }
  EditCell(grid, 0, 0);  // leaves every cell untouched
  // Every cell was opened and left with its unmasked text, so a value that does not fit is refused
  // only after a change to it.
  EXPECT_EQ(dlg->List().rows[0], (TTaskList::Row{" 5", "15.07.2004", "9:30", " 7:00:00"}));

  // A change must still fill the mask; emptied, the cell takes the mask again.
  QLineEdit* editor = EditCell(grid, 0, 1);
  // The argument false moves the cursor without selecting, so Backspace takes one character:
  // "15.07.2004" becomes "15.07.200".
  editor->end(false);
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(dlg->List().rows[0][1], "15.07.200");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(CurrentCell(grid), QPoint(1, 0));
  // Retype empties the cell first, which brings the mask back. That is why the slashes appear
  // although only digits are typed.
  Retype(editor, "20040715");
  EXPECT_EQ(editor->displayText(), "2004/07/15");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(dlg->List().rows[0][1], "2004/07/15");
}

// In the file a tab separates cells and a line end separates rows, so one of these characters
// inside a cell would split the row when the list is read again.
TEST_F(Dialogs, TabsAndLineEndsNeverReachACell) {
  auto dlg = Loggers("S1\t001\tAnn\r\n");
  TEditGrid* grid = dlg->SerialNumGrid;
  QLineEdit* editor = EditCell(grid, 0, 2);
  editor->selectAll();
  editor->insert("Ann\tSmith\r\nBob\n");  // what a paste does
  // Each character is replaced by one space and none is dropped. CR LF therefore gives two spaces
  // between "Smith" and "Bob", and the final LF one at the end.
  EXPECT_EQ(dlg->List().rows[0][2], "Ann Smith  Bob ");
  EXPECT_EQ(editor->text(), "Ann Smith  Bob ");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(dlg->List().rows[0][2], "Ann Smith  Bob ");
  // Goes past the editor and straight to the model, which has to make the same replacement itself.
  grid->model()->setData(grid->model()->index(0, 0), "A\tB\nC");
  EXPECT_EQ(dlg->List().rows[0][0], "A B C");
}

TEST_F(Dialogs, DownAndUpInTheLastRow) {
  auto dlg = Tasks("01\t2004/07/14\t10:00:00\t11:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  // The editor has the keyboard while a cell is open, otherwise the grid has it. The target is
  // looked up at each press because the steps below open and close editors.
  auto press = [grid](Qt::Key key) {
    QWidget* target = grid->Delegate().Editor();
    QTest::keyClick(target ? target : static_cast<QWidget*>(grid), key);
  };
  // A reference and not a copy, so the checks below see rows added and removed by the keys.
  const auto& rows = dlg->List().rows;

  EditCell(grid, 0, 2);
  press(Qt::Key_Up);  // one row: nothing to remove
  EXPECT_EQ(rows.size(), 1u);
  press(Qt::Key_Down);
  EXPECT_EQ(CurrentCell(grid), QPoint(0, 1)) << "a new row is entered from its first column";
  press(Qt::Key_Down);
  EXPECT_EQ(rows.size(), 3u) << "each Down in the last row adds one";
  EXPECT_EQ(CurrentCell(grid), QPoint(0, 2));
  // Row 0 of three: Down only moves here, and it keeps column 2, unlike the step into a new row.
  EditCell(grid, 0, 2);
  press(Qt::Key_Down);  // not the last row
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(CurrentCell(grid), QPoint(2, 1));

  EditCell(grid, 2, 1);  // passing through leaves the emptied date
  EditCell(grid, 2, 3);
  // Row 2 holds at most the separators of an emptied mask, which still counts as blank. Up removes
  // it, going from 3 rows to 2, and the cursor keeps column 3.
  press(Qt::Key_Up);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(CurrentCell(grid), QPoint(3, 1));
  Retype(grid->Delegate().Editor(), "120000");  // the last row now holds a time
  // The last row now has a finish time, so the same key only moves the cursor and the typed time
  // stays in the list.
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
  EXPECT_EQ(CurrentCell(grid), QPoint(0, 1));
  // One typed space makes the id cell differ from an untouched one, but the row must still count
  // as blank for Up to remove it.
  QTest::keyClicks(EditCell(grid, 1, 1), " ");  // spaces only: still blank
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
  // The cancel that asked nothing did not restore the cell either: the added letter is still in
  // the list.
  EXPECT_EQ(dlg->List().rows[0][2], "Annx");

  dlg->ShowDialog();
  QLineEdit* editor = EditCell(grid, 0, 0);
  // Two keys make two changes in the cell, unlike the single "x" above, and that sets the flag.
  QTest::keyClicks(editor, "AB");
  EXPECT_TRUE(dlg->Modified());
  EXPECT_EQ(dlg->List().FindCompetitorId("S1AB"), "001") << "lookups see unsaved edits";
  // The first Cancel takes false and leaves the dialog open with its edits; the second takes true
  // and discards them. One queue serves both clicks.
  messages.answers = {false, true};
  dlg->CancelBtn->click();
  EXPECT_EQ(messages.questions, std::vector<std::string>{"Discard changes?"});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->List().rows[0][0], "S1AB");
  dlg->CancelBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  // The list equals the file again: neither "AB" nor the "x" kept by the first Cancel is left.
  EXPECT_EQ(dlg->List().rows, (std::vector<TLoggerList::Row>{{"S1", "001", "Ann"}}));
  EXPECT_EQ(TempDir::Read("loggers.tsv"), file);

  dlg->ShowDialog();
  EXPECT_FALSE(dlg->Modified()) << "showing clears the flag";
}

TEST_F(Dialogs, ConfirmedCancelReloadsTheTaskList) {
  auto dlg = Tasks("01\t\t\t\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  QLineEdit* editor = EditCell(grid, 0, 0);
  // Down in the only row adds a second one and opens its first column, so the digits that follow
  // are its task number.
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClicks(grid->Delegate().Editor(), "02");
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Tab);
  messages.answers = {true};
  dlg->CancelBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->List().TaskNumbers(), std::vector<std::string>{"01"});
  // Two calls, one from loading and one from the reload after the discard. The typed "02" was in
  // the list but was not passed to the callback.
  EXPECT_EQ(taskLists, (std::vector<std::vector<std::string>>{{"01"}, {"01"}}));
}

TEST_F(Dialogs, OkSavesOrReportsAndKeepsTheEdits) {
  auto dlg = Tasks("01\t2004/07/14\t10:00:00\t11:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  Retype(EditCell(grid, 0, 0), "07");
  // The file stays readable, so its contents can be compared after the failed write.
  fs::permissions("tasks.tsv", fs::perms::owner_read);  // read-only: refused, to root too
  dlg->OKBtn->click();
  EXPECT_EQ(messages.errors, std::vector<std::string>{"Can't write tasks file"});
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "01\t2004/07/14\t10:00:00\t11:00:00\r\n");
  // The failed write closes the dialog all the same, and the callback gets the edited number. The
  // main window then works with "07" while the file still says "01".
  EXPECT_EQ(taskLists.back(), std::vector<std::string>{"07"});

  fs::permissions("tasks.tsv", fs::perms::owner_write, fs::perm_options::add);
  dlg->ShowDialog();
  // Nothing new is typed: the edit kept from the failed attempt is written by this OK.
  dlg->OKBtn->click();
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "07\t2004/07/14\t10:00:00\t11:00:00\r\n");
  // One call from loading, one from the OK that could not write and one from the OK that did.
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
  // Only the call from loading. Closing keeps "09" in the list, as checked below, without telling
  // the main window.
  EXPECT_EQ(taskLists.size(), 1u);
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "01\t\t\t\r\n");
  EXPECT_EQ(dlg->List().TaskNumbers(), std::vector<std::string>{"09"});
}

TEST_F(Dialogs, SingleByteTextRoundTrips) {
  // The bytes above 0x7F do not form valid UTF-8, for 0xE9 is followed by a plain space. The text
  // can only be read one byte to a character, and must be written back the same way. The second
  // row is blank and has to survive as well.
  const std::string file = "\xC5sa\t012\tJos\xE9 M\xFCller\r\n\t\t\r\n";
  auto dlg = Loggers(file);
  EXPECT_EQ(dlg->SerialNumGrid->model()->index(0, 2).data().toString(),
            QString::fromUtf8("Jos\u00e9 M\u00fcller"));
  QLineEdit* editor = EditCell(dlg->SerialNumGrid, 0, 2);
  // Leaving the cell hands the editor's text back to the list. A conversion to another encoding on
  // the way would change the bytes compared below.
  QTest::keyClick(editor, Qt::Key_Tab);  // through the editor and back
  dlg->OKBtn->click();
  EXPECT_EQ(TempDir::Read("loggers.tsv"), file);
}

}  // namespace

namespace {

// ---- A whole competition's list -----------------------------------------------------------

class Competition : public Dialogs {};

TEST_F(Competition, CarriedDatesAndTimesAreTakenAndWhatTheyMeanIsShownInAmber) {
  auto dlg = Tasks("01\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  // Each value fills its mask, so it is accepted even where the calendar or the clock carries.
  // February 2024 has 29 days, so the 31st is 2 March. 99 seconds are 1 minute 39, so 23:59:99
  // ends at 00:00:39 the next day. Hours above 23 are the ordinary way to name the next day and
  // get no hint.
  struct Case {
    const char* legend;
    int column;
    const char* typed;
    const char* cell;
    const char* hint;  // beside the row and in the cell's tool tip; nullptr: none
  } cases[] = {
      {"a real leap day", 1, "20040229", "2004/02/29", nullptr},
      {"the 31st of February", 1, "20240231", "2024/02/31", "2024/02/31 is 2024/03/02"},
      {"month 13", 1, "20241301", "2024/13/01", "2024/13/01 is 2025/01/01"},
      {"month 14", 1, "20241405", "2024/14/05", "2024/14/05 is 2025/02/05"},
      {"75 minutes", 2, "097500", "09:75:00", "09:75:00 is 10:15:00"},
      {"carried past midnight", 2, "237500", "23:75:00", "23:75:00 is 00:15:00 the next day"},
      {"hours of the next day are no carry", 3, "334000", "33:40:00", nullptr},
      {"99 seconds", 3, "235999", "23:59:99", "23:59:99 is 00:00:39 the next day"},
  };
  // The cases share one row and build on each other. At the end it holds 2024/14/05, 23:75:00 and
  // 23:59:99, and the checks after the loop rely on that, so a changed order changes what they
  // must expect.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    QLineEdit* editor = EditCell(grid, 0, c.column);
    ASSERT_NE(editor, nullptr);
    Retype(editor, c.typed);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_NE(grid->Delegate().Editor(), editor) << "taken: the editor has left the cell";
    EXPECT_FALSE(editor->property("refused").toBool());
    EXPECT_EQ(dlg->List().rows[0][static_cast<size_t>(c.column)], c.cell);
    EditCell(grid, 0, 0);  // the row's window and hint below the table
    const QModelIndex cell = grid->model()->index(0, c.column);
    if (c.hint) {
      EXPECT_NE(dlg->WindowLabel->text().indexOf(c.hint), -1)
          << dlg->WindowLabel->text().toStdString();
      EXPECT_NE(dlg->WindowLabel->text().indexOf("#ffe4a0"), -1) << "amber";
      // The same colour as "#ffe4a0" in the label, here as the cell's background.
      EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(0xff, 0xe4, 0xa0));
      EXPECT_NE(cell.data(Qt::ToolTipRole).toString().indexOf(c.hint), -1);
    } else {
      EXPECT_FALSE(cell.data(Qt::BackgroundRole).isValid());
    }
  }
  // Taken as typed, the row is read as carried: 2024/14/05 is 2025/02/05, and both times
  // carry into the 6th.
  EditCell(grid, 0, 0);
  EXPECT_NE(dlg->WindowLabel->text().indexOf("2025/02/06 00:15:00 to 2025/02/06 00:00:39 UTC"), -1)
      << dlg->WindowLabel->text().toStdString();
  dlg->OKBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  // The file gets the values as typed and not as they were read: the label said 2025/02/05 for a
  // date that is saved as 2024/14/05.
  EXPECT_EQ(TempDir::Read("tasks.tsv"), "01\t2024/14/05\t23:75:00\t23:59:99\r\n");
  EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(Competition, WindowsAcrossMidnightShowTheirDatesAndAFinishBeforeTheStartIsMarked) {
  auto dlg = Tasks("01\t2024/07/15\t22:00:00\t23:00:00\r\n02\t2024/07/15\t23:00:00\t24:00:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  // A marked cell is known by having a background at all; a plain one returns an invalid value for
  // this role.
  auto marked = [grid](int row, int column) {
    return grid->model()->index(row, column).data(Qt::BackgroundRole).isValid();
  };
  auto label = [&dlg] { return dlg->WindowLabel->text().toStdString(); };

  // The date beside the cell follows what is typed, before the cell is left.
  QLineEdit* editor = EditCell(grid, 0, 3);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(label(), "Task 01: 2024/07/15 22:00:00 to 2024/07/15 23:00:00 UTC");
  // 30:00:00 is 24 hours plus 6, so the label shows 06:00:00 on the 16th. It does so before Tab,
  // which is what a label driven by each change must do.
  Retype(editor, "300000");
  EXPECT_EQ(label(),
            "Task 01: 2024/07/15 22:00:00 to 2024/07/16 06:00:00 UTC (the finish on the next day)");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_NE(CurrentCell(grid), QPoint(3, 0)) << "taken";

  EditCell(grid, 1, 2);
  EXPECT_EQ(label(),
            "Task 02: 2024/07/15 23:00:00 to 2024/07/16 00:00:00 UTC (the finish on the next day)");
  // 24:00:00 is midnight at the end of the 15th, an hour after the start, so it is not taken for a
  // finish before the start.
  EXPECT_FALSE(marked(1, 3));

  // A finish before the start is taken as typed, and marked: that window takes only the
  // segments that reach over both.
  editor = EditCell(grid, 1, 3);
  // 01:30:00 is read on the row's own date, 21 and a half hours before the 23:00:00 start. No jump
  // to the next day is assumed; that has to be typed as 25:30:00.
  Retype(editor, "013000");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_NE(grid->Delegate().Editor(), editor) << "taken: the editor has left the cell";
  EXPECT_FALSE(editor->property("refused").toBool());
  EXPECT_TRUE(marked(1, 3));
  EXPECT_TRUE(
      grid->model()->index(1, 3).data(Qt::ToolTipRole).toString().contains("before the start"));
  EXPECT_FALSE(marked(0, 3));
  EditCell(grid, 1, 0);
  EXPECT_EQ(label(),
            "Task 02: 2024/07/15 23:00:00 to 2024/07/15 01:30:00 UTC: the finish is before the "
            "start; the window takes the segments that begin at or before the finish and end at "
            "or after the start");

  // Both after midnight; the mark goes with the fault.
  editor = EditCell(grid, 1, 2);
  // With the start at 24:30:00 alone, the finish of 01:30:00 would still come first. The second
  // entry, 25:30:00, puts both on the 16th and clears the mark while its editor is still open.
  Retype(editor, "243000");
  editor = EditCell(grid, 1, 3);
  Retype(editor, "253000");
  EXPECT_FALSE(marked(1, 3));
  EXPECT_EQ(label(),
            "Task 02: 2024/07/16 00:30:00 to 2024/07/16 01:30:00 UTC (both on the next day)");
  dlg->OKBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(TempDir::Read("tasks.tsv"),
            "01\t2024/07/15\t22:00:00\t30:00:00\r\n02\t2024/07/15\t24:30:00\t25:30:00\r\n");
}

TEST_F(Competition, KeysGivenTwiceAreMarkedAndWrittenByOkWithTheRowUsedNamed) {
  // The warnings count rows from 1, while the grid's indexes start at 0. With several repeats the
  // first row is the one used: for S2 in rows 2, 3 and 4 that is row 2.
  struct Case {
    const char* legend;
    bool tasks;
    std::string file;
    const char* warning;
  } cases[] = {
      {"task numbers", true,
       "01\t2004/07/15\t10:00:00\t11:00:00\r\n02\t\t\t\r\n01\t2004/07/16\t10:00:00\t11:00:00\r\n",
       "Task number 01 is in rows 1 and 3: the main window uses row 1.\ntasks.tsv was written with "
       "these rows as they stand."},
      {"serial numbers", false, "S1\t001\tAnn\r\nS2\t002\tBob\r\nS2\t003\tCid\r\nS2\t004\tDan\r\n",
       "Serial number S2 is in rows 2, 3 and 4: row 2 is the one used.\nloggers.tsv was written "
       "with these rows as they stand."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The fixture lives through the whole loop, so the warnings of the first case would otherwise
    // be counted in the second.
    messages.warnings.clear();
    std::unique_ptr<TListEditorDlg> dlg;
    TEditGrid* grid;
    if (c.tasks) {
      auto tasks = Tasks(c.file);
      grid = tasks->TaskWindowsGrid;
      dlg = std::move(tasks);
    } else {
      auto loggers = Loggers(c.file);
      grid = loggers->SerialNumGrid;
      dlg = std::move(loggers);
    }
    // For tasks this is the later of the two rows with "01". For loggers it is the first row with
    // S2, so the row that is used carries the mark too.
    const QModelIndex second = grid->model()->index(c.tasks ? 2 : 1, 0);
    EXPECT_TRUE(second.data(Qt::BackgroundRole).isValid()) << "marked";
    EXPECT_TRUE(second.data(Qt::ToolTipRole).toString().contains("more than one row"));
    // In the task case row 0 is itself one of the repeated rows, so this shows that the mark
    // covers the key column only.
    EXPECT_FALSE(grid->model()->index(0, 1).data(Qt::BackgroundRole).isValid());
    // An edit elsewhere, so that OK has something to write.
    Retype(EditCell(grid, 0, 2), c.tasks ? "090000" : "Ann Lee");
    QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Tab);
    dlg->OKBtn->click();
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(messages.warnings, std::vector<std::string>{c.warning});
    EXPECT_FALSE(dlg->isVisible()) << "written and closed";
    std::string written = c.file;
    const std::string before = c.tasks ? "10:00:00" : "Ann";
    // Replaces the first occurrence only, which belongs to row 1, the row edited above. The second
    // task row with 10:00:00 has to stay as it was.
    written.replace(written.find(before), before.size(), c.tasks ? "09:00:00" : "Ann Lee");
    EXPECT_EQ(TempDir::Read(c.tasks ? "tasks.tsv" : "loggers.tsv"), written);
  }
}

TEST_F(Competition, RowsAreInsertedAndDeletedByButtonsAndKeys) {
  auto dlg = Loggers("S1\t001\tAnn\r\nS2\t002\tBob\r\nS3\t003\tCid\r\n");
  TEditGrid* grid = dlg->SerialNumGrid;
  // Reads the list and not the grid, so each button and key is checked for what it does to the
  // data.
  const auto serials = [&] {
    std::vector<std::string> s;
    for (const auto& row : dlg->List().rows) s.push_back(row[0]);
    return s;
  };
  EditCell(grid, 1, 2);
  // Inserts above the current row: with the cursor on S2, the blank row takes its place and S2
  // moves down.
  dlg->InsertBtn->click();
  EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "", "S2", "S3"}));
  EXPECT_EQ(CurrentCell(grid), QPoint(0, 1)) << "a new row is entered from its first column";
  EXPECT_TRUE(dlg->Modified());
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S2", "S3"}));
  EditCell(grid, 0, 0);
  // Ctrl and plus does what the Insert button does, here above the first row; Ctrl and minus, used
  // before it, does what Delete does.
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(serials(), (std::vector<std::string>{"", "S1", "S2", "S3"}));
  EditCell(grid, 3, 0);
  dlg->DeleteBtn->click();
  dlg->DeleteBtn->click();
  dlg->DeleteBtn->click();
  // The list has four rows, so three clicks leave one and the fourth finds only that. It is
  // emptied and not removed, since the table needs a row to type in.
  dlg->DeleteBtn->click();
  EXPECT_EQ(dlg->List().rows, std::vector<TLoggerList::Row>{TLoggerList::Row{}})
      << "the last row left is made blank";
  messages.answers = {true};
  dlg->CancelBtn->click();
  EXPECT_EQ(messages.questions, std::vector<std::string>{"Discard changes?"});
  EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S2", "S3"}));
}

TEST_F(Competition, ATitleSortsTheViewSortRowsTheFileAndTheSearchBoxFinds) {
  // A UTF-8 list: shown as UTF-8, searched as shown.
  const std::string file = "S3\t003\tZo\xC3\xAB M\xC3\xBCller\r\nS1\t001\tAnn\r\nS2\t002\tBob\r\n";
  auto dlg = Loggers(file);
  TEditGrid* grid = dlg->SerialNumGrid;
  // Reads the rows through the grid's model, in the order on the screen. Compared with kept below,
  // it tells a sorted view from a sorted list.
  const auto shown = [grid] {
    std::string serials;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      serials += grid->model()->index(row, 0).data().toString().toStdString() + " ";
    return serials;
  };
  const auto kept = [&dlg] {
    std::string serials;
    for (const auto& row : dlg->List().rows) serials += row[0] + " ";
    return serials;
  };
  EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QString::fromUtf8("Zoë Müller"));
  QHeaderView* header = grid->horizontalHeader();
  // The click lands 5 pixels inside the title of column 1. Section positions are relative to the
  // header's viewport, so that is the widget clicked.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  EXPECT_EQ(shown(), "S1 S2 S3 ");
  EXPECT_EQ(kept(), "S3 S1 S2 ") << "the view only";
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  EXPECT_EQ(shown(), "S3 S2 S1 ") << "a second click: descending";
  EXPECT_FALSE(dlg->Modified()) << "sorting the view changes nothing";

  // The view is descending by id, so S3 with "Müller" is shown row 0. The search ignores case for
  // the accented letter as well.
  QTest::keyClicks(dlg->FindEdit, QString::fromUtf8("MÜLL"));
  EXPECT_EQ(CurrentCell(grid), QPoint(2, 0));
  dlg->FindEdit->clear();
  QTest::keyClicks(dlg->FindEdit, "00");
  // Every id holds "00" and the cursor already stands in row 0, so typing stays on that row and
  // only moves to the column with the match.
  EXPECT_EQ(CurrentCell(grid), QPoint(1, 0));
  QTest::keyClick(dlg->FindEdit, Qt::Key_Return);
  EXPECT_EQ(CurrentCell(grid), QPoint(1, 1)) << "Enter: the next row shown holding it";
  dlg->FindEdit->clear();
  QTest::keyClicks(dlg->FindEdit, "qqq");
  EXPECT_EQ(CurrentCell(grid), QPoint(1, 1));
  EXPECT_FALSE(dlg->FindEdit->styleSheet().isEmpty()) << "marked: not found";

  // What is typed in the sorted view reaches the row it shows, in UTF-8; rows inserted and
  // appended there keep their places in the file; the file keeps its order.
  Retype(EditCell(grid, 2, 2), "\xC3\x98ye");
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Tab);
  EXPECT_EQ(dlg->List().rows[1][2], "\xC3\x98ye");
  EditCell(grid, 1, 0);  // S2, the file's last row
  dlg->InsertBtn->click();
  ASSERT_NE(grid->Delegate().Editor(), nullptr);
  QTest::keyClicks(grid->Delegate().Editor(), "S4");
  // The new row has no id yet but stays above S2, where it was inserted, and does not move to a
  // sorted place while it is being typed.
  EXPECT_EQ(shown(), "S3 S4 S2 S1 ");
  EXPECT_EQ(kept(), "S3 S1 S4 S2 ") << "before the row it was inserted above";
  // S1 is the last row shown but not the last of the list. The added row goes to the end of both.
  QTest::keyClick(EditCell(grid, 3, 1), Qt::Key_Down);
  ASSERT_NE(grid->Delegate().Editor(), nullptr);
  QTest::keyClicks(grid->Delegate().Editor(), "S5");
  EXPECT_EQ(shown(), "S3 S4 S2 S1 S5 ");
  EXPECT_EQ(kept(), "S3 S1 S4 S2 S5 ");
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Tab);
  dlg->OKBtn->click();
  EXPECT_EQ(TempDir::Read("loggers.tsv"),
            "S3\t003\tZo\xC3\xAB M\xC3\xBCller\r\nS1\t001\t\xC3\x98ye\r\nS4\t\t\r\nS2\t002\tBob\r\n"
            "S5\t\t\r\n");

  // Sort rows sorts the file's rows by the column clicked (rows added since included);
  // without a title clicked, by the first column.
  dlg->ShowDialog();
  // The sort clicked before, by id and descending, still holds after OK and a new showing. S4 and
  // S5 have no id: they come last and keep their order.
  dlg->SortBtn->click();
  EXPECT_EQ(kept(), "S3 S2 S1 S4 S5 ");
  EXPECT_EQ(shown(), kept());
  EXPECT_TRUE(dlg->Modified());
  auto fresh = Loggers("S3\t003\tCid\r\nS1\t001\tAnn\r\nS2\t002\tBob\r\n");
  fresh->SortBtn->click();
  fresh->OKBtn->click();
  EXPECT_EQ(TempDir::Read("loggers.tsv"), "S1\t001\tAnn\r\nS2\t002\tBob\r\nS3\t003\tCid\r\n");
}

// An official types names without their marks: Find takes the base letters of both.
TEST_F(Competition, FindIgnoresAccentsAsWellAsCase) {
  // The "e" of the second name is written as \x65 because a hex escape takes every hex digit that
  // follows it: a plain "e" after \xB1 would become part of the escape.
  auto dlg = Loggers(
      "S1\t001\tAnn\r\nS2\t002\tN\xC3\xBA\xC3\xB1\x65z\r\nS3\t003\t\xC5\x81ucja "
      "\xC5\xBB\xC3\xB3\xC5\x82kiewska\r\nS4\t004\tKova\xC4\x8D\r\n");
  TEditGrid* grid = dlg->SerialNumGrid;
  // The letter at the start of the third name and in "kiewska" has no Unicode decomposition into l
  // and a mark, so stripping marks alone would not match "lucja zolk". "kovak" fails because the
  // last letter of "Kovač" has c as its base, not k.
  struct Case {
    const char* typed;  // UTF-8
    int row;            // found; -1: not found
  } cases[] = {
      {"nunez", 1}, {"N\xC3\xBA\xC3\xB1\x65z", 1}, {"lucja zolk", 2}, {"KOVAC", 3}, {"kovak", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from the first row, so the cursor cannot be on the right row merely because
    // the case before left it there.
    grid->MoveCursor(grid->model()->index(0, 0), true);
    // As typed (the test's keyboard has no key for every accented letter).
    dlg->FindEdit->setText(QString::fromUtf8(c.typed));
    // QLineEdit emits textEdited only for changes made by the user and not for setText(), so the
    // signal is raised by hand to start the search.
    emit dlg->FindEdit->textEdited(dlg->FindEdit->text());
    if (c.row < 0) {
      EXPECT_FALSE(dlg->FindEdit->styleSheet().isEmpty()) << "marked: not found";
    } else {
      EXPECT_EQ(CurrentCell(grid), QPoint(2, c.row));
    }
  }
}

TEST_F(Competition, CancelOnDiscardKeepsTheEntryAndAnUnchangedListAsksNothing) {
  auto dlg = Tasks("01\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TEditGrid* grid = dlg->TaskWindowsGrid;
  QLineEdit* editor = EditCell(grid, 0, 1);
  // Six of eight digits, so OK would be refused here. Cancel has to work even so.
  Retype(editor, "200408");  // being typed, not complete
  ASSERT_TRUE(dlg->Modified());
  messages.answers = {false};
  dlg->CancelBtn->click();
  EXPECT_TRUE(dlg->isVisible());
  // The same editor and the same half-typed text: asking the question must not close, complete or
  // reset the entry.
  ASSERT_EQ(grid->Delegate().Editor(), editor) << "the entry being typed is still open";
  EXPECT_EQ(editor->displayText().toStdString(), "2004/08/  ");

  messages.answers = {true};
  dlg->CancelBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  // The discard also drops the incomplete date, which no other way out of the cell would have let
  // go.
  EXPECT_EQ(dlg->List().rows[0][1], "2004/07/15");
  messages.questions.clear();
  dlg->ShowDialog();
  EditCell(grid, 0, 1);
  dlg->CancelBtn->click();
  EXPECT_TRUE(messages.questions.empty()) << "after a discard, an unchanged list asks nothing";
  EXPECT_FALSE(dlg->isVisible());

  // Changed and changed back: nothing to discard.
  dlg->ShowDialog();
  editor = EditCell(grid, 0, 0);
  // Several changes are made but the text ends as "01" again, so Cancel must close without a
  // question.
  Retype(editor, "02");
  Retype(editor, "01");
  dlg->CancelBtn->click();
  EXPECT_TRUE(messages.questions.empty());
}

TEST_F(Competition, ListsWrittenElsewhereSurviveOkWithEveryRow) {
  // file is what stands on disk, saved what OK must write apart from the edited name. Line ends
  // come out as CR LF whatever they were, and a fourth column, which the grid does not show, is
  // kept.
  struct Case {
    const char* legend;
    std::string file, saved;
    const char* serial;  // of the second row, found by the lookup
  } cases[] = {
      {"CR alone ends each line", "S1\t001\tAnn\rS2\t002\tBob\rS3\t003\tCid\r",
       "S1\t001\tAnn\r\nS2\t002\tBob\r\nS3\t003\tCid\r\n", "S2"},
      {"a fourth column of notes", "S1\t001\tAnn\tpaid\r\nS2\t002\tBob\tlate, call\r\n",
       "S1\t001\tAnn\tpaid\r\nS2\t002\tBob\tlate, call\r\n", "S2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    auto dlg = Loggers(c.file);
    // Finds the second row by its serial number, which works only if the first line was ended
    // where it should be.
    EXPECT_EQ(dlg->List().FindCompetitorId(c.serial), "002");
    Retype(EditCell(dlg->SerialNumGrid, 0, 2), "Ann Smith");
    QTest::keyClick(dlg->SerialNumGrid->Delegate().Editor(), Qt::Key_Tab);
    dlg->OKBtn->click();
    std::string expected = c.saved;
    expected.replace(expected.find("Ann"), 3, "Ann Smith");
    EXPECT_EQ(TempDir::Read("loggers.tsv"), expected);
  }
}

}  // namespace

namespace {

// ---- Only what is typed changes a cell ------------------------------------------------------

class Typing : public Dialogs {
 protected:
  // The dialog of `file` under test, as its base, with its grid.
  struct Open {
    std::unique_ptr<TListEditorDlg> dlg;
    // Belongs to dlg and is valid only as long as it is. The tests unpack both together, so the
    // two end in the same scope.
    TEditGrid* grid;
  };
  // Opened as the official opens it: the active window, whose shortcuts (F3) work.
  Open Editor(bool tasks, const std::string& file) {
    Open open;
    if (tasks) {
      auto dlg = Tasks(file);
      // The grid is a member of the derived dialog and cannot be reached through the base pointer,
      // so it is fetched before the move.
      open.grid = dlg->TaskWindowsGrid;
      open.dlg = std::move(dlg);
    } else {
      auto dlg = Loggers(file);
      open.grid = dlg->SerialNumGrid;
      open.dlg = std::move(dlg);
    }
    open.dlg->activateWindow();
    // EXPECT and not ASSERT, because the ASSERT macros of GoogleTest return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowActive(open.dlg.get()));
    return open;
  }
  static const char* ListFile(bool tasks) { return tasks ? "tasks.tsv" : "loggers.tsv"; }
  // Keys to whatever holds the dialog's focus, as the keyboard gives them.
  static void Keys(QWidget* dlg, const QString& keys) {
    // The focus is looked up again for each key, since a key may move it. If typing in the search
    // box opened a cell, the next key would land there and the tests would notice.
    for (QChar key : keys) QTest::keyClicks(dlg->focusWidget(), QString(key));
  }
};

// The literal is broken after \x98 because "d" and "e" are hex digits and would be taken into the
// escape. "Zeno" occurs in rows 1 and 3, counted from 0.
const std::string kLoggers =
    "S1\t001\tS\xC3\xB8ren \xC3\x98"
    "deg\xC3\xA5rd\r\n"
    "S2\t002\tZeno Berg\r\n"
    "S3\t003\tAnn\r\nS4\t004\tZeno Kraus\r\n";
// Rows 1 and 3 share the date 2004/07/15. Like the logger list it has four rows, so tests can use
// row 3 as the last one in both.
const std::string kTasks =
    "01\t2004/07/14\t10:00:00\t11:00:00\r\n02\t2004/07/15\t10:00:00\t11:00:00\r\n"
    "03\t2004/07/16\t10:00:00\t11:00:00\r\n04\t2004/07/15\t12:00:00\t13:00:00\r\n";

TEST_F(Typing, FindMovesTheCursorAsTypedAndNeverEditsACell) {
  struct Case {
    bool tasks;
    std::string file;
    const char* typed;  // key by key
    int first, next;    // the rows found as typed, and after Enter
  } cases[] = {
      {false, kLoggers, "Zeno", 1, 3},
      {true, kTasks, "07/15", 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ListFile(c.tasks));
    auto [dlg, grid] = Editor(c.tasks, c.file);
    EditCell(grid, 0, 0);
    // Taking the focus away closes the cell opened just before. The loop then checks that no match
    // opens one again while the search text is being typed.
    dlg->FindEdit->setFocus();
    for (const char* key = c.typed; *key; ++key) {
      Keys(dlg.get(), QString(QChar(*key)));
      EXPECT_EQ(dlg->focusWidget(), dlg->FindEdit) << "after " << *key;
      EXPECT_EQ(grid->Delegate().Editor(), nullptr) << "no cell open after " << *key;
    }
    EXPECT_EQ(dlg->FindEdit->text(), c.typed);
    EXPECT_EQ(grid->currentIndex().row(), c.first);
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().row(), c.next) << "Enter: the next match";
    EXPECT_TRUE(dlg->isVisible()) << "Enter in Find is not OK";
    // The last match is in row 3, so the next search wraps past the end and comes back to row 1.
    QTest::keyClick(dlg->focusWidget(), Qt::Key_F3);
    EXPECT_EQ(grid->currentIndex().row(), c.first) << "F3: the next match, from the top again";
    EXPECT_EQ(dlg->focusWidget(), dlg->FindEdit);
    Keys(dlg.get(), "x");  // no match: the cursor stays, nothing is edited
    EXPECT_EQ(grid->currentIndex().row(), c.first);
    EXPECT_FALSE(dlg->FindEdit->styleSheet().isEmpty()) << "marked: not found";

    QTest::keyClick(dlg->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible()) << "Esc in Find goes back to the table, it is not Cancel";
    QLineEdit* editor = grid->Delegate().Editor();
    ASSERT_NE(editor, nullptr) << "back in the table, at the cell found";
    EXPECT_EQ(dlg->focusWidget(), editor);
    EXPECT_EQ(grid->currentIndex().row(), c.first);
    // With a selection, the next key typed would replace the whole cell.
    EXPECT_FALSE(editor->hasSelectedText());
    dlg->OKBtn->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(TempDir::Read(ListFile(c.tasks)), c.file) << "byte for byte";
  }
}

TEST_F(Typing, TabStaysInTheTableAndNeverWrapsToTheFirstRow) {
  struct Case {
    bool tasks;
    std::string file;
    int columns;
  } cases[] = {{false, kLoggers, 3}, {true, kTasks, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ListFile(c.tasks));
    auto [dlg, grid] = Editor(c.tasks, c.file);
    // Along the row, then to the first cell of the next row.
    EditCell(grid, 2, c.columns - 2);
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(CurrentCell(grid), QPoint(c.columns - 1, 2));
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(CurrentCell(grid), QPoint(0, 3));
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(CurrentCell(grid), QPoint(c.columns - 1, 2)) << "Shift+Tab: back along the rows";

    // From the last cell the focus goes on to the buttons; what is typed next edits nothing.
    EditCell(grid, 3, c.columns - 1);
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(dlg->focusWidget(), dlg->OKBtn);
    EXPECT_EQ(CurrentCell(grid), QPoint(c.columns - 1, 3));
    // The digits go to the OK button, which ignores them. If the focus had gone back to the first
    // row they would end up in a cell, and the file compared at the end would differ.
    Keys(dlg.get(), "25");
    // From the first cell Shift+Tab goes back to the search box.
    EditCell(grid, 0, 0);
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(dlg->focusWidget(), dlg->FindEdit);
    EXPECT_EQ(CurrentCell(grid), QPoint(0, 0));
    dlg->FindEdit->clear();
    dlg->OKBtn->click();
    EXPECT_EQ(TempDir::Read(ListFile(c.tasks)), c.file) << "row 1 as it was";
  }
}

TEST_F(Typing, ArrivingAtACellSelectsNothingAndTypingAddsToItsText) {
  auto dlg = Loggers("S1\t001\tAnn\r\n");
  TEditGrid* grid = dlg->SerialNumGrid;
  // The columns run from right to left so that the loop ends in column 0, where the Escape step
  // goes on with the text "S1X".
  struct Case {
    int column;
    const char* typed;
    const char* cell;
  } cases[] = {
      {2, " Berg", "Ann Berg"},
      {1, "5", "001"},  // a full mask takes no more: Backspace first
      {0, "X", "S1X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    QLineEdit* editor = EditCell(grid, 0, c.column);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->hasSelectedText());
    Keys(dlg.get(), c.typed);
    EXPECT_EQ(dlg->List().rows[0][c.column], c.cell);
  }
  // A key typed on a cell whose editor was closed (Esc) goes in after the text too.
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Escape);
  ASSERT_EQ(grid->Delegate().Editor(), nullptr);
  QTest::keyClicks(grid, "Y");
  EXPECT_EQ(dlg->List().rows[0][0], "S1Y");

  // Down in the last row opens the new row in its serial number column, wherever it was.
  EditCell(grid, 0, 2);
  QTest::keyClick(dlg->focusWidget(), Qt::Key_Down);
  Keys(dlg.get(), "S9");
  EXPECT_EQ(dlg->List().rows.back(), (TLoggerList::Row{"S9", "", ""}));
}

TEST_F(Typing, RowsWithoutAKeyOrAnIdOfThreeDigitsAreWrittenByOkWithTheRowsNamed) {
  // Repeated keys are named first, then the single rows in order. Row 2 of the logger list is
  // blank throughout and is not named, while row 4 is, because it holds a name.
  struct Case {
    bool tasks;
    std::string file;
    std::string warning;
  } cases[] = {
      {false, "S1\t001\tAnn\r\n\t\t\r\nAnna Berg\t\t\r\n\t\tCid\r\nS4\t12\tDan\r\nS1\t\tEve\r\n",
       "Serial number S1 is in rows 1 and 6: row 1 is the one used.\n"
       "Row 3: the serial number \"Anna Berg\" holds a blank or a tab; no competitor id.\n"
       "Row 4: no serial number; no competitor id.\n"
       "Row 5: the competitor id \"12\" is not three digits.\n"
       "Row 6: no competitor id.\n"
       "loggers.tsv was written with these rows as they stand."},
      {true, "01\t2004/07/15\t10:00:00\t11:00:00\r\n\t2004/07/16\t10:00:00\t11:00:00\r\n",
       "Row 2: no task number, so no task chooses it.\ntasks.tsv was written with these rows as "
       "they stand."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ListFile(c.tasks));
    messages.warnings.clear();
    auto [dlg, grid] = Editor(c.tasks, c.file);
    // One row read so from disk blocks no other edit: a new row is added and written.
    EditCell(grid, static_cast<int>(grid->model()->rowCount()) - 1, 0);
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Down);
    Keys(dlg.get(), c.tasks ? "09" : "S9");
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
    dlg->OKBtn->click();
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_FALSE(dlg->isVisible()) << "written and closed";
    // The rows with faults are written back unchanged, followed by the new one. A task with a
    // number and no date is accepted without a warning.
    EXPECT_EQ(TempDir::Read(ListFile(c.tasks)), c.file + (c.tasks ? "09\t\t\t\r\n" : "S9\t\t\r\n"));
    std::string warning = c.warning;
    // The added logger has no id, so its line belongs after row 6 and before the closing sentence.
    // That sentence is found by the file name, which occurs nowhere earlier in the text.
    if (!c.tasks) warning.insert(warning.find("loggers.tsv"), "Row 7: no competitor id.\n");
    EXPECT_EQ(messages.warnings, std::vector<std::string>{warning});
  }
}

// Replaces a list as another desk's save does: a new file renamed over the old one.
void ReplaceOnDisk(const char* name, const std::string& bytes) {
  // The new bytes are complete under another name, such as ".tasks.tsv.other", before they take
  // the real one, so the dialog cannot read half a list. The old file is replaced and not
  // rewritten, which a watch on it has to cope with.
  TempDir::Write(std::string(".") + name + ".other", bytes);
  fs::rename(std::string(".") + name + ".other", name);
}

TEST_F(Typing, AListReplacedOnDiskIsReadAgainWhenShownAndWhileOpenWithoutEdits) {
  auto dlg = Loggers("S1\t001\tAnn\r\n");
  dlg->OKBtn->click();
  ReplaceOnDisk("loggers.tsv", "S1\t001\tAnn\r\nS2\t002\tBob\r\n");
  // No events are processed between the replacement and this call, so the showing itself has to
  // notice the new file.
  dlg->ShowDialog();
  EXPECT_EQ(dlg->List().rows.size(), 2u) << "shown again: read again";
  Retype(EditCell(dlg->SerialNumGrid, 0, 2), "Ann Smith");
  QTest::keyClick(dlg->SerialNumGrid->Delegate().Editor(), Qt::Key_Return);
  dlg->OKBtn->click();
  // The list was read again before the edit began, so the file on disk is the one the edit is
  // based on and OK has nothing to ask.
  EXPECT_TRUE(messages.changedQuestions.empty());
  EXPECT_EQ(TempDir::Read("loggers.tsv"), "S1\t001\tAnn Smith\r\nS2\t002\tBob\r\n")
      << "the other desk's row kept";

  // Open, with nothing edited: the table follows the file, the focus stays where it is.
  auto tasks = Tasks("01\t2004/07/15\t10:00:00\t11:00:00\r\n");
  tasks->FindEdit->setFocus();
  ASSERT_FALSE(tasks->FileNote->isVisible());
  ReplaceOnDisk("tasks.tsv", "01\t2004/07/15\t10:00:00\t11:00:00\r\n02\t\t\t\r\n");
  // The change is noticed through the event loop, which qWaitFor keeps running until the second
  // row is there or its time is up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tasks->List().rows.size() == 2; }));
  EXPECT_EQ(taskLists.back(), (std::vector<std::string>{"01", "02"})) << "the main window follows";
  EXPECT_TRUE(tasks->FileNote->isVisible());
  EXPECT_TRUE(tasks->FileNote->text().contains("has been read again"));
  EXPECT_EQ(tasks->focusWidget(), tasks->FindEdit);
  // A reload must not open a cell, or the next key meant for the search box would edit the table.
  EXPECT_EQ(tasks->TaskWindowsGrid->Delegate().Editor(), nullptr);
}

TEST_F(Typing, AHiddenEditorFollowsItsFileUnlessItKeepsUnsavedEdits) {
  auto dlg = Loggers("S1\t001\tAnn\r\n");
  dlg->CancelBtn->click();
  ASSERT_FALSE(dlg->isVisible());
  ReplaceOnDisk("loggers.tsv", "S1\t001\tAnn\r\nS2\t002\tBob\r\n");
  // The dialog stays hidden here, so the list has to follow the file without being shown: lookups
  // use it all the time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->List().FindCompetitorId("S2").has_value(); }))
      << "the identification sees the other desk's logger";

  // Edits left by the close box stay, and are what the lookups see.
  dlg->ShowDialog();
  Retype(EditCell(dlg->SerialNumGrid, 0, 2), "Ann Smith");
  dlg->close();
  ReplaceOnDisk("loggers.tsv", "S1\t001\tAnn\r\nS3\t003\tCid\r\n");
  // Runs the check at once. Waiting would prove little here, because the expected result is that
  // nothing changes.
  dlg->CheckFile();
  EXPECT_EQ(dlg->List().FindCompetitorNames("S1"), "Ann Smith");
  EXPECT_FALSE(dlg->List().FindCompetitorId("S3"));
  dlg->ShowDialog();
  EXPECT_TRUE(dlg->FileNote->isVisible()) << "shown again: the note says the file changed";
  EXPECT_EQ(dlg->List().rows[0][2], "Ann Smith");
}

TEST_F(Typing, OkUnderAFileChangedOnDiskOffersReloadOrMergeAndNeverOverwrites) {
  const std::string mine = "S1\t001\tAnn\r\nS2\t002\tBob\r\n";
  const std::string theirs = "S1\t001\tAnn\r\nS2\t002\tBob\r\nS3\t003\tCid\r\n";
  using Answer = IDialogMessages::TChangedFile;
  auto dlg = Loggers(mine);
  TEditGrid* grid = dlg->SerialNumGrid;
  // This desk changes the name in row S2 and below adds S9, while the other desk adds S3. The
  // merge later has to bring all three together.
  Retype(EditCell(grid, 1, 2), "Bob Berg");
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Down);  // a row of this desk's own
  Keys(dlg.get(), "S9");
  QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
  Keys(dlg.get(), "009");
  QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
  ReplaceOnDisk("loggers.tsv", theirs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->FileNote->isVisible(); }));
  EXPECT_TRUE(dlg->FileNote->text().contains("OK will ask")) << dlg->FileNote->text().toStdString();
  EXPECT_EQ(dlg->List().rows[1][2], "Bob Berg") << "edits pending: not read again";

  messages.changedAnswers = {Answer::kKeepEditing};
  dlg->OKBtn->click();
  ASSERT_EQ(messages.changedQuestions.size(), 1u);
  // rfind with position 0 tries the start of the string only, so this tests that the question
  // begins with the file name.
  EXPECT_EQ(messages.changedQuestions[0].rfind("loggers.tsv was changed on disk", 0), 0u);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(TempDir::Read("loggers.tsv"), theirs) << "kept editing: nothing written";

  // Compared with the list both desks began from, S2 was changed here only and S3 added there
  // only, so no row is in dispute. The other desk's new row comes before this desk's own.
  messages.changedAnswers = {Answer::kMerge};
  dlg->OKBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(TempDir::Read("loggers.tsv"),
            "S1\t001\tAnn\r\nS2\t002\tBob Berg\r\nS3\t003\tCid\r\nS9\t009\t\r\n")
      << "both desks' rows";

  // Reload: the file as it is now; the edits are dropped, nothing is written.
  dlg->ShowDialog();
  Retype(EditCell(grid, 0, 2), "Ann Smith");
  QTest::keyClick(grid->Delegate().Editor(), Qt::Key_Return);
  // Puts back the list without S9 and with the plain "Bob", so the merged file just written is
  // itself replaced while a new edit is open.
  ReplaceOnDisk("loggers.tsv", theirs);
  messages.changedAnswers = {Answer::kReload};
  dlg->OKBtn->click();
  EXPECT_TRUE(dlg->isVisible()) << "the file read again is shown";
  EXPECT_EQ(dlg->List().rows[0][2], "Ann");
  EXPECT_EQ(TempDir::Read("loggers.tsv"), theirs);
  // The reload left no edits and the file is the one just read. A further question would get the
  // fallback answer and keep the dialog open, so its closing shows that none was asked.
  dlg->OKBtn->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(TempDir::Read("loggers.tsv"), theirs);
}

}  // namespace
