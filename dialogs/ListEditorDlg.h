// TListEditorDlg: what the two list editors do alike, written once: showing modeless or
// raising the open dialog, the modified flag cleared on showing and set by the edit tracker,
// OK (save, then close), Cancel (close, or "Discard changes?" and reload), the close box that
// hides without asking, Esc as Cancel, and Help. Beside those, what a whole competition's list
// needs: rows inserted and deleted (buttons, Ctrl++ / Insert and Ctrl+-), the view sorted by a
// column (a click on its title) and the rows sorted only when asked (Sort rows), a search box,
// keys given twice marked and named by OK, which writes them all the same, and a window that
// opens beside the other editor, sized to the screen, where it was last left.
// Each editor gives its grid, its load and save, its keys' message and its layout's texts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "dialogs/EditGrid.h"
#include "dialogs/okcancl1.h"
#include "lists/ListEdit.h"
#include "lists/TsvList.h"

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TListEditorDlg : public TOKBottomDlg {
  Q_OBJECT
 public:
  // Where an editor opens the first time: the task windows on the left, the logger list on
  // the right of the screen.
  enum TSide { kLeft, kRight };

  // `messages` (kept, not owned) answers the boxes; null: the real message boxes. `folder`:
  // the working folder, which holds the list's file (empty: the current directory).
  TListEditorDlg(QWidget* parent, IDialogMessages* messages, const char* help, TSide side,
                 std::filesystem::path folder);

  // Shows the dialog modeless, or brings it to the front when it is open.
  void ShowDialog();
  // Edits since showing (the tracker's rule), rows inserted, deleted or sorted, and the table
  // differs from what was last read or written: an unchanged list asks nothing.
  bool Modified() const;

  QPushButton* HelpBtn;
  QPushButton* InsertBtn;
  QPushButton* DeleteBtn;
  QPushButton* SortBtn;
  QLineEdit* FindEdit;
  // What became of the file on disk while the editor is open (read again, or changed under
  // unsaved edits); hidden while there is nothing to say.
  QLabel* FileNote;

  // Looks at the file at once (as a change on disk does): read again when the table holds no
  // unsaved edits (shown or hidden), a note when the open editor holds some.
  void CheckFile();

 protected:
  // The editor's grid, made by the derived dialog over its own rows; its edits are tracked
  // and the dialog is laid out around it.
  void AttachGrid(TEditGrid* grid);
  // The derived dialog's load (a confirmed Cancel) and save (OK; false when not written).
  virtual void LoadList() = 0;
  virtual bool SaveList() = 0;
  // The table as it was last read or written, and the keys given twice (rows from 0).
  virtual bool TableAsSaved() const = 0;
  virtual std::vector<std::vector<size_t>> DuplicateKeys() const = 0;
  // What OK warns of after writing the rows as they stand (keys given twice, and which row
  // is used), "" when nothing.
  virtual std::string WarningsText() const = 0;
  // Rows that cannot be written, named, and the first such cell (row, column from 0).
  virtual std::string RefusedRowsText() const = 0;
  virtual std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const = 0;
  // The list's file: its name, and where it is in the working folder.
  virtual const char* FileName() const = 0;
  std::filesystem::path ListFile() const { return folder_ / FileName(); }
  // Carries the table's edits into the file as it stands now: the table becomes the merge,
  // the file as now read becomes what the table was last read as. "" or why it cannot.
  virtual std::string MergeWithFile() = 0;
  // The derived dialogs tell what the file held when they last read or wrote it (absent:
  // it could not be read).
  void KnownFile(std::optional<std::string> bytes) { known_ = std::move(bytes); }
  // The file can be read and holds something else than this editor last read or wrote.
  bool FileChanged() const;
  // Marks the rows that share a key, and the cells of AddMarks; the derived dialogs call it
  // after each load.
  void MarkDuplicates();
  // Further cells a derived editor marks, each with its tool tip: (row, column) from 0.
  virtual void AddMarks(std::map<std::pair<int, int>, QString>& /*marked*/) const {}

  // The grid given to AttachGrid.
  TEditGrid& Grid() const { return *grid_; }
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
  // Rows the file cannot carry refused, with the rows named.
  bool RowsCanBeWritten();
  // Writes the list and hides the dialog; the warnings, if any, after the write.
  void SaveAndClose();
  void Note(const QString& text);
  void WatchFile();

  TEditGrid* grid_ = nullptr;
  const char* help_;
  TSide side_;
  bool placed_ = false;
  bool rowsChanged_ = false;
  std::unique_ptr<IDialogMessages> ownMessages_;
  IDialogMessages* messages_;
  TEditTracker tracker_;
  std::optional<std::string> known_;
  QFileSystemWatcher* watcher_;
  QTimer* recheck_;               // gathers the burst of notices a save by another program gives
  std::filesystem::path folder_;  // the working folder
};

// What each editor does alike over its own list type: the table is the list itself (so the
// lookups see unsaved edits) with the rows as last read or written beside it, read with
// `Load` and written with `Save` (the list's own members), and merged with the file as it
// stands now. An editor adds its grid over `rows_`, its texts, and what follows each read,
// write and merge (ListChanged).
template <class TList,
          void (TList::*Load)(const typename TList::Report&, const std::filesystem::path&),
          bool (TList::*Save)(const typename TList::Report&, const std::filesystem::path&) const>
class TListEditorOf : public TListEditorDlg {
 public:
  using TListEditorDlg::TListEditorDlg;
  const TList& List() const { return list_; }

 protected:
  // Reads the file into the table; an editor whose file may be missing says how to read it.
  virtual void ReadFile() { (list_.*Load)(ErrorBox(), ListFile()); }
  // After each read, write (written or not) and merge.
  virtual void ListChanged() {}

  void LoadFile() {
    Grid().Reload([this] { ReadFile(); });
    saved_ = list_.rows;
    KnownFile(list_.readBytes);
    MarkDuplicates();
    ListChanged();
  }
  bool SaveFile() {
    const bool written = (list_.*Save)(ErrorBox(), ListFile());
    if (written) {
      saved_ = list_.rows;
      KnownFile(list_.Bytes());
    }
    ListChanged();
    return written;
  }

  void LoadList() override { LoadFile(); }
  bool SaveList() override { return SaveFile(); }
  bool TableAsSaved() const override { return list_.rows == saved_; }
  std::vector<std::vector<size_t>> DuplicateKeys() const override { return list_.DuplicateKeys(); }
  std::string WarningsText() const override { return list_.WarningsText(); }
  std::string RefusedRowsText() const override { return list_.RefusedRowsText(); }
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const override {
    return list_.FirstRefusedCell();
  }
  const char* FileName() const override { return TList::kFileName; }
  std::string MergeWithFile() override {
    TList now;
    (now.*Load)(nullptr, ListFile());
    if (!now.readBytes) return TList::kCantRead;
    if (now.encoding != list_.encoding)
      return std::string(TList::kFileName) +
             " is now written in another character encoding; reload it and enter the edits "
             "again.";
    std::vector<typename TList::Row> merged =
        MergeRows(saved_, list_.rows, now.rows, &TList::IsBlank);
    Grid().Reload([&] {
      list_.rows = std::move(merged);
      list_.byteOrderMark = now.byteOrderMark;
    });
    saved_ = now.rows;
    KnownFile(now.readBytes);
    MarkDuplicates();
    ListChanged();
    return {};
  }

  TList list_;
  std::vector<typename TList::Row> saved_;  // the table as last read or written
  TRowsOf<TList> rows_{list_};
};
