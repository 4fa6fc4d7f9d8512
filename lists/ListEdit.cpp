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

std::string TrimControls(const std::string& text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
