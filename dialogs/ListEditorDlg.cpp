#include "dialogs/ListEditorDlg.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>

TListEditorDlg::TListEditorDlg(QWidget* parent, IDialogMessages* messages, const char* help)
    : TOKBottomDlg(parent), help_(help), messages_(messages) {
  if (!messages_) {
    ownMessages_ = std::make_unique<TMessageBoxes>(this);
    messages_ = ownMessages_.get();
  }
  HelpBtn = new QPushButton("&Help", this);
  HelpBtn->setObjectName("HelpBtn");
  connect(OKBtn, &QPushButton::clicked, this, &TListEditorDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TListEditorDlg::CancelBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TListEditorDlg::HelpBtnClick);
}

void TListEditorDlg::AttachGrid(TEditGrid* grid) {
  grid_ = grid;
  grid_->Delegate().onEditText = [this](int column, int row, const std::string& text) {
    GridSetEditText(column, row, text);
  };
}

void TListEditorDlg::ShowDialog() {
  if (isVisible()) raise();
  show();
  activateWindow();
}

void TListEditorDlg::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) tracker_.ClearModified();
  TOKBottomDlg::showEvent(event);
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
  SaveList();
  hide();
}

void TListEditorDlg::CancelBtnClick() {
  if (grid_) grid_->FinishOrRevertEdit();
  if (tracker_.Modified()) {
    if (!messages_->Confirm("Discard changes?")) return;
    LoadList();
  }
  hide();
}

void TListEditorDlg::HelpBtnClick() {
  messages_->Inform(help_);
}

void TListEditorDlg::GridSetEditText(int column, int row, const std::string& text) {
  tracker_.Report(column, row, text);
}
