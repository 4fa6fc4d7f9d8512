#include "lists/LoggerList.h"

#include "lists/EditMask.h"
#include "lists/ListEdit.h"

bool TLoggerList::IsCompetitorId(const std::string& id) {
  static const TEditMask mask(kIdMask);
  return !id.empty() && mask.Fills(id);
}

std::optional<std::string> TLoggerList::FindCompetitorId(const std::string& serial) const {
  return Find(serial, 1);
}

std::optional<std::string> TLoggerList::FindCompetitorNames(const std::string& serial) const {
  return Find(serial, 2);
}

bool TLoggerList::IsBlankRow(size_t row) const {
  if (row >= rows.size()) return false;
  for (const auto& cell : rows[row]) {
    if (!TrimControls(cell).empty()) return false;
  }
  return true;
}

void TLoggerList::LoadLoggers(const Report& report, const std::filesystem::path& file) {
  Load(report, file, kCantRead);
}

bool TLoggerList::SaveLoggers(const Report& report, const std::filesystem::path& file) const {
  return Save(report, file, kCantWrite);
}

bool TLoggerList::AppendLogger(const Row& row, const Report& report,
                               const std::filesystem::path& file) const {
  return AppendToFile(row, report, file, kCantWrite);
}

std::string TLoggerList::DuplicatesText() const {
  std::string text;
  for (const auto& group : DuplicateKeys()) {
    text += "Serial number " + rows[group[0]][0] + " is in rows ";
    for (size_t i = 0; i < group.size(); ++i) {
      if (i > 0) text += i + 1 == group.size() ? " and " : ", ";
      text += std::to_string(group[i] + 1);
    }
    text += ".\n";
  }
  if (!text.empty()) text += "Nothing was written: a logger is carried by one competitor.";
  return text;
}
