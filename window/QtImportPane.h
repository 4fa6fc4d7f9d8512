// The Imports dock: every file taken this evening by a way in other than the serial port,
// newest last, with what became of it: saved as which file, or why not.
#pragma once

#include <QString>
#include <QTableWidget>
#include <vector>

class QtImportPane : public QTableWidget {
  Q_OBJECT
 public:
  explicit QtImportPane(QWidget* parent = nullptr);
  enum TColumn { icTIME, icFILE, icFROM, icCOMPETITOR, icRESULT, icCOUNT };
  // A row for one file; `saved` false draws it as a refusal.
  void Add(const QString& file, const QString& from, const QString& competitor,
           const QString& result, bool saved);
  struct TRow {
    QString file, from, competitor, result;
    bool saved = false;
  };
  // Rows for several files at once, drawn once.
  void AddRows(const std::vector<TRow>& rows);
};
