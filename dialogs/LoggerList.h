// loggers.tsv: serial number, competitor id, competitor name(s). Qt-free list logic.
#pragma once

#include <optional>
#include <string>

class TLoggerList {
 public:
  // First data row whose serial number equals `serial` byte for byte; absent when none.
  std::optional<std::string> FindCompetitorId(const std::string& serial) const;
  std::optional<std::string> FindCompetitorNames(const std::string& serial) const;
};
