/*
 * Builds a modal form for a competitor's id and names, filled from a proposal, and gives back the
 * edited entry. Each change of the id runs IdChanged, which enables Save only for an id that
 * TLoggerList accepts. AskCompetitor runs the dialog and reads Entry only after it was accepted.
 */
#include "dialogs/CompetitorDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adapters/QtText.h"
#include "dialogs/EditGrid.h"
#include "lists/EditMask.h"
#include "lists/LoggerList.h"

TCompetitorDlg::TCompetitorDlg(QWidget* parent, const TCompetitorEntry& proposal,
                               TListEncoding encoding)
    : QDialog(parent), proposal_(proposal), encoding_(encoding) {
  setWindowTitle("Competitor");
  setModal(true);
  Logger = new QLabel("Logger " + QtText(proposal.serialNumber) +
                          " is not in the logger list. Who carries it? The file is named after the "
                          "competitor id, the task and the names.",
                      this);
  Logger->setWordWrap(true);
  IdEdit = new QLineEdit(this);
  IdEdit->setObjectName("IdEdit");
  const TEditMask mask(TLoggerList::kIdMask);
  // The mask goes in before the text, so that Qt fits the proposed id to it.
  IdEdit->setInputMask(QString::fromLatin1(mask.QtInputMask().c_str()));
  IdEdit->setText(QtText(proposal.id));
  IdEdit->setFixedWidth(60);
  IdEdit->setToolTip("Competitor id: three digits (000 to 999)");
  NamesEdit = new QLineEdit(CellToQt(proposal.names, encoding), this);
  NamesEdit->setObjectName("NamesEdit");
  NamesEdit->setMinimumWidth(240);
  AddToList = new QCheckBox("Add this logger to loggers.tsv", this);
  AddToList->setObjectName("AddToList");
  AddToList->setChecked(proposal.addToList);
  AddToList->setVisible(proposal.addToList);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);

  // The form has no parent until addLayout hands it to the outer layout, which then owns it.
  auto* form = new QFormLayout;
  form->addRow("Comp #", IdEdit);
  form->addRow("Comp Name(s)", NamesEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Logger);
  layout->addLayout(form);
  layout->addWidget(AddToList);
  layout->addWidget(Buttons);

  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(IdEdit, &QLineEdit::textChanged, this, &TCompetitorDlg::IdChanged);
  // The id was set before the signal was connected, so the first state of Save is worked out here.
  IdChanged();
  IdEdit->setFocus();
  IdEdit->setCursorPosition(0);
}

TCompetitorEntry TCompetitorDlg::Entry() const {
  // Starting from the proposal carries over what the form does not edit, such as the serial
  // number.
  TCompetitorEntry entry = proposal_;
  entry.id = TextBytes(IdEdit->text());
  // CellFromQt turns tabs and line breaks into spaces, so pasted names cannot split a row of the
  // tab-separated list.
  entry.names = CellFromQt(NamesEdit->text(), encoding_);
  // When the proposal did not offer to add the logger, the box is hidden and the answer stays
  // false whatever the box holds.
  entry.addToList = proposal_.addToList && AddToList->isChecked();
  return entry;
}

void TCompetitorDlg::IdChanged() {
  // Saving waits for a whole id.
  Buttons->button(QDialogButtonBox::Save)
      ->setEnabled(TLoggerList::IsCompetitorId(TextBytes(IdEdit->text())));
}

std::optional<TCompetitorEntry> AskCompetitor(QWidget* parent, const TCompetitorEntry& proposal,
                                              TListEncoding encoding) {
  TCompetitorDlg dialog(parent, proposal, encoding);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Entry();
}
