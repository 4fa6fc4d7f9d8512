#include "logdata/IgcFileNames.h"

#include <algorithm>
#include <cstring>

#include "logdata/IgcRecords.h"
#include "types/Gpstime.h"

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) c = '_';
  }
  if (safe.find_first_not_of('.') == std::string::npos) safe.insert(0, "_");
  return safe;
}

std::string DownloadFileName(std::string_view serialNumber, int32_t transferTime) {
  const TUtcFields utc = UtcFields(transferTime);
  return SafeFileName(serialNumber) + "-" + ZeroPadded(utc.year, 4) + ZeroPadded(utc.month, 2) +
         ZeroPadded(utc.day, 2) + "-" + ZeroPadded(utc.hour, 2) + ZeroPadded(utc.minute, 2) +
         ZeroPadded(utc.second, 2) + ".igc";
}

std::string SavedFileName(std::string_view competitorId, std::string_view taskNumber, char version,
                          std::string_view pilotNames) {
  std::string name = std::string(competitorId) + "T" + std::string(taskNumber) + "V" + version;
  if (!pilotNames.empty()) name += "_" + std::string(pilotNames);
  std::replace(name.begin(), name.end(), ' ', '_');
  return SafeFileName(name) + ".igc";
}

char NextFileVersion(char version) {
  return version == '9' ? 'A' : static_cast<char>(version + 1);
}
