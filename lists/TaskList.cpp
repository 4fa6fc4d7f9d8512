/*
 * Looks up a task's date and times by its number and tells blank rows from rows worth a warning.
 * File work goes to the base class.
 */
#include "lists/TaskList.h"

#include "lists/ListEdit.h"

std::optional<std::string> TTaskList::FindTaskDate(const std::string& task) const {
  return Find(task, 1);
}

std::optional<std::string> TTaskList::FindTaskStart(const std::string& task) const {
  return Find(task, 2);
}

std::optional<std::string> TTaskList::FindTaskFinish(const std::string& task) const {
  return Find(task, 3);
}

std::vector<std::string> TTaskList::TaskNumbers() const {
  std::vector<std::string> numbers;
  numbers.reserve(rows.size());
  // Blank rows are included, so the number at index n belongs to row n of the table.
  for (const auto& row : rows) numbers.push_back(row[0]);
  return numbers;
}

bool TTaskList::IsBlankRow(size_t row) const {
  return row < rows.size() && IsBlank(rows[row]);
}

bool TTaskList::IsBlank(const Row& r) {
  // Only the task number is trimmed; the other cells must match the emptied texts exactly.
  if (!TrimControls(r[0]).empty()) return false;
  if (!r[1].empty() && r[1] != kEmptyDate) return false;
  if (!r[2].empty() && r[2] != kEmptyTime) return false;
  return r[3].empty() || r[3] == kEmptyTime;
}

void TTaskList::LoadTasks(const Report& report, const std::filesystem::path& file) {
  Load(report, file, kCantRead);
}

bool TTaskList::SaveTasks(const Report& report, const std::filesystem::path& file) const {
  return Save(report, file, kCantWrite);
}

std::string TTaskList::WarningsText() const {
  std::string text;
  for (const auto& group : DuplicateKeys())
    text += "Task number " + rows[group[0]][0] + " is in " + RowsText(group) +
            ": the main window uses row " + std::to_string(group[0] + 1) + ".\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    // A row with a date but no number gets this line; a row left wholly blank does not.
    if (!IsBlank(rows[i]) && TrimControls(rows[i][0]).empty())
      text += "Row " + std::to_string(i + 1) + ": no task number, so no task chooses it.\n";
  }
  return text;
}
