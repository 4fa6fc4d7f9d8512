/*
 * Scans the rows from the top and copies one column of the first match; a match with an empty cell
 * gives an empty string, not an absent value.
 */
#include "dialogs/LoggerList.h"

namespace {

std::optional<std::string> Find(const std::vector<TLoggerList::Row>& rows,
                                const std::string& serial, size_t column) {
  for (const auto& row : rows) {
    if (row[0] == serial) return row[column];
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> TLoggerList::FindCompetitorId(const std::string& serial) const {
  return Find(rows, serial, 1);
}

std::optional<std::string> TLoggerList::FindCompetitorNames(const std::string& serial) const {
  return Find(rows, serial, 2);
}
