// TDriveOfferDlg: the flights found on a drive just plugged in (a vario, a phone), offered to
// the official before anything is taken: "Import 3 flights from VARIO?", each flight with its
// date, pilot and file, all ticked; Yes takes the ticked ones, No takes none.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "desk/Inbox.h"

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

class TDriveOfferDlg : public QDialog {
  Q_OBJECT
 public:
  // `note`: said under the list (what was left out); may be empty.
  TDriveOfferDlg(QWidget* parent, const QString& volume, const QString& note,
                 std::vector<TDriveFlight> flights);

  // The flights ticked now.
  std::vector<TDriveFlight> Ticked() const;
  // "Import 3 flights from VARIO?" for `count` flights.
  static QString QuestionText(int count, const QString& volume);

  QLabel* Question;
  QTreeWidget* Flights;
  QLabel* Note;
  QDialogButtonBox* Buttons;

 private:
  void TickChanged();

  QString volume_;
  std::vector<TDriveFlight> flights_;
};

// Shows the dialog modally: the flights taken, none when the official says no.
std::vector<TDriveFlight> OfferDriveFlights(QWidget* parent, const QString& volume,
                                            const QString& note,
                                            const std::vector<TDriveFlight>& flights);
