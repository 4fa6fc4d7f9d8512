// TSerialNumbersDlg: the editor of the logger list (loggers.tsv). Its table is the logger list
// itself, so the lookups see unsaved edits. Shown modeless; hidden, never destroyed, until
// the program ends.
#pragma once

#include "dialogs/EditGrid.h"
#include "dialogs/ListEditorDlg.h"
#include "lists/LoggerList.h"

class TSerialNumbersDlg : public TListEditorDlg {
  Q_OBJECT
 public:
  // Loads loggers.tsv from the current directory at once (an error box when it cannot).
  // `messages` (kept, not owned) answers the boxes; null: the real message boxes.
  explicit TSerialNumbersDlg(QWidget* parent, IDialogMessages* messages = nullptr);
  ~TSerialNumbersDlg() override;

  const TLoggerList& List() const { return list_; }

  void LoadLoggers();
  void SaveLoggers();

  TEditGrid* SerialNumGrid;

 protected:
  void LoadList() override { LoadLoggers(); }
  void SaveList() override { SaveLoggers(); }

 private:
  TLoggerList list_;
  TRowsOf<TLoggerList::Row> rows_{list_.rows};
};
