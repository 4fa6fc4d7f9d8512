// The journal of the evening as a table, newest first: each download's end and each save of
// every desk working in the folder. The rows are the reader's (desk/Journal.h); the model only
// shows them, and a Read that appended rows inserts them at the top without touching the rest.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "desk/Journal.h"

class QtJournalModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // What the official looks for first comes first: the pane is often a narrow dock.
  enum TColumn {
    jcTIME,
    jcVERDICT,
    jcWHAT,
    jcID,
    jcNAMES,
    jcSERIAL,
    jcTASK,
    jcPOINTS,
    jcPORT,
    jcFILES,
    jcREASON,
    jcCOUNT
  };

  explicit QtJournalModel(const std::vector<TJournalRow>& rows, QObject* parent = nullptr)
      : QAbstractTableModel(parent), rows_(rows) {}

  // The reader has read: its new rows go to the top, or everything anew after a restart.
  void Take(const TJournalReader::TUpdate& update);
  // The journal row shown at `row` (0 is the newest); null when out of range.
  const TJournalRow* Row(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const std::vector<TJournalRow>& rows_;
  int shown_ = 0;  // rows of rows_ the views know of
};
