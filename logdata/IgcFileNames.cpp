#include "logdata/IgcFileNames.h"

#include <algorithm>
#include <cstring>

#include "logdata/IgcRecords.h"
#include "types/BaseLetters.h"
#include "types/Gpstime.h"

namespace {

void AppendAscii(std::string& out, char32_t c) {
  if (c >= 0x20 && c < 0x7F) {
    out += std::strchr("/\\:*?\"<>|", static_cast<int>(c)) ? '_' : static_cast<char>(c);
  } else if (const std::string_view base = BaseLetter(c); !base.empty()) {
    out += base;
  } else {
    out += '_';
  }
}

}  // namespace

std::string SafeFileName(std::string_view name) {
  std::string safe;
  for (char32_t c : TextCharacters(name)) AppendAscii(safe, c);
  if (!safe.empty() && safe[0] == '.') safe[0] = '_';
  return safe;
}

std::string DownloadFileName(std::string_view serialNumber, int32_t transferTime, int copy) {
  const TUtcFields utc = UtcFields(transferTime);
  // A name longer than file systems allow would leave the flight without a file: the serial
  // number is cut in the name (after it is made safe, which may lengthen it), the A and H
  // records keep it whole.
  static_assert(kMaxSerialInFileName + 24 <= kMaxFileNameBytes);
  static_assert(kMaxDownloadFileCopies <= 999);
  std::string serial = SafeFileName(serialNumber).substr(0, kMaxSerialInFileName);
  // A name starting with "-" is taken for an option on a command line, one starting with a
  // blank loses it in most file lists: a logger that gives no serial number, or one that
  // starts so, gets a name that starts with a letter or "_".
  if (serial.empty()) serial = kNoSerialInFileName;
  if (serial[0] == '-' || serial[0] == ' ') serial[0] = '_';
  return serial + "-" + ZeroPadded(utc.year, 4) + ZeroPadded(utc.month, 2) +
         ZeroPadded(utc.day, 2) + "-" + ZeroPadded(utc.hour, 2) + ZeroPadded(utc.minute, 2) +
         ZeroPadded(utc.second, 2) + (copy > 1 ? "-" + std::to_string(copy) : std::string()) +
         ".igc";
}

std::string SavedFileName(std::string_view competitorId, std::string_view taskNumber, char version,
                          std::string_view pilotNames) {
  const auto part = [](std::string_view text) {
    std::string safe = SafeFileName(text);
    std::replace(safe.begin(), safe.end(), ' ', '_');
    return safe;
  };
  std::string id = part(competitorId);
  std::string task = part(taskNumber);
  std::string names = pilotNames.empty() ? std::string() : "_" + part(pilotNames);
  const std::string extension = ".igc";
  // Room for "T", "V" and the version character: the names give way first, then the task,
  // then the id, so that each save still gets a name of its own.
  const size_t fixed = 3 + extension.size();
  const auto length = [&] { return id.size() + task.size() + names.size() + fixed; };
  if (length() > kMaxFileNameBytes)
    names.resize(names.size() - std::min(names.size(), length() - kMaxFileNameBytes));
  if (names == "_") names.clear();
  if (length() > kMaxFileNameBytes)
    task.resize(task.size() - std::min(task.size(), length() - kMaxFileNameBytes));
  if (length() > kMaxFileNameBytes)
    id.resize(id.size() - std::min(id.size(), length() - kMaxFileNameBytes));
  std::string name = id + "T" + task + "V" + version + names;
  if (!name.empty() && name[0] == '.') name[0] = '_';
  return name + extension;
}

char FileVersion(int n) {
  return n <= 9 ? static_cast<char>('0' + n) : static_cast<char>('A' + (n - 10));
}
