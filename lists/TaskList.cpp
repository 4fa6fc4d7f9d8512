#include "lists/TaskList.h"

#include "lists/ListEdit.h"
#include "lists/TsvFile.h"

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

std::vector<std::string> TTaskList::TaskNumbers() const {
  std::vector<std::string> numbers;
  numbers.reserve(rows.size());
  for (const auto& row : rows) numbers.push_back(row[0]);
  return numbers;
}

bool TTaskList::IsBlankRow(size_t row) const {
  if (row >= rows.size()) return false;
  const Row& r = rows[row];
  if (!TrimControls(r[0]).empty()) return false;
  if (!r[1].empty() && r[1] != kEmptyDate) return false;
  if (!r[2].empty() && r[2] != kEmptyTime) return false;
  return r[3].empty() || r[3] == kEmptyTime;
}

void TTaskList::LoadTasks(const Report& report, const std::filesystem::path& file) {
  rows.assign(1, Row{});
  std::string bytes;
  if (!tsv::ReadFile(file, bytes)) {
    if (report) report(kCantRead);
    return;
  }
  rows = tsv::ParseRows<4>(bytes);
}

bool TTaskList::SaveTasks(const Report& report, const std::filesystem::path& file) const {
  if (tsv::ReplaceFile(file, tsv::FormatRows(rows))) return true;
  if (report) report(kCantWrite);
  return false;
}
