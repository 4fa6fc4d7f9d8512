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

class TTaskWindowsDlg : public TListEditorDlg {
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

  const TTaskList& List() const { return list_; }

  void LoadTasks();
  bool SaveTasks();

  TEditGrid* TaskWindowsGrid;
  // Below the grid: the window of the cursor's row as moments, its dates worked out (30:00:00
  // is 06:00 the next day), while it is being typed.
  QLabel* WindowLabel;

 protected:
  void LoadList() override { LoadTasks(); }
  bool SaveList() override { return SaveTasks(); }
  bool TableAsSaved() const override { return list_.rows == saved_; }
  std::vector<std::vector<size_t>> DuplicateKeys() const override { return list_.DuplicateKeys(); }
  std::string WarningsText() const override { return list_.WarningsText(); }
  std::string RefusedRowsText() const override { return list_.RefusedRowsText(); }
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const override {
    return list_.FirstRefusedCell();
  }
  const char* FileName() const override { return TTaskList::kFileName; }
  std::string MergeWithFile() override;
  // A finish before its start is marked: that window is empty.
  void AddMarks(std::map<std::pair<int, int>, QString>& marked) const override;

 private:
  TTaskList list_;
  std::vector<TTaskList::Row> saved_;  // the table as last read or written
  TRowsOf<TTaskList> rows_{list_};
  UpdateTaskListFn updateTaskList_;

  void ShowWindow();
};
