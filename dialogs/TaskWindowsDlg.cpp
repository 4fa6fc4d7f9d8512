#include "dialogs/TaskWindowsDlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPushButton>
#include <QShowEvent>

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
    : TOKBottomDlg(parent), updateTaskList_(std::move(updateTaskList)), messages_(messages) {
  if (!messages_) {
    ownMessages_ = std::make_unique<TMessageBoxes>(this);
    messages_ = ownMessages_.get();
  }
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
  HelpBtn = new QPushButton("&Help", this);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->setGeometry(302, 180, 75, 25);

  TaskWindowsGrid->Delegate().onEditText = [this](int column, int row, const std::string& text) {
    TaskWindowsGridSetEditText(column, row, text);
  };
  TaskWindowsGrid->onRowKey = [this](TRowKey key, int row) {
    return RowKeyAction(list_, key, static_cast<size_t>(row));
  };
  connect(OKBtn, &QPushButton::clicked, this, &TTaskWindowsDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TTaskWindowsDlg::CancelBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TTaskWindowsDlg::HelpBtnClick);

  LoadTasks();
}

// The grid goes first: it reads the rows, which are gone before the window's own teardown.
TTaskWindowsDlg::~TTaskWindowsDlg() {
  delete TaskWindowsGrid;
}

void TTaskWindowsDlg::ShowDialog() {
  if (isVisible()) raise();
  show();
  activateWindow();
}

void TTaskWindowsDlg::LoadTasks() {
  TaskWindowsGrid->Reload(
      [this] { list_.LoadTasks([this](const std::string& text) { messages_->Error(text); }); });
  if (updateTaskList_) updateTaskList_(list_.TaskNumbers());
}

void TTaskWindowsDlg::SaveTasks() {
  list_.SaveTasks([this](const std::string& text) { messages_->Error(text); });
  if (updateTaskList_) updateTaskList_(list_.TaskNumbers());
}

void TTaskWindowsDlg::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) tracker_.ClearModified();
  TOKBottomDlg::showEvent(event);
}

void TTaskWindowsDlg::closeEvent(QCloseEvent* event) {
  event->accept();
}

void TTaskWindowsDlg::reject() {
  CancelBtnClick();
}

void TTaskWindowsDlg::OKBtnClick() {
  // An entry that does not fill its mask is not written; the operator completes it or
  // presses Esc in the cell first.
  if (!TaskWindowsGrid->FinishEdit()) return;
  SaveTasks();
  hide();
}

void TTaskWindowsDlg::CancelBtnClick() {
  TaskWindowsGrid->FinishOrRevertEdit();
  if (tracker_.Modified()) {
    if (!messages_->Confirm("Discard changes?")) return;
    LoadTasks();
  }
  hide();
}

void TTaskWindowsDlg::HelpBtnClick() {
  messages_->Inform(kHelp);
}

void TTaskWindowsDlg::TaskWindowsGridSetEditText(int column, int row, const std::string& text) {
  tracker_.Report(column, row, text);
}
