/*
 * Answers lookups by serial number and words the warnings about a logger table. WarningsText first
 * names the serial numbers that several rows share, then goes through the rows one by one with
 * RowWarnings. Warnings change nothing in the table, and the file work is passed to the base class
 * with this list's error texts.
 */
#include "lists/LoggerList.h"

#include <algorithm>
#include <vector>

#include "lists/EditMask.h"
#include "lists/ListEdit.h"

bool TLoggerList::IsCompetitorId(const std::string& id) {
  // Built on the first call and kept, so the notation is parsed once.
  static const TEditMask mask(kIdMask);
  // An empty text fits a mask, so it is turned down here before the mask is asked.
  return !id.empty() && mask.Fills(id);
}

std::optional<std::string> TLoggerList::FindCompetitorId(const std::string& serial) const {
  return Find(serial, 1);
}

std::optional<std::string> TLoggerList::FindCompetitorNames(const std::string& serial) const {
  return Find(serial, 2);
}

bool TLoggerList::IsBlankRow(size_t row) const {
  // An index past the end gives false and is never used to reach into the rows.
  return row < rows.size() && IsBlank(rows[row]);
}

bool TLoggerList::IsBlank(const Row& row) {
  for (const auto& cell : row) {
    if (!TrimControls(cell).empty()) return false;
  }
  return true;
}

namespace {

// What a row is warned of, "" when nothing.
std::string RowWarnings(const TLoggerList::Row& row) {
  if (TLoggerList::IsBlank(row)) return {};
  std::vector<std::string> warnings;
  const std::string& serial = row[0];
  const std::string& id = row[1];
  // Only one complaint is made about the serial number: a cell of blanks counts as missing, not as
  // holding a blank.
  if (TrimControls(serial).empty()) {
    warnings.push_back("no serial number");
  } else if (std::any_of(serial.begin(), serial.end(),
                         [](char c) { return static_cast<unsigned char>(c) <= 32; })) {
    // A logger reports its serial number as one word; "Anna Berg" is a name in the wrong
    // column.
    warnings.push_back("the serial number \"" + serial + "\" holds a blank or a tab");
  }
  if (TrimControls(id).empty()) {
    warnings.push_back("no competitor id");
  } else if (!TLoggerList::IsCompetitorId(id)) {
    warnings.push_back("the competitor id \"" + id + "\" is not three digits");
  }
  std::string text;
  // The separator goes in only before a second warning, as in "no serial number; no competitor
  // id".
  for (const std::string& warning : warnings) text += (text.empty() ? "" : "; ") + warning;
  return text;
}

}  // namespace

std::string TLoggerList::WarningsText() const {
  std::string text;
  for (const auto& group : DuplicateKeys())
    text += "Serial number " + rows[group[0]][0] + " is in " + RowsText(group) + ": row " +
            std::to_string(group[0] + 1) + " is the one used.\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string warnings = RowWarnings(rows[i]);
    if (!warnings.empty()) text += "Row " + std::to_string(i + 1) + ": " + warnings + ".\n";
  }
  return text;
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
