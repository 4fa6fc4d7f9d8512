// The tab-separated line format shared by loggers.tsv and tasks.tsv, and the file operations
// behind their load and save. Qt-free; cells are byte strings.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tsv {

// One line's fields: each tab ends a field, the last field runs to the next tab or the line
// end, text after that tab is ignored and a field the line does not reach stays empty.
template <size_t N>
std::array<std::string, N> SplitLine(std::string_view line) {
  std::array<std::string, N> fields;
  size_t begin = 0;
  for (size_t i = 0; i < N && begin <= line.size(); ++i) {
    size_t tab = line.find('\t', begin);
    if (tab == std::string_view::npos) {
      fields[i] = std::string(line.substr(begin));
      break;
    }
    fields[i] = std::string(line.substr(begin, tab - begin));
    begin = tab + 1;
  }
  return fields;
}

// The rows of a whole file. LF ends a line and a CR just before it is dropped; a last line
// without LF still counts. Lines of any length are read whole, so no line becomes two rows.
// A file without lines gives the single blank row the table never goes below.
template <size_t N>
std::vector<std::array<std::string, N>> ParseRows(std::string_view bytes) {
  std::vector<std::array<std::string, N>> rows;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t lf = bytes.find('\n', begin);
    size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (lf != std::string_view::npos && end > begin && bytes[end - 1] == '\r') --end;
    rows.push_back(SplitLine<N>(bytes.substr(begin, end - begin)));
    begin = next;
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

// One line per row, blank rows included: the fields joined by tabs, CR LF at the end.
template <size_t N>
std::string FormatRows(const std::vector<std::array<std::string, N>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < N; ++i) {
      if (i > 0) out += '\t';
      out += row[i];
    }
    out += "\r\n";
  }
  return out;
}

// The whole content of a file, byte for byte; false when it cannot be opened or read.
bool ReadFile(const std::filesystem::path& file, std::string& bytes);

// Writes `bytes` to a temporary file beside `file` and renames it over `file` only once every
// byte is written and the temporary file closed cleanly, so a failure (full disk, missing
// folder, ...) leaves the old file whole. False on any failure.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tsv
