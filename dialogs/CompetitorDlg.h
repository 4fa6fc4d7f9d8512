// TCompetitorDlg: who carries a logger, asked before a save when the logger list does not say
// (or says it with an id that is not three digits). The official gives the competitor id in
// the list's own mask and the names, and may add the logger to loggers.tsv in the same step,
// so that its next download is known.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "lists/TsvFile.h"
#include "mainform/Interfaces.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TCompetitorDlg : public QDialog {
  Q_OBJECT
 public:
  // The names the lists give for a competitor id (in `encoding`); none when it is not listed.
  using NamesOf = std::function<std::optional<std::string>(const std::string& id)>;
  // `encoding`: that of loggers.tsv, in which the names' bytes are given and taken. With
  // `namesOf`, an id typed that is listed fills the names.
  TCompetitorDlg(QWidget* parent, const TCompetitorEntry& proposal, TListEncoding encoding,
                 NamesOf namesOf = nullptr);

  // What the boxes hold now.
  TCompetitorEntry Entry() const;

  QLabel* Logger;
  QLineEdit* IdEdit;
  QLineEdit* NamesEdit;
  QCheckBox* AddToList;
  QLabel* Warning;  // no names, or an id not of three digits: said before the save
  QDialogButtonBox* Buttons;

 private:
  void IdChanged();
  void ShowWarning();

  TCompetitorEntry proposal_;
  TListEncoding encoding_;
  NamesOf namesOf_;
  QString filled_;  // the names the last listed id filled in
};

// Shows the dialog modally; nothing when the official cancels.
std::optional<TCompetitorEntry> AskCompetitor(QWidget* parent, const TCompetitorEntry& proposal,
                                              TListEncoding encoding,
                                              TCompetitorDlg::NamesOf namesOf = nullptr);
