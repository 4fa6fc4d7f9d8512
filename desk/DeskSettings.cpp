/*
 * Reads the competition's settings file into a TDeskSettings that is usable whatever the file
 * holds. LoadDeskSettings fetches the text, ParseDeskSettings takes it line by line, and the two
 * value parsers leave their output untouched when they refuse a text. That keeps the defaults in
 * force, since the settings start with them and only a valid value overwrites one. Problems are
 * reported as notes added to the caller's list, not as a failure.
 */
#include "desk/DeskSettings.h"

#include <system_error>

#include "types/RegularFile.h"
#include "types/Trim.h"

namespace {

constexpr const char* kMaxIntervalName = "max-interval";
constexpr const char* kSecurityWaitName = "security-wait";

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

std::string LineText(size_t number) {
  return std::string(TDeskSettings::kFileName) + " line " + std::to_string(number) + ": ";
}

}  // namespace

bool ParseMaxInterval(std::string_view text, int32_t& seconds) {
  // Four digits reach the limit of 3600 and cannot overflow the sum. Leading zeros count: "0010"
  // is 10, "00010" is refused.
  if (text.empty() || text.size() > 4) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > TDeskSettings::kMaxMaxInterval_s) return false;
  seconds = value;
  return true;
}

bool ParseSecurityWait(std::string_view text, int32_t& seconds) {
  // Zero is taken here because ParseMaxInterval refuses it. Only the single digit passes; "00"
  // does not.
  if (text == "0") {
    seconds = 0;
    return true;
  }
  int32_t value = 0;
  // The local value keeps seconds unchanged if the number parses but exceeds this setting's own
  // limit. Both limits are 3600 now, so the second test matters once they differ.
  if (!ParseMaxInterval(text, value) || value > TDeskSettings::kMaxSecurityWait_s) return false;
  seconds = value;
  return true;
}

TDeskSettings ParseDeskSettings(std::string_view bytes, std::vector<std::string>& notes) {
  TDeskSettings settings;
  // The line on which each setting was first given; 0 means not yet, as lines count from 1.
  size_t maxIntervalLine = 0, securityWaitLine = 0;
  size_t number = 0;
  // Tolerance: a UTF-8 byte order mark (files saved by editors), and any line end.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty()) {
    ++number;
    const size_t end = bytes.find_first_of("\r\n");
    std::string_view line = bytes.substr(0, end);
    if (end == std::string_view::npos) {
      bytes = {};
    } else {
      // CR LF goes as one line end, so the numbers in the notes match those of an editor.
      bytes.remove_prefix(end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() == '#') continue;
    size_t nameEnd = 0;
    while (nameEnd < line.size() && !Blank(line[nameEnd])) ++nameEnd;
    const std::string_view name = line.substr(0, nameEnd);
    // A name with nothing after it gives an empty value, which the parsers refuse, so it ends in a
    // note.
    const std::string_view value = TrimBlanks(line.substr(nameEnd));
    if (name == kSecurityWaitName) {
      if (securityWaitLine != 0) {
        notes.push_back(LineText(number) + kSecurityWaitName + " given again (first on line " +
                        std::to_string(securityWaitLine) + "), passed over");
        continue;
      }
      // Recorded before the value is checked, so a bad first line still claims the setting:
      // "security-wait x" followed by "security-wait 30" leaves 60, with a note for each line.
      securityWaitLine = number;
      if (!ParseSecurityWait(value, settings.securityWait_s)) {
        notes.push_back(LineText(number) + kSecurityWaitName + " is whole seconds from 0 to " +
                        std::to_string(TDeskSettings::kMaxSecurityWait_s) + ", not \"" +
                        std::string(value) + "\"; " +
                        std::to_string(TDeskSettings::kDefaultSecurityWait_s) + " s is used");
      }
      continue;
    }
    if (name != kMaxIntervalName) {
      notes.push_back(LineText(number) + "unknown setting \"" + std::string(name) +
                      "\", passed over (the settings are " + kMaxIntervalName + " and " +
                      kSecurityWaitName + ")");
      continue;
    }
    if (maxIntervalLine != 0) {
      notes.push_back(LineText(number) + kMaxIntervalName + " given again (first on line " +
                      std::to_string(maxIntervalLine) + "), passed over");
      continue;
    }
    maxIntervalLine = number;
    // On failure maxInterval_s still holds its default, as the note says, because no earlier line
    // can have set it.
    if (!ParseMaxInterval(value, settings.maxInterval_s)) {
      notes.push_back(LineText(number) + kMaxIntervalName + " is whole seconds from 1 to " +
                      std::to_string(TDeskSettings::kMaxMaxInterval_s) + ", not \"" +
                      std::string(value) + "\"; " +
                      std::to_string(TDeskSettings::kDefaultMaxInterval_s) + " s is used");
    }
  }
  return settings;
}

TDeskSettings LoadDeskSettings(const std::filesystem::path& folder,
                               std::vector<std::string>& notes) {
  const std::filesystem::path file = folder / TDeskSettings::kFileName;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  // A missing file is normal and gives no note. Any other trouble with the status goes on to the
  // read below, which reports it if it fails.
  if (status.type() == std::filesystem::file_type::not_found) return TDeskSettings{};
  // A few lines written by hand: a file far larger is no settings file, and is not read whole
  // by every command and every rescan.
  std::string bytes, why;
  if (!ReadRegularFile(file, TDeskSettings::kMaxFileBytes, bytes, why)) {
    notes.push_back(std::string(TDeskSettings::kFileName) + " cannot be read (it " + why +
                    "); the default " + std::to_string(TDeskSettings::kDefaultMaxInterval_s) +
                    " s is used for " + kMaxIntervalName);
    return TDeskSettings{};
  }
  return ParseDeskSettings(bytes, notes);
}
