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

class TTaskWindowsDlg : public TListEditorDlg {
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

  void LoadTasks();
  void SaveTasks();

  TEditGrid* TaskWindowsGrid;

 protected:
  void LoadList() override { LoadTasks(); }
  void SaveList() override { SaveTasks(); }
  bool TableAsSaved() const override { return list_.rows == saved_; }
  std::vector<std::vector<size_t>> DuplicateKeys() const override { return list_.DuplicateKeys(); }
  std::string DuplicatesText() const override { return list_.DuplicatesText(); }
  std::string RefusedRowsText() const override { return list_.RefusedRowsText(); }
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const override {
    return list_.FirstRefusedCell();
  }
  const char* FileName() const override { return TTaskList::kFileName; }
  std::string MergeWithFile() override;

 private:
  TTaskList list_;
  std::vector<TTaskList::Row> saved_;  // the table as last read or written
  TRowsOf<TTaskList> rows_{list_};
  UpdateTaskListFn updateTaskList_;
};
