/*
 * Marks the table modified when successive reports for one cell differ in text.
 */
#include "lists/ListEdit.h"

void TEditTracker::Report(int column, int row, const std::string& text) {
  if (column != column_ || row != row_) {
    column_ = column;
    row_ = row;
  } else if (text != text_) {
    modified_ = true;
  }
  text_ = text;
}
