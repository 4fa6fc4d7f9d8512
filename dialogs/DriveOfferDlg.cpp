/*
 * Lists flights with a tick box each and returns those still ticked when the dialog is accepted.
 * The constructor adds one row per flight in the order of flights_, and Ticked relies on that
 * order to get from a row back to its flight. A changed item runs TickChanged, which counts the
 * ticks again, rewrites the question and sets the state of Yes.
 */
#include "dialogs/DriveOfferDlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "adapters/QtText.h"
#include "lists/TsvFile.h"

namespace {

// ocCOUNT is the number of columns, not a column. The tick box sits in ocDATE, where Ticked looks
// for it.
enum TOfferColumn { ocDATE, ocPILOT, ocFILE, ocCOUNT };

// A pilot's names as the instrument wrote them: UTF-8 (phone apps) or else Latin-1.
QString PilotText(const std::string& pilot) {
  return tsv::IsUtf8(pilot) ? QString::fromUtf8(pilot.data(), static_cast<qsizetype>(pilot.size()))
                            : QtText(pilot);
}

}  // namespace

TDriveOfferDlg::TDriveOfferDlg(QWidget* parent, const QString& volume, const QString& note,
                               std::vector<TDriveFlight> flights)
    : QDialog(parent), volume_(volume), flights_(std::move(flights)) {
  setWindowTitle("Flights on a drive");
  setModal(true);
  Question = new QLabel(this);
  Question->setObjectName("Question");
  QFont bold = Question->font();
  bold.setBold(true);
  Question->setFont(bold);
  Flights = new QTreeWidget(this);
  Flights->setObjectName("Flights");
  Flights->setRootIsDecorated(false);
  Flights->setColumnCount(ocCOUNT);
  Flights->setHeaderLabels({"Date", "Pilot", "File"});
  Flights->setMinimumWidth(460);
  // The loop must read the member: the parameter `flights` was moved from in the initialiser list.
  for (const TDriveFlight& flight : flights_) {
    // The tree owns the item and appends it, so row i stays flights_[i] as long as the tree is not
    // sorted.
    auto* item = new QTreeWidgetItem(Flights);
    item->setText(ocDATE, flight.date ? QtText(DateText(*flight.date)) : QString("no date"));
    // A file that cannot be read is still listed, with the reason in place of the pilot, and
    // starts ticked like the others.
    item->setText(ocPILOT, flight.readable ? PilotText(flight.pilot)
                                           : "cannot be read: " + QtText(flight.readError));
    item->setText(ocFILE,
                  QFile::decodeName(QByteArray::fromStdString(flight.file.filename().string())));
    item->setToolTip(ocFILE, QFile::decodeName(QByteArray::fromStdString(flight.file.string())));
    item->setCheckState(ocDATE, Qt::Checked);
  }
  for (int column = 0; column < ocCOUNT; ++column) Flights->resizeColumnToContents(column);
  Note = new QLabel(note, this);
  Note->setObjectName("Note");
  Note->setWordWrap(true);
  Note->setVisible(!note.isEmpty());
  Buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
  // With No as the default, Enter pressed without going to Yes imports nothing.
  Buttons->button(QDialogButtonBox::No)->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Question);
  layout->addWidget(Flights);
  layout->addWidget(Note);
  layout->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected only now, because filling the rows above also emits itemChanged, and TickChanged
  // needs Buttons to exist. The call below then sets the first question.
  connect(Flights, &QTreeWidget::itemChanged, this, [this] { TickChanged(); });
  TickChanged();
}

QString TDriveOfferDlg::QuestionText(int count, const QString& volume) {
  // The volume goes in last: a name containing "%1" would otherwise be taken for a place marker by
  // a later arg.
  return QString("Import %1 %2 from %3?")
      .arg(count)
      .arg(count == 1 ? "flight" : "flights")
      .arg(volume);
}

std::vector<TDriveFlight> TDriveOfferDlg::Ticked() const {
  std::vector<TDriveFlight> ticked;
  for (int i = 0; i < Flights->topLevelItemCount(); ++i) {
    if (Flights->topLevelItem(i)->checkState(ocDATE) == Qt::Checked)
      ticked.push_back(flights_[static_cast<size_t>(i)]);
  }
  return ticked;
}

void TDriveOfferDlg::TickChanged() {
  const int count = static_cast<int>(Ticked().size());
  Question->setText(QuestionText(count, volume_));
  // With nothing ticked the question reads "Import 0 flights" and Yes cannot be pressed.
  Buttons->button(QDialogButtonBox::Yes)->setEnabled(count > 0);
}

std::vector<TDriveFlight> OfferDriveFlights(QWidget* parent, const QString& volume,
                                            const QString& note,
                                            const std::vector<TDriveFlight>& flights) {
  TDriveOfferDlg dialog(parent, volume, note, flights);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Ticked();
}
