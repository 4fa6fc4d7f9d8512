#include "lists/TsvFile.h"

#include <cstdio>
#include <system_error>

namespace tsv {

bool ReadFile(const std::filesystem::path& file, std::string& bytes) {
  bytes.clear();
  std::FILE* in = std::fopen(file.string().c_str(), "rb");
  if (!in) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
  // A folder opens on some systems and fails only at the first read.
  bool ok = !std::ferror(in);
  std::fclose(in);
  if (!ok) bytes.clear();
  return ok;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::path temp = file;
  temp += ".tmp";
  std::FILE* out = std::fopen(temp.string().c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

}  // namespace tsv
