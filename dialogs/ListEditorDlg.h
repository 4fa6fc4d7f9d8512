// TListEditorDlg: what the two list editors do alike, written once: showing modeless or
// raising the open dialog, the modified flag cleared on showing and set by the edit tracker,
// OK (save, then close), Cancel (close, or "Discard changes?" and reload), the close box that
// hides without asking, Esc as Cancel, and Help. Beside those, what a whole competition's list
// needs: rows inserted and deleted (buttons, Ctrl++ / Insert and Ctrl+-), sorting by a column
// (a click on its title), a search box, keys given twice marked and refused by OK, and a
// window that opens beside the other editor, sized to the screen, where it was last left.
// Each editor gives its grid, its load and save, its keys' message and its layout's texts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "dialogs/EditGrid.h"
#include "dialogs/okcancl1.h"
#include "lists/ListEdit.h"

class QLineEdit;
class QPushButton;

class TListEditorDlg : public TOKBottomDlg {
  Q_OBJECT
 public:
  // Where an editor opens the first time: the task windows on the left, the logger list on
  // the right of the screen.
  enum TSide { kLeft, kRight };

  // `messages` (kept, not owned) answers the boxes; null: the real message boxes.
  TListEditorDlg(QWidget* parent, IDialogMessages* messages, const char* help, TSide side);

  // Shows the dialog modeless, or brings it to the front when it is open.
  void ShowDialog();
  // Edits since showing (the tracker's rule), rows inserted, deleted or sorted, and the table
  // differs from what was last read or written: an unchanged list asks nothing.
  bool Modified() const;

  QPushButton* HelpBtn;
  QPushButton* InsertBtn;
  QPushButton* DeleteBtn;
  QLineEdit* FindEdit;

 protected:
  // The editor's grid, made by the derived dialog over its own rows; its edits are tracked
  // and the dialog is laid out around it.
  void AttachGrid(TEditGrid* grid);
  // The derived dialog's load (a confirmed Cancel) and save (OK).
  virtual void LoadList() = 0;
  virtual void SaveList() = 0;
  // The table as it was last read or written, and the keys given twice (rows from 0).
  virtual bool TableAsSaved() const = 0;
  virtual std::vector<std::vector<size_t>> DuplicateKeys() const = 0;
  virtual std::string DuplicatesText() const = 0;
  // Marks the rows that share a key, and the cells of AddMarks; the derived dialogs call it
  // after each load.
  void MarkDuplicates();
  // Further cells a derived editor marks, each with its tool tip: (row, column) from 0.
  virtual void AddMarks(std::map<std::pair<int, int>, QString>& /*marked*/) const {}

  IDialogMessages& Messages() { return *messages_; }
  // A report function for the lists: each message as an error box.
  auto ErrorBox() {
    return [this](const std::string& text) { messages_->Error(text); };
  }

  void showEvent(QShowEvent* event) override;    // FormShow
  void hideEvent(QHideEvent* event) override;    // the size and place are remembered
  void closeEvent(QCloseEvent* event) override;  // the close box hides, nothing else
  void reject() override;                        // Esc stands for Cancel
  bool eventFilter(QObject* object, QEvent* event) override;

  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  // The grid reports the text being edited (the SetEditText handler).
  void GridSetEditText(int column, int row, const std::string& text);

 private:
  void PlaceOnScreen();
  void Find(bool next);

  TEditGrid* grid_ = nullptr;
  const char* help_;
  TSide side_;
  bool placed_ = false;
  bool rowsChanged_ = false;
  std::unique_ptr<IDialogMessages> ownMessages_;
  IDialogMessages* messages_;
  TEditTracker tracker_;
};
