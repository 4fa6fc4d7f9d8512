// tasks.tsv: task number, date, start, finish. Qt-free list logic.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

class TTaskList {
 public:
  using Row = std::array<std::string, 4>;  // task number, date, start, finish

  // The data rows, in file order; never fewer than one.
  std::vector<Row> rows{Row{}};

  // First data row whose task number equals `task` byte for byte; absent when none.
  std::optional<std::string> FindTaskDate(const std::string& task) const;
  std::optional<std::string> FindTaskStart(const std::string& task) const;
  std::optional<std::string> FindTaskFinish(const std::string& task) const;
  // Column 0 of every data row, in table order.
  std::vector<std::string> TaskNumbers() const;
};
