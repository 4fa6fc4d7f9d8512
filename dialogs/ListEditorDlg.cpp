#include "dialogs/ListEditorDlg.h"

#include <QCloseEvent>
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
#include <QVBoxLayout>

#include "adapters/QtText.h"

TListEditorDlg::TListEditorDlg(QWidget* parent, IDialogMessages* messages, const char* help,
                               TSide side)
    : TOKBottomDlg(parent), help_(help), side_(side), messages_(messages) {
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
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName("FindEdit");
  FindEdit->setPlaceholderText("Find (Ctrl+F): moves to the first row holding the text");
  FindEdit->setClearButtonEnabled(true);
  connect(OKBtn, &QPushButton::clicked, this, &TListEditorDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TListEditorDlg::CancelBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TListEditorDlg::HelpBtnClick);
  connect(FindEdit, &QLineEdit::textEdited, this, [this] { Find(false); });
  // Enter in the search box finds the next row; it does not press OK.
  FindEdit->installEventFilter(this);
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
    FindEdit->setFocus();
    FindEdit->selectAll();
  });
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
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(InsertBtn);
  buttons->addWidget(DeleteBtn);
  buttons->addStretch(1);
  for (QPushButton* button : {OKBtn, CancelBtn, HelpBtn}) {
    button->setFixedSize(75, 25);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(find);
  layout->addWidget(Bevel1, 1);
  layout->addLayout(buttons);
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

void TListEditorDlg::OKBtnClick() {
  // An entry that does not fill its mask is not written; the operator completes it or
  // presses Esc in the cell first.
  if (grid_ && !grid_->FinishEdit()) return;
  // A key given twice would answer every lookup from its first row only.
  MarkDuplicates();
  const std::string duplicates = DuplicatesText();
  if (!duplicates.empty()) {
    messages_->Error(duplicates);
    return;
  }
  SaveList();
  hide();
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
  }
  return TOKBottomDlg::eventFilter(object, event);
}

void TListEditorDlg::Find(bool next) {
  if (!grid_) return;
  const int from = next ? grid_->currentIndex().row() + 1 : 0;
  const bool found = grid_->FindText(FindEdit->text(), from);
  FindEdit->setStyleSheet(found || FindEdit->text().isEmpty()
                              ? QString()
                              : QStringLiteral("QLineEdit { background-color: #ffd0d0; }"));
  if (next) FindEdit->setFocus();
}
