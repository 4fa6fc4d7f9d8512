// TTaskWindowsDlg: the editor of the task windows (tasks.tsv). Its table is the task list
// itself, so the lookups see unsaved edits. Shown modeless; hidden, never destroyed, until
// the program ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/EditGrid.h"
#include "dialogs/ListEditorDlg.h"
#include "lists/TaskList.h"

class QLabel;

class TTaskWindowsDlg
    : public TListEditorOf<TTaskList, &TTaskList::LoadTasks, &TTaskList::SaveTasks> {
  Q_OBJECT
 public:
  using UpdateTaskListFn = std::function<void(const std::vector<std::string>&)>;

  // Loads tasks.tsv from the working folder `folder` (empty: the current directory) at once
  // (an error box when it cannot) and hands the task numbers to `updateTaskList`, as after
  // every load and save. `messages` (kept, not owned) answers the boxes; null: the real
  // message boxes.
  TTaskWindowsDlg(QWidget* parent, UpdateTaskListFn updateTaskList,
                  IDialogMessages* messages = nullptr, std::filesystem::path folder = {});
  ~TTaskWindowsDlg() override;

  void LoadTasks() { LoadFile(); }
  bool SaveTasks() { return SaveFile(); }

  TEditGrid* TaskWindowsGrid;
  // Below the grid: the window of the cursor's row as moments, its dates worked out (30:00:00
  // is 06:00 the next day), while it is being typed.
  QLabel* WindowLabel;

 protected:
  // The task numbers handed on.
  void ListChanged() override;
  // A finish before its start is marked: that window is empty.
  void AddMarks(std::map<std::pair<int, int>, QString>& marked) const override;

 private:
  UpdateTaskListFn updateTaskList_;

  void ShowWindow();
};
