// TSerialNumbersDlg: the editor of the logger list (loggers.tsv). Its table is the logger list
// itself, so the lookups see unsaved edits. Shown modeless; hidden, never destroyed, until
// the program ends.
#pragma once

#include <memory>
#include <string>

#include "dialogs/DialogMessages.h"
#include "dialogs/EditGrid.h"
#include "lists/ListEdit.h"
#include "lists/LoggerList.h"
#include "dialogs/okcancl1.h"

class TSerialNumbersDlg : public TOKBottomDlg {
  Q_OBJECT
 public:
  // Loads loggers.tsv from the current directory at once (an error box when it cannot).
  // `messages` (kept, not owned) answers the boxes; null: the real message boxes.
  explicit TSerialNumbersDlg(QWidget* parent, IDialogMessages* messages = nullptr);
  ~TSerialNumbersDlg() override;

  const TLoggerList& List() const { return list_; }
  // Shows the dialog modeless, or brings it to the front when it is open.
  void ShowDialog();
  bool Modified() const { return tracker_.Modified(); }

  void LoadLoggers();
  void SaveLoggers();

  TEditGrid* SerialNumGrid;
  QPushButton* HelpBtn;

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // the close box hides, nothing else
  void reject() override;                        // Esc stands for Cancel

 private:
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void SerialNumGridSetEditText(int column, int row, const std::string& text);

  TLoggerList list_;
  TRowsOf<TLoggerList::Row> rows_{list_.rows};
  std::unique_ptr<IDialogMessages> ownMessages_;
  IDialogMessages* messages_;
  TEditTracker tracker_;
};
