// The flight the simulated logger holds: its track and its pilot events, already on the
// program's time scale. Read from an IGC file or made up from a seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/LogTypes.h"

struct TSimFlight {
  std::vector<MlrTrackPoint> track;
  std::vector<MlrWayPoint> events;
};

// Reads the fixes (B) and events (E) of an IGC file. Times come from the HFDTE date and the
// record's time of day, rolling over at midnight; the first point and the first one after a
// gap of more than kRecordingGap seconds carry the start flag. Altitude is the GNSS one,
// else the pressure one, never below 0. Each event takes the name of its three-letter code
// and the position of the fix nearest before it (or the first fix). False with `error` set
// when the file has no date or a malformed fix.
bool ReadIgcFlight(std::string_view text, TSimFlight& flight, std::string& error);

inline constexpr int32_t kRecordingGap = 5;

// A flight of `points` track points made up from `seed`, the same for the same arguments: a
// few recordings separated by gaps, pilot events (some before the first point, one in a
// gap), a path across the equator and the 180th meridian (longitudes stay in (-180, 180]),
// altitudes that reach both 0 m and 9,999 m.
TSimFlight GenerateFlight(int points, uint32_t seed);

// Small deterministic generator (xorshift), so that flights and faults repeat exactly.
class TSimRandom {
 public:
  explicit TSimRandom(uint64_t seed)
      : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    if (state_ == 0) state_ = 1;
  }
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  uint64_t state_;
};
