// The register of a task as a table for Qt's views: one row per competitor of the logger
// list (one for all the loggers of a competitor), then one per logger seen that is not in it. It
// only shows what the desk core worked out (desk/Register.h); the widgets reach the register
// through it alone.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <map>
#include <string>

#include "desk/Register.h"

class QtRegisterModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn {
    rcSTATE,
    rcID,
    rcNAMES,
    rcWARNINGS,
    rcSAVED,
    rcAUTOMATIC,
    rcFLIGHTS,
    rcSERIAL,
    rcGOAL,  // the route's columns: shown when the task has a route
    rcESS,
    rcDISTANCE,
    rcCOUNT
  };
  // Sorting by this role orders the states missing, downloaded, saved with warnings, saved.
  static constexpr int kSortRole = Qt::UserRole + 1;
  // The row's state name ("missing", ..., "unlisted"), for the filter.
  static constexpr int kStateRole = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  // The register shown; each competitor's reason not to have been saved automatically is
  // filled from the notes.
  void SetRegister(TTaskRegister reg);
  const TTaskRegister& Register() const { return reg_; }
  // A note on a logger (what the automatic round did for `task`, `saved` or not), by serial
  // number; shown in the warnings column of a competitor not saved, and of a logger not in the
  // list, while the register is of that task. A note that the round did not save stays beside
  // a saved competitor until a version is saved after it.
  void SetNote(const std::string& serial, const std::string& task, bool saved,
               const std::string& text);
  // A note for the task of the register shown.
  void SetNote(const std::string& serial, bool saved, const std::string& text) {
    SetNote(serial, reg_.window.task, saved, text);
  }
  void SetNote(const std::string& serial, const std::string& text) { SetNote(serial, false, text); }
  std::string Note(const std::string& serial) const;
  // The newest note on any of the competitor's loggers.
  std::string Note(const TRegisterEntry& entry) const;

  // The competitor of a row; null for a row of an unlisted logger.
  const TRegisterEntry* Entry(int row) const;
  // "Task 01: 37 saved, 3 downloaded, 72 missing" and, when there are some, the loggers not
  // in the list.
  QString CountsText() const;
  // The background of a row in its state.
  static QColor StateColour(const TRegisterEntry* entry);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct TNote {
    long sequence = 0;
    bool saved = false;
    std::string text;
    size_t savedVersions = 0;  // of its competitor when it was given
  };
  const TNote* NewestNote(const TRegisterEntry& entry) const;
  // Why the round did not save the competitor, while no version was saved after it.
  std::string NotSavedReason(const TRegisterEntry& entry) const;

  TTaskRegister reg_;
  // By task, then by serial number.
  std::map<std::string, std::map<std::string, TNote>> notes_;
  const std::map<std::string, TNote>* TaskNotes() const;
  long sequence_ = 0;
};
