// The lists on any bytes, through the real load and save of both files: no crash, one row
// per line (CR LF, LF and CR alone each end one; at least one row), no tab or line end inside
// a cell, and a save and reload gives back every row, its extra fields and the encoding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "lists/TsvFile.h"

namespace {

namespace fs = std::filesystem;

size_t Lines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t lines = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++lines;
  }
  const bool openLast = !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
  lines += openLast ? 1 : 0;
  return lines == 0 ? 1 : lines;
}

// One folder for the whole run, in the system's temporary folder.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz-lists-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

void Write(const fs::path& file, std::string_view bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

template <class List, class Load, class Save>
void Check(std::string_view bytes, const char* name, Load load, Save save) {
  const fs::path file = Folder() / name;
  Write(file, bytes);
  List list;
  bool reported = false;
  (list.*load)([&](const std::string&) { reported = true; }, file);
  if (reported) std::abort();
  if (list.rows.size() != Lines(bytes)) std::abort();
  for (const auto& row : list.rows) {
    for (const auto& cell : row) {
      if (cell.find_first_of("\t\r\n") != std::string::npos) std::abort();
    }
    if (!row.rest.empty() && row.rest[0] != '\t') std::abort();
    if (row.rest.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  if (!(list.*save)(nullptr, file)) std::abort();
  List again;
  (again.*load)(nullptr, file);
  if (again.rows != list.rows || again.encoding != list.encoding) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check<TLoggerList>(bytes, "loggers.tsv", &TLoggerList::LoadLoggers, &TLoggerList::SaveLoggers);
  Check<TTaskList>(bytes, "tasks.tsv", &TTaskList::LoadTasks, &TTaskList::SaveTasks);
  return 0;
}
