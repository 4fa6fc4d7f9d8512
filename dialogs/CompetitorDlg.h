// TCompetitorDlg: who carries a logger, asked before a save when the logger list does not say
// (or says it with an id that is not three digits). The official gives the competitor id in
// the list's own mask and the names, and may add the logger to loggers.tsv in the same step,
// so that its next download is known.
#pragma once

#include <QDialog>
#include <optional>

#include "lists/TsvFile.h"
#include "mainform/Interfaces.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TCompetitorDlg : public QDialog {
  Q_OBJECT
 public:
  // `encoding`: that of loggers.tsv, in which the names' bytes are given and taken.
  TCompetitorDlg(QWidget* parent, const TCompetitorEntry& proposal, TListEncoding encoding);

  // What the boxes hold now.
  TCompetitorEntry Entry() const;

  QLabel* Logger;
  QLineEdit* IdEdit;
  QLineEdit* NamesEdit;
  QCheckBox* AddToList;
  QDialogButtonBox* Buttons;

 private:
  void IdChanged();

  TCompetitorEntry proposal_;
  TListEncoding encoding_;
};

// Shows the dialog modally; nothing when the official cancels.
std::optional<TCompetitorEntry> AskCompetitor(QWidget* parent, const TCompetitorEntry& proposal,
                                              TListEncoding encoding);
