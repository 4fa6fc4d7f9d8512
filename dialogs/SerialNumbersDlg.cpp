#include "dialogs/SerialNumbersDlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPushButton>
#include <QShowEvent>

namespace {

const char* kHelp =
    "One row per logger: its serial number as the logger reports it, the competitor's "
    "three-digit id (Comp #) and the competitor's name or names.\n\n"
    "Down in the last row adds a row; Up in an empty last row removes it. Tab moves from cell "
    "to cell.\n\n"
    "OK writes the list to loggers.tsv in the working directory. Cancel offers to discard "
    "the changes and read the file again. The list is used at the next identification of a "
    "logger, saved or not.";

}  // namespace

TSerialNumbersDlg::TSerialNumbersDlg(QWidget* parent, IDialogMessages* messages)
    : TOKBottomDlg(parent), messages_(messages) {
  if (!messages_) {
    ownMessages_ = std::make_unique<TMessageBoxes>(this);
    messages_ = ownMessages_.get();
  }
  setWindowTitle("Serial Numbers");
  SetClientSize(408, 214);
  Bevel1->setGeometry(8, 8, 393, 161);
  SerialNumGrid = new TEditGrid(rows_,
                                {{"Serial Number", 110, "", "any text"},
                                 {"Comp #", 54, "000;1;?", "three digits (000 to 999)"},
                                 {"Comp Name(s)", 202, "", "any text"}},
                                this);
  SerialNumGrid->setObjectName("SerialNumGrid");
  SerialNumGrid->setGeometry(8, 8, 393, 161);
  OKBtn->setGeometry(158, 180, 75, 25);
  CancelBtn->setGeometry(238, 180, 75, 25);
  HelpBtn = new QPushButton("&Help", this);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->setGeometry(318, 180, 75, 25);

  SerialNumGrid->Delegate().onEditText = [this](int column, int row, const std::string& text) {
    SerialNumGridSetEditText(column, row, text);
  };
  SerialNumGrid->onRowKey = [this](TRowKey key, int row) {
    return RowKeyAction(list_, key, static_cast<size_t>(row));
  };
  connect(OKBtn, &QPushButton::clicked, this, &TSerialNumbersDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TSerialNumbersDlg::CancelBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TSerialNumbersDlg::HelpBtnClick);

  LoadLoggers();
}

// The grid goes first: it reads the rows, which are gone before the window's own teardown.
TSerialNumbersDlg::~TSerialNumbersDlg() {
  delete SerialNumGrid;
}

void TSerialNumbersDlg::ShowDialog() {
  if (isVisible()) raise();
  show();
  activateWindow();
}

void TSerialNumbersDlg::LoadLoggers() {
  SerialNumGrid->Reload(
      [this] { list_.LoadLoggers([this](const std::string& text) { messages_->Error(text); }); });
}

void TSerialNumbersDlg::SaveLoggers() {
  list_.SaveLoggers([this](const std::string& text) { messages_->Error(text); });
}

void TSerialNumbersDlg::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) tracker_.ClearModified();
  TOKBottomDlg::showEvent(event);
}

void TSerialNumbersDlg::closeEvent(QCloseEvent* event) {
  event->accept();
}

void TSerialNumbersDlg::reject() {
  CancelBtnClick();
}

void TSerialNumbersDlg::OKBtnClick() {
  // An entry that does not fill its mask is not written; the operator completes it or
  // presses Esc in the cell first.
  if (!SerialNumGrid->FinishEdit()) return;
  SaveLoggers();
  hide();
}

void TSerialNumbersDlg::CancelBtnClick() {
  SerialNumGrid->FinishOrRevertEdit();
  if (tracker_.Modified()) {
    if (!messages_->Confirm("Discard changes?")) return;
    LoadLoggers();
  }
  hide();
}

void TSerialNumbersDlg::HelpBtnClick() {
  messages_->Inform(kHelp);
}

void TSerialNumbersDlg::SerialNumGridSetEditText(int column, int row, const std::string& text) {
  tracker_.Report(column, row, text);
}
