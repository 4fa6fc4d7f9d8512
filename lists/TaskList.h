// tasks.tsv: task number, date, start, finish. Qt-free list logic.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lists/TsvList.h"

// Rows: task number, date, start, finish.
class TTaskList : public TTsvList<4> {
 public:
  static constexpr const char* kFileName = "tasks.tsv";  // in the current directory
  static constexpr const char* kCantRead = "Can't read Tasks file";
  static constexpr const char* kCantWrite = "Can't write tasks file";
  // What an emptied date or time editor leaves in its cell.
  static constexpr const char* kEmptyDate = "    /  /  ";
  static constexpr const char* kEmptyTime = "  :  :  ";

  // First data row whose task number equals `task` byte for byte; absent when none.
  std::optional<std::string> FindTaskDate(const std::string& task) const;
  std::optional<std::string> FindTaskStart(const std::string& task) const;
  std::optional<std::string> FindTaskFinish(const std::string& task) const;
  // Column 0 of every data row, in table order.
  std::vector<std::string> TaskNumbers() const;

  // Data row `row` (from 0) is blank: a task number of bytes 0 to 32 only, and date and
  // times empty or exactly the emptied editor texts (those are not trimmed: a date of ten
  // spaces is not blank).
  bool IsBlankRow(size_t row) const;
  static bool IsBlank(const Row& row);

  // What OK warns of, each with its rows named (counted from 1), one line each: a task
  // number given to more than one row (the first of them is the one the main window uses),
  // and rows, blank rows aside, without a task number. "" when there is nothing to say. The
  // rows are written all the same: task numbers need not be unique.
  std::string WarningsText() const;

  // The table becomes the file's rows; when the file cannot be read, one blank row and
  // kCantRead reported.
  void LoadTasks(const Report& report, const std::filesystem::path& file = kFileName);
  // Writes every row; on failure reports kCantWrite, the old file stays whole and the
  // result is false.
  bool SaveTasks(const Report& report, const std::filesystem::path& file = kFileName) const;
};
