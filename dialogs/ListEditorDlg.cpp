#include "dialogs/ListEditorDlg.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "adapters/QtText.h"
#include "lists/TsvFile.h"

TListEditorDlg::TListEditorDlg(QWidget* parent, IDialogMessages* messages, const char* help,
                               TSide side, std::filesystem::path folder)
    : TOKBottomDlg(parent),
      help_(help),
      side_(side),
      messages_(messages),
      folder_(std::move(folder)) {
  if (!messages_) {
    ownMessages_ = std::make_unique<TMessageBoxes>(this);
    messages_ = ownMessages_.get();
  }
  HelpBtn = new QPushButton("&Help", this);
  HelpBtn->setObjectName("HelpBtn");
  InsertBtn = new QPushButton("&Insert row", this);
  InsertBtn->setObjectName("InsertBtn");
  InsertBtn->setToolTip("A blank row above the cursor (Ctrl++ or Insert)");
  DeleteBtn = new QPushButton("&Delete row", this);
  DeleteBtn->setObjectName("DeleteBtn");
  DeleteBtn->setToolTip("Removes the cursor's row (Ctrl+-)");
  SortBtn = new QPushButton("&Sort rows", this);
  SortBtn->setObjectName("SortBtn");
  SortBtn->setToolTip(
      "Sorts the rows themselves by the column last clicked (the first column when none was): "
      "a click on a column title sorts the view only. OK then writes them in that order");
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName("FindEdit");
  FindEdit->setPlaceholderText(
      "Find (Ctrl+F): moves to the row holding the text; Enter or F3 the next, Esc back");
  FindEdit->setClearButtonEnabled(true);
  FileNote = new QLabel(this);
  FileNote->setObjectName("FileNote");
  FileNote->setWordWrap(true);
  FileNote->hide();
  connect(OKBtn, &QPushButton::clicked, this, &TListEditorDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TListEditorDlg::CancelBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TListEditorDlg::HelpBtnClick);
  connect(FindEdit, &QLineEdit::textEdited, this, [this] { Find(false); });
  // Enter in the search box finds the next row (it does not press OK); Esc goes back to the
  // table (it does not close the dialog).
  FindEdit->installEventFilter(this);
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
    FindEdit->setFocus();
    FindEdit->selectAll();
  });
  connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
          [this] { Find(true); });

  // Another desk sharing the folder, or a text editor, may replace the file at any time; a
  // replaced file is a new one, so the folder is watched as well as the file.
  watcher_ = new QFileSystemWatcher(this);
  recheck_ = new QTimer(this);
  recheck_->setSingleShot(true);
  recheck_->setInterval(100);
  connect(recheck_, &QTimer::timeout, this, &TListEditorDlg::CheckFile);
  connect(watcher_, &QFileSystemWatcher::fileChanged, recheck_, qOverload<>(&QTimer::start));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, recheck_, qOverload<>(&QTimer::start));
}

void TListEditorDlg::WatchFile() {
  const QString folder = QDir(FileText(folder_)).absolutePath();
  if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
  const QString file = QDir(folder).absoluteFilePath(QString::fromLatin1(FileName()));
  if (!watcher_->files().contains(file) && QFile::exists(file)) watcher_->addPath(file);
}

bool TListEditorDlg::FileChanged() const {
  std::string bytes;
  if (!tsv::ReadFile(ListFile(), bytes)) return false;  // gone: the table is all there is
  return !known_ || bytes != *known_;
}

void TListEditorDlg::Note(const QString& text) {
  FileNote->setText(text);
  FileNote->setVisible(!text.isEmpty());
}

void TListEditorDlg::CheckFile() {
  WatchFile();
  if (!grid_ || !FileChanged()) return;
  // Hidden, the table still answers the lookups (an identification, the task's window): it
  // follows the file too, unless it holds edits left unsaved, which the next OK asks about.
  if (!isVisible()) {
    if (TableAsSaved()) LoadList();
    return;
  }
  const QString file = QString::fromLatin1(FileName());
  const QString now = QTime::currentTime().toString("HH:mm:ss");
  if (TableAsSaved()) {
    LoadList();
    Note(file + " was changed on disk and has been read again (" + now + ").");
  } else {
    Note("<b>" + file + " was changed on disk (" + now +
         ")</b> while you edit. OK will ask whether to read it again or to merge your edits "
         "into it.");
  }
}

void TListEditorDlg::AttachGrid(TEditGrid* grid) {
  grid_ = grid;
  grid_->Delegate().onEditText = [this](int column, int row, const std::string& text) {
    GridSetEditText(column, row, text);
  };
  grid_->onRowsChanged = [this] {
    rowsChanged_ = true;
    MarkDuplicates();
  };
  connect(InsertBtn, &QPushButton::clicked, this, [this] { grid_->InsertRowAtCursor(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { grid_->DeleteRowAtCursor(); });
  connect(SortBtn, &QPushButton::clicked, this, [this] { grid_->SortRows(); });

  // A window that grows with its list: the grid in the bevel takes the room, the buttons
  // stay below it.
  setMinimumSize(300, 200);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setSizeGripEnabled(true);
  auto* frame = new QVBoxLayout(Bevel1);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(grid_);
  auto* find = new QHBoxLayout;
  auto* findLabel = new QLabel("&Find", this);
  findLabel->setBuddy(FindEdit);
  find->addWidget(findLabel);
  find->addWidget(FindEdit, 1);
  FileNote->setStyleSheet("QLabel { background-color: #fff3c4; padding: 3px; }");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(InsertBtn);
  buttons->addWidget(DeleteBtn);
  buttons->addWidget(SortBtn);
  buttons->addStretch(1);
  for (QPushButton* button : {OKBtn, CancelBtn, HelpBtn}) {
    button->setFixedSize(75, 25);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(find);
  layout->addWidget(Bevel1, 1);
  layout->addWidget(FileNote);
  layout->addLayout(buttons);
  // Tab goes from the search box into the table, from the table's last cell to the buttons.
  setTabOrder(FindEdit, grid_);
  setTabOrder(grid_, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, HelpBtn);
  setTabOrder(HelpBtn, InsertBtn);
  setTabOrder(InsertBtn, DeleteBtn);
  setTabOrder(DeleteBtn, SortBtn);
  WatchFile();
}

bool TListEditorDlg::Modified() const {
  return (tracker_.Modified() || rowsChanged_) && !TableAsSaved();
}

void TListEditorDlg::MarkDuplicates() {
  if (!grid_) return;
  std::map<std::pair<int, int>, QString> marked;
  for (const auto& group : DuplicateKeys()) {
    QString rows;
    for (size_t row : group) rows += (rows.isEmpty() ? "" : ", ") + QString::number(row + 1);
    for (size_t row : group)
      marked[{static_cast<int>(row), 0}] = "Given in more than one row (rows " + rows + ")";
  }
  AddMarks(marked);
  grid_->Model().SetMarkedCells(std::move(marked));
}

void TListEditorDlg::ShowDialog() {
  if (isVisible()) raise();
  show();
  activateWindow();
}

void TListEditorDlg::PlaceOnScreen() {
  QSettings settings;
  const QByteArray remembered = settings.value(objectName() + "/geometry").toByteArray();
  if (!remembered.isEmpty() && restoreGeometry(remembered)) return;
  // Side by side: the task windows take two fifths of the screen's width on the left, the
  // logger list the rest on the right; both three quarters of its height.
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const int gap = 8;
  const int width = area.width() - 3 * gap;
  const int left = width * 2 / 5;
  const int height = std::max(area.height() * 3 / 4, 240);
  const int top = area.top() + (area.height() - height) / 2;
  if (side_ == kLeft) {
    setGeometry(area.left() + gap, top, left, height);
  } else {
    setGeometry(area.left() + 2 * gap + left, top, width - left, height);
  }
}

void TListEditorDlg::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    // Shown again, the editor shows the file as it is now, unless the table still holds
    // edits left unsaved (the close box keeps them): those stay, and OK asks.
    Note(QString());
    if (grid_ && FileChanged()) {
      if (TableAsSaved()) {
        LoadList();
      } else {
        Note("<b>" + QString::fromLatin1(FileName()) +
             " was changed on disk</b> since your edits. OK will ask whether to read it again "
             "or to merge your edits into it.");
      }
    }
    WatchFile();
    tracker_.ClearModified();
    rowsChanged_ = false;
    if (!placed_) PlaceOnScreen();
    placed_ = true;
  }
  TOKBottomDlg::showEvent(event);
}

void TListEditorDlg::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) QSettings().setValue(objectName() + "/geometry", saveGeometry());
  TOKBottomDlg::hideEvent(event);
}

void TListEditorDlg::closeEvent(QCloseEvent* event) {
  event->accept();
}

void TListEditorDlg::reject() {
  CancelBtnClick();
}

bool TListEditorDlg::RowsCanBeWritten() {
  MarkDuplicates();
  const std::string refused = RefusedRowsText();
  if (refused.empty()) return true;
  messages_->Error(refused);
  if (const auto cell = FirstRefusedCell(); cell && grid_) {
    TGridModel& model = grid_->Model();
    grid_->MoveCursor(
        model.index(model.ViewRow(static_cast<int>(cell->first)), static_cast<int>(cell->second)),
        true);
  }
  return false;
}

void TListEditorDlg::SaveAndClose() {
  // The official's list is written as kept: a key given twice, an id not of three digits or
  // an empty one is named, after the write, with the row that is used.
  const std::string warnings = WarningsText();
  const bool written = SaveList();
  hide();
  if (written && !warnings.empty())
    messages_->Warn(warnings + FileName() + " was written with these rows as they stand.");
}

void TListEditorDlg::OKBtnClick() {
  // An entry that does not fill its mask is not written; the operator completes it or
  // presses Esc in the cell first.
  if (grid_ && !grid_->FinishEdit()) return;
  if (!RowsCanBeWritten()) return;
  // Never written over a file changed on disk since it was read: another desk's rows would
  // be lost without a word.
  if (FileChanged()) {
    const QString file = QString::fromLatin1(FileName());
    if (TableAsSaved()) {
      // Nothing edited here: the file as it is now is the list.
      LoadList();
      hide();
      return;
    }
    const std::string question =
        TextBytes(file) +
        " was changed on disk since this editor read it (by another desk or another "
        "program).\n\nReload: show the file as it is now; your edits are lost.\nMerge: "
        "write your edited rows into the file as it is now, keeping the other changes.\n"
        "Cancel: go on editing; nothing is written.";
    switch (messages_->ChangedOnDisk(question)) {
      case IDialogMessages::TChangedFile::kReload:
        if (grid_) grid_->Delegate().Revert();
        LoadList();
        Note(file + " has been read again: your edits were dropped.");
        return;
      case IDialogMessages::TChangedFile::kMerge: {
        const std::string why = MergeWithFile();
        if (!why.empty()) {
          messages_->Error(why);
          return;
        }
        Note(file + " has been read again and your edits merged into it.");
        if (!RowsCanBeWritten()) return;
        break;
      }
      case IDialogMessages::TChangedFile::kKeepEditing:
        return;
    }
  }
  SaveAndClose();
}

void TListEditorDlg::CancelBtnClick() {
  // The question comes before the open editor is touched: answered Cancel, the entry being
  // typed is still there.
  if (Modified()) {
    if (!messages_->Confirm("Discard changes?")) return;
    if (grid_) grid_->Delegate().Revert();
    LoadList();
  } else if (grid_) {
    grid_->FinishOrRevertEdit();
  }
  hide();
}

void TListEditorDlg::HelpBtnClick() {
  messages_->Inform(help_);
}

void TListEditorDlg::GridSetEditText(int column, int row, const std::string& text) {
  tracker_.Report(column, row, text);
  if (column == 0) MarkDuplicates();
}

bool TListEditorDlg::eventFilter(QObject* object, QEvent* event) {
  if (object == FindEdit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Find(true);
      return true;
    }
    if (key == Qt::Key_Escape) {
      if (grid_) grid_->EditAtCursor();
      return true;
    }
  }
  return TOKBottomDlg::eventFilter(object, event);
}

void TListEditorDlg::Find(bool next) {
  if (!grid_) return;
  // As the text grows the cursor stays on a row that still holds it; Enter and F3 go on
  // from the row after it.
  const int from = std::max(grid_->currentIndex().row(), 0) + (next ? 1 : 0);
  const TEditGrid::TFound found = grid_->FindText(FindEdit->text(), from);
  const bool marked = found != TEditGrid::TFound::kFound && !FindEdit->text().isEmpty();
  FindEdit->setStyleSheet(marked ? QStringLiteral("QLineEdit { background-color: #ffd0d0; }")
                                 : QString());
  FindEdit->setToolTip(found == TEditGrid::TFound::kBlocked
                           ? "Complete the marked cell, or press Esc in it, first"
                       : found == TEditGrid::TFound::kNone && marked ? "Not in the list"
                                                                     : QString());
}
