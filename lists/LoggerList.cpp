/*
 * Looks up competitors by the serial number of their logger and explains in words why a table may
 * not be written. Lookups, loading, saving and appending go to the shared list base with this
 * table's columns and messages. The refusal text and the first refused cell both come from
 * RowProblems, so they agree on which rows are wrong. SaveLoggers calls none of these checks
 * itself; a caller that wants them must ask before saving.
 */
#include "lists/LoggerList.h"

#include <algorithm>
#include <vector>

#include "lists/EditMask.h"
#include "lists/ListEdit.h"

bool TLoggerList::IsCompetitorId(const std::string& id) {
  // The mask is parsed once, at the first call. "007" fills it; "07 " does not, since a required
  // position holds a space.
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
  return row < rows.size() && IsBlank(rows[row]);
}

bool TLoggerList::IsBlank(const Row& row) {
  for (const auto& cell : row) {
    if (!TrimControls(cell).empty()) return false;
  }
  return true;
}

namespace {

// The reasons a row cannot be written, each with the column it is about.
std::vector<std::pair<size_t, std::string>> RowProblems(const TLoggerList::Row& row) {
  std::vector<std::pair<size_t, std::string>> problems;
  // A blank row has no problems, so it does not stop the table from being written.
  if (TLoggerList::IsBlank(row)) return problems;
  const std::string& serial = row[0];
  const std::string& id = row[1];
  // At most one reason is given per column. The cast to unsigned in the second test keeps bytes
  // above 127, as in UTF-8 letters, from counting as blanks.
  if (TrimControls(serial).empty()) {
    problems.emplace_back(0, "no serial number");
  } else if (std::any_of(serial.begin(), serial.end(),
                         [](char c) { return static_cast<unsigned char>(c) <= 32; })) {
    // A logger reports its serial number as one word; "Anna Berg" is a name in the wrong
    // column.
    problems.emplace_back(0, "the serial number \"" + serial + "\" holds a blank or a tab");
  }
  if (TrimControls(id).empty()) {
    problems.emplace_back(1, "no competitor id");
  } else if (!TLoggerList::IsCompetitorId(id)) {
    problems.emplace_back(1, "the competitor id \"" + id + "\" is not three digits");
  }
  return problems;
}

}  // namespace

std::string TLoggerList::RefusedRowsText() const {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto problems = RowProblems(rows[i]);
    if (problems.empty()) continue;
    text += "Row " + std::to_string(i + 1) + ": ";
    // Serial "Anna Berg" with id "12" gives both reasons on one line, joined by "; ".
    for (size_t p = 0; p < problems.size(); ++p) text += (p > 0 ? "; " : "") + problems[p].second;
    text += ".\n";
  }
  if (!text.empty())
    text += "Nothing was written: each row needs the logger's serial number (one word) and a "
            "competitor id of three digits.";
  return text;
}

std::optional<std::pair<size_t, size_t>> TLoggerList::FirstRefusedCell() const {
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto problems = RowProblems(rows[i]);
    // RowProblems goes through the columns from the left, so the front entry is the leftmost
    // refused cell.
    if (!problems.empty()) return std::make_pair(i, problems.front().first);
  }
  return std::nullopt;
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
      // Rows 0, 2 and 4 of one group read "1, 3 and 5".
      if (i > 0) text += i + 1 == group.size() ? " and " : ", ";
      text += std::to_string(group[i] + 1);
    }
    text += ".\n";
  }
  if (!text.empty()) text += "Nothing was written: a logger is carried by one competitor.";
  return text;
}
