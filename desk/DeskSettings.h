// The competition's own settings, kept in the working folder beside the lists, so that every
// desk on a shared folder checks flights alike. The file is written by hand (or by a script);
// the program only reads it. One setting a line: its name, blanks or a tab, its value; lines
// starting with "#" and blank lines are passed over:
//
//     # settings.tsv of the competition
//     max-interval	20
//     security-wait	60
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct TDeskSettings {
  static constexpr const char* kFileName = "settings.tsv";
  static constexpr int32_t kDefaultMaxInterval_s = 10;
  static constexpr int32_t kMaxMaxInterval_s = 3600;
  static constexpr uint64_t kMaxFileBytes = 64 * 1024;  // larger is refused with a note

  // The longest typical time between fixes the competition accepts (the `interval` check).
  int32_t maxInterval_s = kDefaultMaxInterval_s;
  // How long a file of the inbox whose maker signs its files waits for its security record
  // (a copy still under way) before it is refused.
  static constexpr int32_t kDefaultSecurityWait_s = 60;
  static constexpr int32_t kMaxSecurityWait_s = 3600;
  int32_t securityWait_s = kDefaultSecurityWait_s;

  bool operator==(const TDeskSettings&) const = default;
};

// Whole seconds from 1 to kMaxMaxInterval_s; false for anything else ("", "0", "5.5", "10 s").
bool ParseMaxInterval(std::string_view text, int32_t& seconds);

// Whole seconds from 0 to kMaxSecurityWait_s; false for anything else.
bool ParseSecurityWait(std::string_view text, int32_t& seconds);

// The settings of the file's text. Each line that cannot be used is passed over and named in
// `notes` ("settings.tsv line 2: ..."), with the value used in its place.
TDeskSettings ParseDeskSettings(std::string_view bytes, std::vector<std::string>& notes);

// The settings of the folder: the defaults when it holds no settings file, and when the file
// cannot be read (then with a note saying so): no regular file, or beyond kMaxFileBytes.
TDeskSettings LoadDeskSettings(const std::filesystem::path& folder,
                               std::vector<std::string>& notes);
