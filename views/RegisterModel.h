// The register of a task as a table for Qt's views: one row per competitor of the logger
// list, then one per logger seen that is not in it. It only shows what the desk core worked
// out (desk/Register.h); the widgets reach the register through it alone.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <map>
#include <string>

#include "desk/Register.h"

class QtRegisterModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { rcSTATE, rcID, rcNAMES, rcWARNINGS, rcSAVED, rcAUTOMATIC, rcSERIAL, rcCOUNT };
  // Sorting by this role orders the states missing, downloaded, saved with warnings, saved.
  static constexpr int kSortRole = Qt::UserRole + 1;
  // The row's state name ("missing", ..., "unlisted"), for the filter.
  static constexpr int kStateRole = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  void SetRegister(TTaskRegister reg);
  const TTaskRegister& Register() const { return reg_; }
  // A note on a logger (what the automatic round did), by serial number; shown in the
  // warnings column of a competitor not saved, and of a logger not in the list.
  void SetNote(const std::string& serial, const std::string& text);
  std::string Note(const std::string& serial) const;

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
  TTaskRegister reg_;
  std::map<std::string, std::string> notes_;
};
