// TSerialNumbersDlg: the editor of the logger list (loggers.tsv). Its table is the logger list
// itself, so the lookups see unsaved edits. Shown modeless; hidden, never destroyed, until
// the program ends.
#pragma once

#include "dialogs/EditGrid.h"
#include "dialogs/ListEditorDlg.h"
#include "lists/LoggerList.h"

class TSerialNumbersDlg
    : public TListEditorOf<TLoggerList, &TLoggerList::LoadLoggers, &TLoggerList::SaveLoggers> {
  Q_OBJECT
 public:
  // Loads loggers.tsv from the working folder `folder` (empty: the current directory) at once
  // (an error box when it cannot). `messages` (kept, not owned) answers the boxes; null: the
  // real message boxes.
  explicit TSerialNumbersDlg(QWidget* parent, IDialogMessages* messages = nullptr,
                             std::filesystem::path folder = {});
  ~TSerialNumbersDlg() override;

  void LoadLoggers() { LoadFile(); }
  bool SaveLoggers() { return SaveFile(); }
  // A logger named before a save: added to loggers.tsv as the file stands and to the table;
  // false (with the error box) when the file cannot be written, the table then unchanged.
  bool AddLogger(const TLoggerList::Row& row);

  TEditGrid* SerialNumGrid;
};
