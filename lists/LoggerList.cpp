#include "lists/LoggerList.h"

#include "lists/ListEdit.h"
#include "lists/TsvFile.h"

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

bool TLoggerList::IsBlankRow(size_t row) const {
  if (row >= rows.size()) return false;
  for (const auto& cell : rows[row]) {
    if (!TrimControls(cell).empty()) return false;
  }
  return true;
}

void TLoggerList::LoadLoggers(const Report& report, const std::filesystem::path& file) {
  rows.assign(1, Row{});
  std::string bytes;
  if (!tsv::ReadFile(file, bytes)) {
    if (report) report(kCantRead);
    return;
  }
  rows = tsv::ParseRows<3>(bytes);
}

bool TLoggerList::SaveLoggers(const Report& report, const std::filesystem::path& file) const {
  if (tsv::ReplaceFile(file, tsv::FormatRows(rows))) return true;
  if (report) report(kCantWrite);
  return false;
}
