/*
 * Passes the list files' encoding check, bounded read and replacing write to the shared helpers.
 */
#include "lists/TsvFile.h"

#include "types/RegularFile.h"
#include "types/Utf8.h"
#include "types/WholeFile.h"

namespace tsv {

bool IsUtf8(std::string_view bytes) {
  // The leading :: picks the global function; without it this one would call itself without end.
  return ::IsUtf8(bytes);
}

bool ReadFile(const std::filesystem::path& file, std::string& bytes, std::string* refused) {
  std::string why;
  bool isRefused = false;
  const bool ok = ReadRegularFile(file, kMaxListBytes, bytes, why, &isRefused);
  if (refused) *refused = isRefused ? why : std::string();
  return ok;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  return WriteWholeFile(file.string(), bytes, TWholeFile::wfREPLACE);
}

}  // namespace tsv
