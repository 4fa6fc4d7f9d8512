// The tab-separated line format shared by loggers.tsv and tasks.tsv, and the file operations
// behind their load and save. Qt-free; cells are byte strings in the file's own encoding.
//
// Tolerances of files written by hand or by other programs, each handled here:
// - CR LF, LF and CR alone (old Mac editors) each end a line;
// - fields beyond the list's own columns (an organiser's notes) are kept with their row and
//   written back as they were;
// - a UTF-8 byte order mark (Windows editors) is kept and written back;
// - the encoding is taken from the bytes: a file that is valid UTF-8 is UTF-8, any other is a
//   Western single-byte code page read as Latin-1. Cells keep the bytes; only the editors'
//   widgets convert, knowing which of the two the file is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

enum class TListEncoding {
  kUtf8,    // a new file, and every file that is valid UTF-8 (ASCII included)
  kLatin1,  // a Western single-byte code page
};

// One row of a list: its N cells, and what the line held after its N-th field (that tab
// included), kept so that a save gives it back.
template <size_t N>
struct TListRow : std::array<std::string, N> {
  TListRow() = default;
  // The first cells given, the others empty: Row{"S1", "001", "Ann"}.
  template <class... Cells, std::enable_if_t<(sizeof...(Cells) <= N) &&
                                                 (std::is_convertible_v<Cells, std::string> && ...),
                                             int> = 0>
  TListRow(Cells&&... cells)  // implicit, as the array it stands for
      : std::array<std::string, N>{{std::string(std::forward<Cells>(cells))...}} {}
  TListRow(std::array<std::string, N> cells, std::string rest)
      : std::array<std::string, N>(std::move(cells)), rest(std::move(rest)) {}

  std::string rest;
  bool operator==(const TListRow&) const = default;
};

namespace tsv {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF).
bool IsUtf8(std::string_view bytes);

// One line's fields: each tab ends a field, the last field runs to the next tab or the line
// end; what follows that tab is the row's rest. A field the line does not reach stays empty.
template <size_t N>
TListRow<N> SplitLine(std::string_view line) {
  TListRow<N> fields;
  size_t begin = 0;
  for (size_t i = 0; i < N; ++i) {
    size_t tab = line.find('\t', begin);
    if (tab == std::string_view::npos) {
      fields[i] = std::string(line.substr(begin));
      return fields;
    }
    fields[i] = std::string(line.substr(begin, tab - begin));
    begin = tab + 1;
  }
  fields.rest = std::string(line.substr(begin - 1));  // from the N-th tab on
  return fields;
}

// The rows of a whole file. CR LF, LF and CR alone each end a line; a last line without a
// line end still counts. Lines of any length are read whole, so no line becomes two rows.
// A file without lines gives the single blank row the table never goes below. A leading
// UTF-8 byte order mark is not part of the first cell.
template <size_t N>
std::vector<TListRow<N>> ParseRows(std::string_view bytes) {
  std::vector<TListRow<N>> rows;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", begin);
    size_t next = end;
    if (end == std::string_view::npos) {
      end = next = bytes.size();
    } else {
      next = end + 1;
      if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    }
    rows.push_back(SplitLine<N>(bytes.substr(begin, end - begin)));
    begin = next;
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

// One line per row, blank rows included: the fields joined by tabs, the row's rest, CR LF.
template <size_t N>
std::string FormatRows(const std::vector<TListRow<N>>& rows, bool byteOrderMark = false) {
  std::string out = byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (const auto& row : rows) {
    for (size_t i = 0; i < N; ++i) {
      if (i > 0) out += '\t';
      out += row[i];
    }
    out += row.rest;
    out += "\r\n";
  }
  return out;
}

// The largest list read: a competition's lists are a few kB; anything near this is not a list
// (a name linked to a log file or a disk image), and is refused before it fills the memory.
inline constexpr uint64_t kMaxListBytes = 8 * 1024 * 1024;

// The whole content of a file, byte for byte; false when it cannot be opened or read. Only a
// regular file of at most kMaxListBytes is read: a pipe, a folder or a device under the list's
// name is refused at once (nothing waits for a writer or reads without end), and `refused`
// then says why, in words that follow the file's name ("is a pipe, not a file").
bool ReadFile(const std::filesystem::path& file, std::string& bytes,
              std::string* refused = nullptr);

// Replaces the content of `file` with `bytes` so that a failure leaves the old content whole,
// by the one writer of whole files (types/WholeFile.h, TWholeFile::wfREPLACE): a symlinked
// list is saved to the file it points to and stays a link; the old file's permissions and
// owner are kept; a list that gives no one the right to write (mode 0444) is refused, even to
// an administrator; in a folder where no new file can be made but the list itself is
// writable, the list is rewritten in place. False on any failure.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tsv
