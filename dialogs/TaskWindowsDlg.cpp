#include "dialogs/TaskWindowsDlg.h"

#include <QFrame>
#include <QPushButton>

namespace {

const char* kHelp =
    "One row per task: the task number (two digits), its date (yyyy/mm/dd) and the start and "
    "finish of its window (hh:mm:ss, UTC).\n\n"
    "Down in the last row adds a row; Up in an empty last row removes it. Tab moves from cell "
    "to cell.\n\n"
    "OK writes the list to tasks.tsv in the working directory. Cancel offers to discard the "
    "changes and read the file again. The main window uses the list as it stands, saved or "
    "not.";

}  // namespace

TTaskWindowsDlg::TTaskWindowsDlg(QWidget* parent, UpdateTaskListFn updateTaskList,
                                 IDialogMessages* messages)
    : TListEditorDlg(parent, messages, kHelp), updateTaskList_(std::move(updateTaskList)) {
  setWindowTitle("Task Windows");
  SetClientSize(386, 212);
  Bevel1->setGeometry(8, 8, 369, 161);
  TaskWindowsGrid = new TEditGrid(rows_,
                                  {{"Task #", 48, "00", "a task number of two digits"},
                                   {"Date (yyyy/mm/dd)", 109, "0000/00/00", "a date yyyy/mm/dd"},
                                   {"Start (hh:mm:ss)", 89, "90:00:00", "a time hh:mm:ss"},
                                   {"Finish (hh:mm:ss)", 90, "90:00:00", "a time hh:mm:ss"}},
                                  this);
  TaskWindowsGrid->setObjectName("TaskWindowsGrid");
  TaskWindowsGrid->setGeometry(8, 8, 369, 161);
  OKBtn->setGeometry(142, 180, 75, 25);
  CancelBtn->setGeometry(222, 180, 75, 25);
  HelpBtn->setGeometry(302, 180, 75, 25);

  AttachGrid(TaskWindowsGrid);
  TaskWindowsGrid->onRowKey = [this](TRowKey key, int row) {
    return RowKeyAction(list_, key, static_cast<size_t>(row));
  };

  LoadTasks();
}

// The grid goes first: it reads the rows, which are gone before the window's own teardown.
TTaskWindowsDlg::~TTaskWindowsDlg() {
  delete TaskWindowsGrid;
}

void TTaskWindowsDlg::LoadTasks() {
  TaskWindowsGrid->Reload([this] { list_.LoadTasks(ErrorBox()); });
  if (updateTaskList_) updateTaskList_(list_.TaskNumbers());
}

void TTaskWindowsDlg::SaveTasks() {
  list_.SaveTasks(ErrorBox());
  if (updateTaskList_) updateTaskList_(list_.TaskNumbers());
}
