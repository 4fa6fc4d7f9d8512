// The names the IGC files are given: the automatic file of a download and the saved file of a
// task, both relative to the working directory, and the rule that keeps any name there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A name every program and file system takes: printable ASCII only. The bytes are read as
// UTF-8 when they are valid UTF-8 (a list in UTF-8), as Latin-1 otherwise (a list in a Western
// code page); accented Latin letters become their base letters (types/BaseLetters: e acute
// to e, sharp s to ss, L stroke to L, z caron to z, ae ligature to ae), every character that some
// file system refuses or reads as a path (/ \ : * ? " < > |), control characters and anything else
// to "_". A leading "." (a hidden file, or a step up the tree) becomes "_". The IGC records keep
// the names as they are.
std::string SafeFileName(std::string_view name);

// The longest file name written, in bytes: what every file system and archive takes.
constexpr size_t kMaxFileNameBytes = 100;

// The automatic file: serial number "-" yyyymmdd "-" hhmmss ".igc", the moment broken down as
// UTC; a serial number longer than kMaxSerialInFileName bytes gives only its first ones. No
// name starts with "-" or a blank: an empty serial number is written kNoSerialInFileName, a
// leading "-" or blank "_".
// `copy` 2 and on, for a name that another download's file has: "-" copy before ".igc".
inline constexpr size_t kMaxSerialInFileName = 64;
inline constexpr char kNoSerialInFileName[] = "no-serial";
inline constexpr int kMaxDownloadFileCopies = 999;
std::string DownloadFileName(std::string_view serialNumber, int32_t transferTime, int copy = 1);

// A saved file: competitor id "T" task "V" version, then "_" and the pilot names when there
// are any, blanks turned into "_", ".igc", made safe as above. The names are shortened (then
// the task, then the id) so that the whole name stays within kMaxFileNameBytes.
std::string SavedFileName(std::string_view competitorId, std::string_view taskNumber, char version,
                          std::string_view pilotNames);

// The versions of a saved file: 1 to 9, then A to Z; FileVersion(1) is '1', FileVersion(10)
// is 'A', FileVersion(kFileVersions) is 'Z'.
inline constexpr int kFileVersions = 35;
char FileVersion(int n);
