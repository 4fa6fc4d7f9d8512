// The readers of loggers.tsv and tasks.tsv on any bytes: no crash, one row per line (at least
// one row), no tab or LF inside a cell, and what is written reads back as the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lists/TsvFile.h"

namespace {

size_t Lines(std::string_view bytes) {
  size_t lines = 0;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t lf = bytes.find('\n', begin);
    ++lines;
    if (lf == std::string_view::npos) break;
    begin = lf + 1;
  }
  return lines == 0 ? 1 : lines;
}

template <size_t N>
void Check(std::string_view bytes) {
  auto rows = tsv::ParseRows<N>(bytes);
  if (rows.size() != Lines(bytes)) std::abort();
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      if (cell.find_first_of("\t\n") != std::string::npos) std::abort();
    }
  }
  if (tsv::ParseRows<N>(tsv::FormatRows(rows)) != rows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check<3>(bytes);
  Check<4>(bytes);
  return 0;
}
