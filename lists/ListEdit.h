// Editing rules shared by the two list editors, Qt-free: the edit tracker with the modified
// flag, and what Down and Up do in the last row before the grid moves its cursor.
#pragma once

#include <cstddef>
#include <string>

#include "types/Trim.h"

// Remembers the last cell whose editor text was reported. A report for that same cell with a
// different text marks the table modified; a report for another cell only moves the memory.
// Lives as long as its dialog: showing, saving or reloading keeps it.
class TEditTracker {
 public:
  void Report(int column, int row, const std::string& text);
  bool Modified() const { return modified_; }
  void ClearModified() { modified_ = false; }

 private:
  int column_ = -1;
  int row_ = -1;
  std::string text_;
  bool modified_ = false;
};

enum class TRowKey { kDown, kUp, kOther };
enum class TRowAction { kNone, kAppendRow, kRemoveLastRow };

// What a key pressed with the cursor in data row `cursorRow` (from 0) does to the table before
// the grid handles it: Down in the last row appends a blank row; Up in a blank last row of a
// table of two rows or more removes it (the cursor then goes to the same column of the new
// last row). Any other key, or any other row: nothing.
template <class List>
TRowAction RowKeyAction(const List& list, TRowKey key, size_t cursorRow) {
  size_t count = list.rows.size();
  if (count == 0 || cursorRow != count - 1) return TRowAction::kNone;
  if (key == TRowKey::kDown) return TRowAction::kAppendRow;
  if (key == TRowKey::kUp && count >= 2 && list.IsBlankRow(count - 1))
    return TRowAction::kRemoveLastRow;
  return TRowAction::kNone;
}

// RowKeyAction carried out on the table itself; returns the action taken.
template <class List>
TRowAction ApplyRowKey(List& list, TRowKey key, size_t cursorRow) {
  TRowAction action = RowKeyAction(list, key, cursorRow);
  if (action == TRowAction::kAppendRow) list.rows.emplace_back();
  if (action == TRowAction::kRemoveLastRow) list.rows.pop_back();
  return action;
}
