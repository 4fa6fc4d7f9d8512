// loggers.tsv: serial number, competitor id, competitor name(s). Qt-free list logic.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

class TLoggerList {
 public:
  using Row = std::array<std::string, 3>;  // serial number, competitor id, competitor name(s)

  // The data rows, in file order; never fewer than one.
  std::vector<Row> rows{Row{}};

  // First data row whose serial number equals `serial` byte for byte; absent when none.
  std::optional<std::string> FindCompetitorId(const std::string& serial) const;
  std::optional<std::string> FindCompetitorNames(const std::string& serial) const;
};
