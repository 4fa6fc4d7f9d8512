/*
 * Sets up the task window table on top of the shared list editor and adds what is particular to
 * tasks: it passes the task numbers to a callback, marks cells whose values carry over or
 * contradict each other, and shows the cursor row's window in a label. Marks and label are both
 * worked out from the cells in list_, using the helpers of TaskWindowTimes. Edits, resets, sorting
 * and cursor moves all lead to ShowWindow, which builds the label afresh each time. The
 * constructor loads the file last, once the grid, label and connections are in place.
 */
#include "dialogs/TaskWindowsDlg.h"

#include <QBoxLayout>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include "lists/TaskWindowTimes.h"

namespace {

// The carrying rules and examples told here are worked out by the TaskWindowTimes helpers, so a
// change there needs the same change in this text.
const char* kHelp =
    "One row per task: the task number (two digits), its date (yyyy/mm/dd) and the start and "
    "finish of its window (hh:mm:ss, UTC).\n\n"
    "Down in the last row adds a row; Up in an empty last row removes it. Insert row (Ctrl++) "
    "adds a blank row above the cursor, Delete row (Ctrl+-) removes the cursor's row. A click "
    "on a column title shows the rows sorted by it, and again the other way round; the file "
    "keeps the order of its rows. Sort rows sorts the rows themselves by the column last "
    "clicked (the first column when none was), and OK writes them so. Find moves the cursor to the "
    "next row holding the text as you type, letter case and accents aside (Nunez finds the "
    "name written with its accents) (Enter or F3: the next one, Esc: back to the table); it "
    "changes no "
    "cell. Tab moves along the row and on to the next row; from the last cell it goes on to "
    "the buttons. A new row is entered from its first column. Arriving at a cell selects "
    "nothing: what you type is added where the cursor is.\n\n"
    "A date or time out of its usual range carries over as on a calendar: 09:75:00 is "
    "10:15:00, 2024/02/31 is 2024/03/02, month 13 is January of the next year. Hours of 24 and "
    "more are on the following days, for a window across UTC midnight: 24:00:00 is midnight at "
    "the end of the date, 30:00:00 is 06:00 the next day. Below the list the window of the "
    "cursor's row is shown with its dates, and what a carried value stands for is marked in "
    "amber. A finish before its start is not corrected: that window takes the segments that "
    "begin at or before the finish and end at or after the start. A task number given twice is "
    "marked; OK writes the list all the same and says which rows share a number (the first of "
    "them is the one the main window uses).\n\n"
    "OK writes the list to tasks.tsv in the working directory. Each time the editor is "
    "shown, and whenever the file is changed on disk while nothing is edited here, the list "
    "is read again; when the file was changed under your edits, OK asks whether to reload it "
    "(your edits are lost) or to merge your edits into it. Cancel offers to discard the "
    "changes and read the file again. The main window uses the list as it stands, saved or "
    "not.";

}  // namespace

TTaskWindowsDlg::TTaskWindowsDlg(QWidget* parent, UpdateTaskListFn updateTaskList,
                                 IDialogMessages* messages, std::filesystem::path folder)
    : TListEditorOf(parent, messages, kHelp, kLeft, std::move(folder)),
      updateTaskList_(std::move(updateTaskList)) {
  setWindowTitle("Task Windows");
  TaskWindowsGrid = new TEditGrid(rows_,
                                  {{"Task #", 48, "00", "a task number of two digits"},
                                   {"Date (yyyy/mm/dd)", 109, "0000/00/00", "a date yyyy/mm/dd"},
                                   {"Start (hh:mm:ss)", 89, "90:00:00", "a time hh:mm:ss"},
                                   {"Finish (hh:mm:ss)", 90, "90:00:00", "a time hh:mm:ss"}},
                                  this);
  TaskWindowsGrid->setObjectName("TaskWindowsGrid");

  setObjectName("TaskWindowsDlg");
  AttachGrid(TaskWindowsGrid);

  WindowLabel = new QLabel(this);
  WindowLabel->setObjectName("WindowLabel");
  WindowLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // ShowWindow composes HTML for the amber hint, so cell text must be escaped before it gets here.
  WindowLabel->setTextFormat(Qt::RichText);
  // Places the label directly below the grid's frame: with Bevel1 at index 0 it goes in at 1. With
  // a layout that is not a box layout the label is not inserted.
  if (auto* column = qobject_cast<QBoxLayout*>(layout()))
    column->insertWidget(column->indexOf(Bevel1) + 1, WindowLabel);
  // The window follows the cursor and every change of the table, the text being typed too.
  auto tracked = TaskWindowsGrid->Delegate().onEditText;
  // This replaces the grid's handler, so the earlier one is kept in `tracked` and run first.
  // ShowWindow reads the cells from list_, not from `text`, and therefore has to come after it.
  TaskWindowsGrid->Delegate().onEditText = [this, tracked](int column, int row,
                                                           const std::string& text) {
    if (tracked) tracked(column, row, text);
    MarkDuplicates();
    ShowWindow();
  };
  QAbstractItemModel* model = TaskWindowsGrid->model();
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { ShowWindow(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { ShowWindow(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { ShowWindow(); });
  // Sorting can change which list row a view row stands for, so the label is worked out again.
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { ShowWindow(); });
  // Bound to the selection model in use now. Calling setModel on the grid would give it a new one,
  // and the label would no longer follow the cursor.
  connect(TaskWindowsGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ShowWindow(); });

  // Comes last so that the load finds the label and the connections ready. Run from this
  // constructor, not the base's, it also lets the virtual ListChanged reach the override below.
  LoadTasks();
}

// The grid goes first: it reads the rows, which are gone before the window's own teardown.
TTaskWindowsDlg::~TTaskWindowsDlg() {
  // Deleting a child widget also removes it from its parent, so the window's own teardown does not
  // delete it again.
  delete TaskWindowsGrid;
}

void TTaskWindowsDlg::ListChanged() {
  // Calling an empty std::function throws, hence the test. Numbers are passed in table order,
  // repeated ones included.
  if (updateTaskList_) updateTaskList_(list_.TaskNumbers());
}

// Adds to the marks already in the map and does not replace them. The keys are pairs of list row
// and column, with the row counted in list_, not as sorted on screen.
void TTaskWindowsDlg::AddMarks(std::map<std::pair<int, int>, QString>& marked) const {
  const auto mark = [&](size_t row, int column, const std::string& why) {
    // Must come before the lookup: operator[] creates a missing entry, and a cell with nothing to
    // report would then count as marked.
    if (why.empty()) return;
    QString& tip = marked[{static_cast<int>(row), column}];
    // Reasons for one cell are joined by line breaks. With start 11:00:00 and finish 09:75:00, the
    // finish cell tells both that it stands for 10:15:00 and that it is before the start.
    tip += (tip.isEmpty() ? "" : "\n") + CellToQt(why, list_.encoding);
  };
  for (size_t row = 0; row < list_.rows.size(); ++row) {
    const TTaskList::Row& cells = list_.rows[row];
    mark(row, 1, CarriedDate(cells[1]));
    mark(row, 2, CarriedTime(cells[2]));
    mark(row, 3, CarriedTime(cells[3]));
    // Cells that do not make up a readable window give no value, and the order of start and finish
    // is then not judged.
    const auto window = ReadTaskWindow(cells[1], cells[2], cells[3]);
    // For a start of 12:00:00 and a finish of 11:00:00, a segment from 10:30 to 12:30 is taken,
    // but one from 11:15 to 12:30 is not.
    if (window && window->FinishBeforeStart())
      mark(row, 3,
           "The finish is before the start: the window takes the segments that begin at or "
           "before the finish and end at or after the start");
  }
}

void TTaskWindowsDlg::ShowWindow() {
  // The cursor's row is a view row, which differs from the list's row when the table is shown
  // sorted, so it is translated first.
  const int row = TaskWindowsGrid->ListRow(TaskWindowsGrid->currentIndex().row());
  std::string text, carried;
  // Without a valid row, as when there is no cursor, both texts stay empty and the label is
  // cleared.
  if (row >= 0 && static_cast<size_t>(row) < list_.rows.size()) {
    const TTaskList::Row& cells = list_.rows[static_cast<size_t>(row)];
    text = WindowText(cells[1], cells[2], cells[3]);
    // The task number is added only to a window that could be told; otherwise a bare "Task 05: "
    // would remain.
    if (!text.empty()) text = "Task " + cells[0] + ": " + text;
    carried = CarriedText(cells[1], cells[2], cells[3]);
  }
  // What a carried value stands for, as a hint in amber: the row is taken as it is.
  QString shown = CellToQt(text, list_.encoding).toHtmlEscaped();
  // Each text is escaped on its own and the markup added afterwards, so a "<" typed into a cell
  // appears as typed and cannot break the span.
  if (!carried.empty())
    shown += "<br><span style=\"background-color: #ffe4a0;\">" +
             CellToQt(carried, list_.encoding).toHtmlEscaped() + "</span>";
  // Set even when empty, so the window of the previous row does not linger.
  WindowLabel->setText(shown);
}
