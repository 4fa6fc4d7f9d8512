// The names the IGC files are given: the automatic file of a download and the saved file of a
// task, both relative to the working directory, and the rule that keeps any name there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The name with every character that some file system refuses or reads as a path
// (/ \ : * ? " < > |, control characters) turned into "_"; a name of dots alone gets a
// leading "_". Other bytes stay as they are.
std::string SafeFileName(std::string_view name);

// The automatic file: serial number "-" yyyymmdd "-" hhmmss ".igc", the moment broken down as
// UTC.
std::string DownloadFileName(std::string_view serialNumber, int32_t transferTime);

// A saved file: competitor id "T" task "V" version, then "_" and the pilot names when there
// are any, blanks turned into "_", ".igc".
std::string SavedFileName(std::string_view competitorId, std::string_view taskNumber, char version,
                          std::string_view pilotNames);

// The version that follows `version`: 1 to 9, then A, B and so on.
char NextFileVersion(char version);
