// What loggers.tsv and tasks.tsv have in common, written once: a table of rows of N text cells
// that never holds fewer than one row, the lookup of a cell by the first row whose column 0
// matches, and the load and save of the whole file. Each list adds its own names, messages
// and blank-row rule. Qt-free; cells are byte strings.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lists/ListEdit.h"
#include "lists/TsvFile.h"

// "rows 2, 3 and 4" of the rows (from 0) given.
inline std::string RowsText(const std::vector<size_t>& group) {
  std::string text = group.size() == 1 ? "row " : "rows ";
  for (size_t i = 0; i < group.size(); ++i) {
    if (i > 0) text += i + 1 == group.size() ? " and " : ", ";
    text += std::to_string(group[i] + 1);
  }
  return text;
}

template <size_t N>
class TTsvList {
 public:
  using Row = TListRow<N>;
  // Shows one message to the operator (an error box in the dialog).
  using Report = std::function<void(const std::string&)>;
  static constexpr size_t kColumns = N;

  // The data rows, in file order; never fewer than one.
  std::vector<Row> rows{Row{}};
  // The file's encoding, which its cells keep; a list never read is a new file, in UTF-8.
  TListEncoding encoding = TListEncoding::kUtf8;
  // The file began with a UTF-8 byte order mark, which a save writes again.
  bool byteOrderMark = false;
  // The file's content as the last load read it; absent when it could not be read.
  std::optional<std::string> readBytes;

  // What a save of the table writes, byte for byte.
  std::string Bytes() const { return tsv::FormatRows(rows, byteOrderMark); }

  // The rows (from 0) that share a column 0 with another row, one group per key in the order
  // of their first rows; keys of bytes 0 to 32 only (blank rows) are no key.
  std::vector<std::vector<size_t>> DuplicateKeys() const {
    std::map<std::string, std::vector<size_t>> byKey;
    std::vector<std::string> order;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (TrimControls(rows[i][0]).empty()) continue;
      auto& group = byKey[rows[i][0]];
      if (group.empty()) order.push_back(rows[i][0]);
      group.push_back(i);
    }
    std::vector<std::vector<size_t>> groups;
    for (const auto& key : order) {
      if (byKey[key].size() > 1) groups.push_back(byKey[key]);
    }
    return groups;
  }

  // Why OK writes nothing: each row with a cell that holds a tab or a line end, which the
  // file has no way to carry, named (counted from 1); "" when every row can be written.
  std::string RefusedRowsText() const {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t column = 0; column < N; ++column) {
        if (rows[i][column].find_first_of("\t\r\n") == std::string::npos) continue;
        text += "Row " + std::to_string(i + 1) + ", column " + std::to_string(column + 1) +
                ": a tab or a line end, which the file cannot carry.\n";
      }
    }
    if (!text.empty()) text += "Nothing was written.";
    return text;
  }
  // The first such cell (row, column from 0); absent when none.
  std::optional<std::pair<size_t, size_t>> FirstRefusedCell() const {
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t column = 0; column < N; ++column) {
        if (rows[i][column].find_first_of("\t\r\n") != std::string::npos)
          return std::make_pair(i, column);
      }
    }
    return std::nullopt;
  }

 protected:
  // Column `column` of the first data row whose column 0 equals `key` byte for byte (same
  // length, case kept, nothing trimmed); absent when no row matches.
  std::optional<std::string> Find(const std::string& key, size_t column) const {
    for (const auto& row : rows) {
      if (row[0] == key) return row[column];
    }
    return std::nullopt;
  }

  // The table becomes the file's rows; when the file cannot be read, one blank row and
  // `cantRead` reported (followed by what the name is, when it is no list: a pipe, a folder,
  // a device, a file beyond kMaxListBytes).
  void Load(const Report& report, const std::filesystem::path& file, const char* cantRead) {
    rows.assign(1, Row{});
    encoding = TListEncoding::kUtf8;
    byteOrderMark = false;
    readBytes.reset();
    std::string bytes, refused;
    if (!tsv::ReadFile(file, bytes, &refused)) {
      // A name that is there but is no list says what it is instead.
      if (report)
        report(refused.empty()
                   ? std::string(cantRead)
                   : std::string(cantRead) + ": " + file.filename().string() + " " + refused);
      return;
    }
    readBytes = bytes;
    rows = tsv::ParseRows<N>(bytes);
    encoding = tsv::IsUtf8(bytes) ? TListEncoding::kUtf8 : TListEncoding::kLatin1;
    byteOrderMark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  }

  // Writes every row; on failure reports `cantWrite`, the old file stays whole and the result
  // is false.
  bool Save(const Report& report, const std::filesystem::path& file, const char* cantWrite) const {
    if (tsv::ReplaceFile(file, tsv::FormatRows(rows, byteOrderMark))) return true;
    if (report) report(cantWrite);
    return false;
  }

  // Adds `row` at the end of the file as it stands on disk (the table's unsaved edits are not
  // written with it); a missing file is made. On failure reports `cantWrite` and the result is
  // false.
  bool AppendToFile(const Row& row, const Report& report, const std::filesystem::path& file,
                    const char* cantWrite) const {
    std::string bytes;
    std::vector<Row> onDisk;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      std::string refused;
      if (!tsv::ReadFile(file, bytes, &refused)) {
        if (report)
          report(refused.empty()
                     ? std::string(cantWrite)
                     : std::string(cantWrite) + ": " + file.filename().string() + " " + refused);
        return false;
      }
      onDisk = tsv::ParseRows<N>(bytes);
      if (bytes.empty()) onDisk.clear();  // an empty file has no row to keep
    }
    onDisk.push_back(row);
    const bool mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (tsv::ReplaceFile(file, tsv::FormatRows(onDisk, mark))) return true;
    if (report) report(cantWrite);
    return false;
  }
};

// The edits that turned `base` (the rows as last read or written) into `mine` (the table),
// carried into `theirs` (the rows the file holds now, written by another desk or program):
// - a row added or changed in the table replaces the first row of `theirs` with its key
//   (column 0) when that row is still as `base` had it; when `theirs` changed that key too,
//   both rows are kept, one after the other, so that the key given twice is marked and
//   nothing is lost; a key `theirs` does not hold is added at the end;
// - a row removed or changed in the table goes from `theirs` where `theirs` still holds it
//   unchanged; a row `theirs` changed stays;
// - every other row of `theirs` stays where it is. Blank rows (`blank`) carry nothing and
//   are not added; rows of keys of bytes 0 to 32 only are matched by their whole content.
template <size_t N, class Blank>
std::vector<TListRow<N>> MergeRows(const std::vector<TListRow<N>>& base,
                                   const std::vector<TListRow<N>>& mine,
                                   const std::vector<TListRow<N>>& theirs, Blank blank) {
  using Row = TListRow<N>;
  // The rows of `from` left over when each row of `other` takes away one equal row.
  auto unmatched = [](const std::vector<Row>& from, const std::vector<Row>& other) {
    std::vector<bool> taken(other.size(), false);
    std::vector<Row> left;
    for (const Row& row : from) {
      size_t i = 0;
      while (i < other.size() && (taken[i] || other[i] != row)) ++i;
      if (i < other.size()) {
        taken[i] = true;
      } else {
        left.push_back(row);
      }
    }
    return left;
  };
  auto keyed = [](const Row& row) { return !TrimControls(row[0]).empty(); };
  auto byKey = [](const std::vector<Row>& rows, const std::string& key) {
    return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r[0] == key; });
  };
  const std::vector<Row> added = unmatched(mine, base);
  const std::vector<Row> removed = unmatched(base, mine);
  // An empty file reads as the single blank row the table never goes below.
  const bool emptyFile = theirs.size() == 1 && blank(theirs[0]);
  std::vector<Row> merged = emptyFile ? std::vector<Row>{} : theirs;
  for (const Row& row : removed) {
    if (blank(row)) continue;
    auto it = std::find(merged.begin(), merged.end(), row);
    // A row this desk changed keeps its place: the changed row takes it below.
    if (it == merged.end()) continue;
    const bool changedHere =
        keyed(row) &&
        std::any_of(added.begin(), added.end(), [&](const Row& a) { return a[0] == row[0]; });
    if (!changedHere) merged.erase(it);
  }
  for (const Row& row : added) {
    if (blank(row)) continue;
    if (!keyed(row)) {
      if (std::find(merged.begin(), merged.end(), row) == merged.end()) merged.push_back(row);
      continue;
    }
    const auto there =
        std::find_if(merged.begin(), merged.end(), [&](const Row& r) { return r[0] == row[0]; });
    if (there == merged.end()) {
      merged.push_back(row);
      continue;
    }
    if (*there == row) continue;
    const auto before = byKey(base, row[0]);
    if (before != base.end() && *there == *before) {
      *there = row;  // only this desk changed it
    } else {
      merged.insert(there + 1, row);  // both did: both kept, the key given twice
    }
  }
  if (merged.empty()) merged.emplace_back();
  return merged;
}
