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

  // Why OK refuses the table: every key given to more than one row, with the rows named
  // (counted from 1); "" when each key is given once.
  std::string DuplicatesText() const;

  // Data row `row` (from 0) holds nothing but bytes 0 to 32 in all three cells.
  bool IsBlankRow(size_t row) const;
  static bool IsBlank(const Row& row);

  // Why OK refuses rows that the file could not give back to an identification: each row,
  // blank rows aside, without a serial number, with a serial number that holds a blank or a
  // tab, without a competitor id or with one that is not three digits, named with its number
  // (from 1) and the reasons; "" when every row may be written.
  std::string RefusedRowsText() const;
  // The first refused row (from 0) and the column of its first reason; absent when none.
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const;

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
