/*
 * Judges the rows of a competitor table, words the messages about them, and merges the table with
 * the loggers' list into one roster. The message methods only read the rows and return an empty
 * string when there is nothing to say. IsPlaceholderId decides which rows count as having an id,
 * and SameCompetitorId decides when two ids meet in the roster. Lookup, loading and saving go to
 * the base class with this list's columns and error texts.
 */
#include "lists/CompetitorList.h"

#include <algorithm>

#include "lists/ListEdit.h"
#include "types/Trim.h"

namespace {

bool AllDigits(std::string_view text) {
  // std::all_of is true for an empty range, so emptiness has to be ruled out first.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The last digit stays, so "000" becomes "0" and not an empty text. Comparing the digits as text
// also spares long ids an integer overflow.
std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

}  // namespace

std::optional<std::string> TCompetitorList::FindNames(const std::string& id) const {
  return Find(id, ccNAMES);
}

bool TCompetitorList::IsBlank(const Row& row) {
  for (const auto& cell : row) {
    if (!TrimControls(cell).empty()) return false;
  }
  return true;
}

std::string TCompetitorList::DuplicatesText() const {
  std::string text;
  for (const auto& group : DuplicateKeys()) {
    text += "Competitor id " + rows[group[0]][ccID] + " is in rows ";
    for (size_t i = 0; i < group.size(); ++i) {
      // Groups hold row indexes from 0 and the text counts from 1: the group 0, 3, 5 reads "1, 4
      // and 6".
      if (i > 0) text += i + 1 == group.size() ? " and " : ", ";
      text += std::to_string(group[i] + 1);
    }
    text += ".\n";
  }
  if (!text.empty()) text += "Nothing was written: each competitor needs an id of their own.";
  return text;
}

std::string TCompetitorList::WarningsText() const {
  std::string text;
  for (const auto& group : DuplicateKeys())
    text += "Competitor id " + rows[group[0]][ccID] + " is in " + std::to_string(group.size()) +
            " rows: row " + std::to_string(group[0] + 1) + " is the one used.\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows with a placeholder id are left to RefusedRowsText, so no row gets a line from both.
    if (IsBlank(rows[i]) || IsPlaceholderId(rows[i][ccID])) continue;
    if (const std::string warning = IdWarning(rows[i][ccID]); !warning.empty())
      text += "Row " + std::to_string(i + 1) + ": " + warning + ".\n";
  }
  return text;
}

std::string TCompetitorList::RefusedRowsText() const {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (IsBlank(rows[i]) || !IsPlaceholderId(rows[i][ccID])) continue;
    text += "Row " + std::to_string(i + 1) + ": " +
            (TrimControls(rows[i][ccID]).empty()
                 ? std::string("no competitor id")
                 : "the competitor id \"" + rows[i][ccID] + "\" names nobody") +
            ".\n";
  }
  if (!text.empty()) text += "Nothing was written: each competitor needs an id.";
  return text;
}

std::optional<std::pair<size_t, size_t>> TCompetitorList::FirstRefusedCell() const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!IsBlank(rows[i]) && IsPlaceholderId(rows[i][ccID])) return std::make_pair(i, size_t{0});
  }
  return std::nullopt;
}

void TCompetitorList::LoadCompetitors(const Report& report, const std::filesystem::path& file) {
  Load(report, file, kCantRead);
}

bool TCompetitorList::SaveCompetitors(const Report& report,
                                      const std::filesystem::path& file) const {
  return Save(report, file, kCantWrite);
}

bool IsPlaceholderId(std::string_view id) {
  id = TrimControls(id);
  // An id that trims to nothing passes too, since std::all_of holds for an empty range.
  return std::all_of(id.begin(), id.end(), [](char c) { return c == '?'; });
}

bool SameCompetitorId(std::string_view a, std::string_view b) {
  a = TrimControls(a);
  b = TrimControls(b);
  // Two missing ids are not a match; otherwise rows without an id would all be one competitor.
  if (a.empty() || b.empty()) return false;
  if (AllDigits(a) && AllDigits(b)) return WithoutLeadingZeros(a) == WithoutLeadingZeros(b);
  return a == b;
}

std::string IdWarning(std::string_view id) {
  // The id is tested untrimmed: "045" followed by a space is warned of, though SameCompetitorId
  // takes it for "045".
  if (TLoggerList::IsCompetitorId(std::string(id))) return "";
  return "the competitor id \"" + std::string(id) + "\" is not three digits";
}

std::string SavedIdWarning(std::string_view id) {
  const std::string warning = IdWarning(id);
  return warning.empty() ? warning
                         : "Warning: " + warning + "; the file is named with it as it stands";
}

std::vector<TRosterEntry> CompetitorRoster(const TCompetitorList& competitors,
                                           const TLoggerList& loggers) {
  std::vector<TRosterEntry> roster;
  for (const TCompetitorList::Row& row : competitors.rows) {
    // The first row of an id wins; a later "45" is dropped once "045" is in the roster.
    if (IsPlaceholderId(row[TCompetitorList::ccID]) || FindRosterId(roster, row[0])) continue;
    TRosterEntry entry;
    entry.id = row[TCompetitorList::ccID];
    entry.names = row[TCompetitorList::ccNAMES];
    entry.civl = row[TCompetitorList::ccCIVL];
    entry.glider = row[TCompetitorList::ccGLIDER];
    entry.fromCompetitors = true;
    roster.push_back(std::move(entry));
  }
  for (const TLoggerList::Row& row : loggers.rows) {
    if (IsPlaceholderId(row[1])) continue;
    // The cast is allowed because the roster is a local, non-const vector. The pointer is used
    // before the next push_back, which could move the entries.
    if (TRosterEntry* known = const_cast<TRosterEntry*>(FindRosterId(roster, row[1]))) {
      // A logger of a listed competitor: the competitors' row keeps its names, and lends them
      // when it has none.
      if (TrimControls(known->names).empty()) known->names = row[2];
      continue;
    }
    TRosterEntry entry;
    entry.id = row[1];
    entry.names = row[2];
    entry.serial = row[0];
    roster.push_back(std::move(entry));
  }
  return roster;
}

// The result points into the roster, so it must not be kept once the vector grows or goes away.
const TRosterEntry* FindRosterId(const std::vector<TRosterEntry>& roster, std::string_view id) {
  for (const TRosterEntry& entry : roster) {
    if (SameCompetitorId(entry.id, id)) return &entry;
  }
  return nullptr;
}
