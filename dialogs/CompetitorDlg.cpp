/*
 * Asks who carries a logger and hands the answer back as a competitor entry. The constructor fills
 * the boxes from a proposal, then two slots keep the dialog consistent: an edit of the id decides
 * whether Save is enabled and may fill the names, and an edit of the names refreshes the warning.
 * Names cross between the list's bytes and Qt strings in the given encoding, on the way in and
 * out. AskCompetitor runs the dialog modally and reads the entry only after Save.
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
#include "types/Trim.h"

TCompetitorDlg::TCompetitorDlg(QWidget* parent, const TCompetitorEntry& proposal,
                               TListEncoding encoding, NamesOf namesOf)
    : QDialog(parent), proposal_(proposal), encoding_(encoding), namesOf_(std::move(namesOf)) {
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
  // The mask here and the test that enables Save in IdChanged both come from TLoggerList, so they
  // must agree on what an id is.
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
  // Hidden unless the proposal offers the addition; Entry tests the offer again, so a hidden box
  // cannot add a logger.
  AddToList->setVisible(proposal.addToList);
  Warning = new QLabel(this);
  Warning->setObjectName("Warning");
  Warning->setWordWrap(true);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);

  auto* form = new QFormLayout;
  form->addRow("Comp #", IdEdit);
  form->addRow("Comp Name(s)", NamesEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Logger);
  layout->addLayout(form);
  layout->addWidget(AddToList);
  layout->addWidget(Warning);
  layout->addWidget(Buttons);

  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(IdEdit, &QLineEdit::textChanged, this, &TCompetitorDlg::IdChanged);
  connect(NamesEdit, &QLineEdit::textChanged, this, &TCompetitorDlg::ShowWarning);
  // The slots were connected after the boxes got their first texts, so this call sets Save, the
  // names and the warning for the proposal. It needs Buttons and Warning to exist already.
  IdChanged();
  IdEdit->setFocus();
  IdEdit->setCursorPosition(0);
}

TCompetitorEntry TCompetitorDlg::Entry() const {
  // Starting from the proposal carries back what has no box here, such as the serial number.
  TCompetitorEntry entry = proposal_;
  entry.id = TextBytes(IdEdit->text());
  entry.names = CellFromQt(NamesEdit->text(), encoding_);
  entry.addToList = proposal_.addToList && AddToList->isChecked();
  return entry;
}

void TCompetitorDlg::IdChanged() {
  // Saving waits for a whole id.
  const std::string id = TextBytes(IdEdit->text());
  Buttons->button(QDialogButtonBox::Save)->setEnabled(TLoggerList::IsCompetitorId(id));
  // A listed id fills its names, unless the official typed names of their own.
  if (namesOf_ && TLoggerList::IsCompetitorId(id) &&
      (NamesEdit->text().isEmpty() || NamesEdit->text() == filled_)) {
    // If 012 is listed, its names go in and filled_ remembers them; a change to a listed 013
    // replaces them while the box still equals filled_. An unlisted id leaves both alone, so names
    // filled earlier stay.
    if (const std::optional<std::string> names = namesOf_(id)) {
      filled_ = CellToQt(*names, encoding_);
      NamesEdit->setText(filled_);
    }
  }
  ShowWarning();
}

void TCompetitorDlg::ShowWarning() {
  // Nothing refuses empty names: the file is named as they stand, and the official is told.
  const bool noNames = TrimControls(CellFromQt(NamesEdit->text(), encoding_)).empty();
  Warning->setText(noNames ? QStringLiteral("No names: the file is named with the id alone.")
                           : QString());
  Warning->setVisible(noNames);
}

std::optional<TCompetitorEntry> AskCompetitor(QWidget* parent, const TCompetitorEntry& proposal,
                                              TListEncoding encoding,
                                              TCompetitorDlg::NamesOf namesOf) {
  TCompetitorDlg dialog(parent, proposal, encoding, std::move(namesOf));
  // Escape or closing the window counts as a cancel too.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Entry();
}
