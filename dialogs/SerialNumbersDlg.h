// TSerialNumbersDlg: the editor of the logger list (loggers.tsv). Its table is the logger list
// itself, so the lookups see unsaved edits. Shown modeless; hidden, never destroyed, until
// the program ends.
#pragma once

#include <string>
#include <vector>

#include "dialogs/EditGrid.h"
#include "dialogs/ListEditorDlg.h"
#include "lists/LoggerList.h"

class TSerialNumbersDlg : public TListEditorDlg {
  Q_OBJECT
 public:
  // Loads loggers.tsv from the working folder `folder` (empty: the current directory) at once
  // (an error box when it cannot). `messages` (kept, not owned) answers the boxes; null: the
  // real message boxes.
  explicit TSerialNumbersDlg(QWidget* parent, IDialogMessages* messages = nullptr,
                             std::filesystem::path folder = {});
  ~TSerialNumbersDlg() override;

  const TLoggerList& List() const { return list_; }

  void LoadLoggers();
  bool SaveLoggers();
  // A logger named before a save: added to loggers.tsv as the file stands and to the table;
  // false (with the error box) when the file cannot be written, the table then unchanged.
  bool AddLogger(const TLoggerList::Row& row);

  TEditGrid* SerialNumGrid;

 protected:
  void LoadList() override { LoadLoggers(); }
  bool SaveList() override { return SaveLoggers(); }
  bool TableAsSaved() const override { return list_.rows == saved_; }
  std::vector<std::vector<size_t>> DuplicateKeys() const override { return list_.DuplicateKeys(); }
  std::string WarningsText() const override { return list_.WarningsText(); }
  std::string RefusedRowsText() const override { return list_.RefusedRowsText(); }
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const override {
    return list_.FirstRefusedCell();
  }
  const char* FileName() const override { return TLoggerList::kFileName; }
  std::string MergeWithFile() override;

 private:
  TLoggerList list_;
  std::vector<TLoggerList::Row> saved_;  // the table as last read or written
  TRowsOf<TLoggerList> rows_{list_};
};
