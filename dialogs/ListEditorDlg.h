// TListEditorDlg: what the two list editors do alike, written once: showing modeless or
// raising the open dialog, the modified flag cleared on showing and set by the edit tracker,
// OK (save, then close), Cancel (close, or "Discard changes?" and reload), the close box that
// hides without asking, Esc as Cancel, and Help. Each editor gives its grid, its load and its
// save, and its own layout and texts.
#pragma once

#include <memory>
#include <string>

#include "dialogs/DialogMessages.h"
#include "dialogs/EditGrid.h"
#include "dialogs/okcancl1.h"
#include "lists/ListEdit.h"

class QPushButton;

class TListEditorDlg : public TOKBottomDlg {
  Q_OBJECT
 public:
  // `messages` (kept, not owned) answers the boxes; null: the real message boxes.
  TListEditorDlg(QWidget* parent, IDialogMessages* messages, const char* help);

  // Shows the dialog modeless, or brings it to the front when it is open.
  void ShowDialog();
  bool Modified() const { return tracker_.Modified(); }

  QPushButton* HelpBtn;

 protected:
  // The editor's grid, made by the derived dialog over its own rows; its edits are tracked.
  void AttachGrid(TEditGrid* grid);
  // The derived dialog's load (a confirmed Cancel) and save (OK).
  virtual void LoadList() = 0;
  virtual void SaveList() = 0;

  IDialogMessages& Messages() { return *messages_; }
  // A report function for the lists: each message as an error box.
  auto ErrorBox() {
    return [this](const std::string& text) { messages_->Error(text); };
  }

  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // the close box hides, nothing else
  void reject() override;                        // Esc stands for Cancel

  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  // The grid reports the text being edited (the SetEditText handler).
  void GridSetEditText(int column, int row, const std::string& text);

 private:
  TEditGrid* grid_ = nullptr;
  const char* help_;
  std::unique_ptr<IDialogMessages> ownMessages_;
  IDialogMessages* messages_;
  TEditTracker tracker_;
};
