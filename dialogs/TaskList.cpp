/*
 * Answers each lookup from the first row with that task number, so a lower duplicate is not seen;
 * an empty cell gives an empty string, not an absent value.
 */
#include "dialogs/TaskList.h"

namespace {

std::optional<std::string> Find(const std::vector<TTaskList::Row>& rows, const std::string& task,
                                size_t column) {
  for (const auto& row : rows) {
    if (row[0] == task) return row[column];
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> TTaskList::FindTaskDate(const std::string& task) const {
  return Find(rows, task, 1);
}

std::optional<std::string> TTaskList::FindTaskStart(const std::string& task) const {
  return Find(rows, task, 2);
}

std::optional<std::string> TTaskList::FindTaskFinish(const std::string& task) const {
  return Find(rows, task, 3);
}

// Blanks and duplicates stay in, so entry i belongs to row i.
std::vector<std::string> TTaskList::TaskNumbers() const {
  std::vector<std::string> numbers;
  numbers.reserve(rows.size());
  for (const auto& row : rows) numbers.push_back(row[0]);
  return numbers;
}
