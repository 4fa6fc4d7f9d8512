// TTaskWindowsDlg: the editor of the task windows (tasks.tsv). Its table is the task list
// itself, so the lookups see unsaved edits. Shown modeless; hidden, never destroyed, until
// the program ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "dialogs/EditGrid.h"
#include "lists/ListEdit.h"
#include "lists/TaskList.h"
#include "dialogs/okcancl1.h"

class TTaskWindowsDlg : public TOKBottomDlg {
  Q_OBJECT
 public:
  using UpdateTaskListFn = std::function<void(const std::vector<std::string>&)>;

  // Loads tasks.tsv from the current directory at once (an error box when it cannot) and
  // hands the task numbers to `updateTaskList`, as after every load and save.
  // `messages` (kept, not owned) answers the boxes; null: the real message boxes.
  TTaskWindowsDlg(QWidget* parent, UpdateTaskListFn updateTaskList,
                  IDialogMessages* messages = nullptr);
  ~TTaskWindowsDlg() override;

  const TTaskList& List() const { return list_; }
  // Shows the dialog modeless, or brings it to the front when it is open.
  void ShowDialog();
  bool Modified() const { return tracker_.Modified(); }

  void LoadTasks();
  void SaveTasks();

  TEditGrid* TaskWindowsGrid;
  QPushButton* HelpBtn;

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // the close box hides, nothing else
  void reject() override;                        // Esc stands for Cancel

 private:
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void TaskWindowsGridSetEditText(int column, int row, const std::string& text);

  TTaskList list_;
  TRowsOf<TTaskList::Row> rows_{list_.rows};
  UpdateTaskListFn updateTaskList_;
  std::unique_ptr<IDialogMessages> ownMessages_;
  IDialogMessages* messages_;
  TEditTracker tracker_;
};
