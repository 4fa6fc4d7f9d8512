// competitors.tsv: who flies in the competition, whatever instrument they carry. Most pilots at
// a paragliding or hang-gliding desk fly a vario, not a logger of this desk, so the register and
// the import need the competitors themselves, not only the loggers' rows. Rows: competitor id,
// names, and the optional CIVL id, glider and nation. Qt-free list logic; the same file rules
// as the other lists (tabs, CR LF, any line end read, extra columns kept, UTF-8 or Latin-1,
// written whole).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lists/LoggerList.h"
#include "lists/TsvList.h"

// Rows: competitor id, names, CIVL id, glider, nation.
class TCompetitorList : public TTsvList<5> {
 public:
  static constexpr const char* kFileName = "competitors.tsv";  // in the working folder
  static constexpr const char* kCantRead = "Can't read Competitors file";
  static constexpr const char* kCantWrite = "Can't write Competitors file";
  enum TColumn { ccID, ccNAMES, ccCIVL, ccGLIDER, ccNATION, ccCOUNT };

  // The names of the first row whose id equals `id` byte for byte; absent when none.
  std::optional<std::string> FindNames(const std::string& id) const;

  static bool IsBlank(const Row& row);
  bool IsBlankRow(size_t row) const { return row < rows.size() && IsBlank(rows[row]); }
  // Why OK refuses the table: every id given to more than one row; "" when none is.
  std::string DuplicatesText() const;
  // What OK warns of after writing the rows as they stand: ids given twice (the first row is
  // the one used) and ids that are not three digits; "" when nothing.
  std::string WarningsText() const;
  // Why OK refuses rows: each row, blank rows aside, without an id or with a placeholder id
  // ("???"), named with its number (from 1); "" when every row may be written.
  std::string RefusedRowsText() const;
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const;

  void LoadCompetitors(const Report& report, const std::filesystem::path& file = kFileName);
  bool SaveCompetitors(const Report& report, const std::filesystem::path& file = kFileName) const;
  // The rows as the file holds them (for a caller that replaces it whole).
  using TTsvList<5>::Bytes;
};

// An id that names nobody: empty, blanks, or only question marks ("???", "????"): what a
// prompt or a form leaves when nobody was typed in.
bool IsPlaceholderId(std::string_view id);
// Two ids name one competitor: equal once blanks are trimmed, and as numbers when both are
// digits only ("45", "045" and "0045" are one).
bool SameCompetitorId(std::string_view a, std::string_view b);
// The warning of an id the saved file's name takes as it stands though it is not three digits
// ("the competitor id \"7\" is not three digits"); "" for a three-digit id.
std::string IdWarning(std::string_view id);
// The line the window's log gives a save named with such an id: "Warning: the competitor id
// \"7\" is not three digits; the file is named with it as it stands"; "" for a three-digit id.
std::string SavedIdWarning(std::string_view id);

// One competitor of either list.
struct TRosterEntry {
  std::string id, names, civl, glider;
  std::string serial;  // the logger's serial number when the row is one of loggers.tsv
  bool fromCompetitors = false;
};
// Every competitor of competitors.tsv, then every id of loggers.tsv it lacks (a logger's row's
// names serve for it), each id once, blank rows left out; in list order.
std::vector<TRosterEntry> CompetitorRoster(const TCompetitorList& competitors,
                                           const TLoggerList& loggers);
// The entry of `id` (SameCompetitorId) in `roster`; null when none.
const TRosterEntry* FindRosterId(const std::vector<TRosterEntry>& roster, std::string_view id);
