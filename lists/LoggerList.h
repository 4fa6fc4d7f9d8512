// loggers.tsv: serial number, competitor id, competitor name(s). Qt-free list logic.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "lists/TsvList.h"

// Rows: serial number, competitor id, competitor name(s).
class TLoggerList : public TTsvList<3> {
 public:
  static constexpr const char* kFileName = "loggers.tsv";  // in the current directory
  static constexpr const char* kCantRead = "Can't read Loggers file";
  static constexpr const char* kCantWrite = "Can't write Loggers file";
  // The edit mask of the competitor id column: three digits.
  static constexpr const char* kIdMask = "000;1;?";

  // `id` is what the id column takes from the editor: three digits.
  static bool IsCompetitorId(const std::string& id);

  // First data row whose serial number equals `serial` byte for byte; absent when none.
  std::optional<std::string> FindCompetitorId(const std::string& serial) const;
  std::optional<std::string> FindCompetitorNames(const std::string& serial) const;

  // Data row `row` (from 0) holds nothing but bytes 0 to 32 in all three cells.
  bool IsBlankRow(size_t row) const;
  static bool IsBlank(const Row& row);

  // What OK warns of, each with its rows named (counted from 1), one line each: a serial
  // number given to more than one row (the first of them is the one an identification
  // uses), and rows, blank rows aside, without a serial number, with a serial number that
  // holds a blank or a tab (no logger reports one), without a competitor id or with one that
  // is not three digits. "" when there is nothing to say. The rows are written all the same:
  // serial numbers need not be unique, and the id is written as it stands.
  std::string WarningsText() const;

  // The table becomes the file's rows; when the file cannot be read, one blank row and
  // kCantRead reported.
  void LoadLoggers(const Report& report, const std::filesystem::path& file = kFileName);
  // Writes every row; on failure reports kCantWrite, the old file stays whole and the
  // result is false.
  bool SaveLoggers(const Report& report, const std::filesystem::path& file = kFileName) const;
  // Adds one logger at the end of the file as it stands on disk; the table is the caller's.
  bool AppendLogger(const Row& row, const Report& report,
                    const std::filesystem::path& file = kFileName) const;
};
