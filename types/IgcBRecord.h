// The one reading of an IGC B record's fields, with its limits and the tolerances of real
// files, shared by the desk's reader of any logger's files and by the simulator that replays
// them: what one refuses, the other refuses too, in the same words. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One B record as it stands in its line.
struct TIgcBRecord {
  int32_t timeOfDay_s = 0;  // 0..86399
  double latitude = 0.0;    // degrees, north positive
  double longitude = 0.0;   // degrees, east positive
  char validity = 'A';      // 'A' a 3D fix, 'V' flagged invalid by the logger
  int32_t pressureAltitude_m = 0;
  int32_t gnssAltitude_m = 0;
};

// What a reader says of a B record it refuses, before the reason.
inline constexpr std::string_view kDamagedBRecord = "damaged B record";

// B hhmmss DDMMmmm N DDDMMmmm E V PPPPP GGGGG: false when the line is no such record, and
// `why` (when given) then says which field is wrong ("latitude beyond 90 degrees").
bool ParseBRecord(std::string_view line, TIgcBRecord& fix, const char** why = nullptr);

// `count` decimal digits at `first`; false when the line is shorter or one is no digit.
bool IgcDigits(std::string_view text, size_t first, size_t count, int32_t& value);
// A time of day hhmmss at `first`, 00:00:00 to 23:59:59.
bool IgcTimeOfDay(std::string_view text, size_t first, int32_t& seconds);
