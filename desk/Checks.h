// The checks of a flight at the desk: what tells a flight from a logger left on a car roof,
// a hole in the task window, or a track of another day, while the pilot is still there.
// Each finding is a named warning with its figures and its words for the official.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desk/DeskSettings.h"
#include "desk/IgcReader.h"

struct TTaskWindow;

enum TWarningKind {
  wkGAP,                 // more than maxGap_s between two fixes
  wkTOO_FEW_FIXES,       // fewer than minFixes
  wkINTERVAL,            // the median fix interval is longer than maxInterval_s
  wkDATE_MISMATCH,       // no fix on the task's date, nor inside its window
  wkWINDOW_NOT_COVERED,  // no fix inside the task window
  wkALTITUDE_RANGE,      // an altitude outside minAltitude_m..maxAltitude_m
  wkSPEED_SPIKE,         // a fix far off the line of its neighbours, faster than maxSpeed_m_per_s
  wkINVALID_FIXES,       // B records flagged V
  wkINCOMPLETE,          // the file says its download did not end whole
  wkTIME_BACKWARDS,      // fixes stamped off the time line, or more than maxStepBack_s back
  wkSTUCK_CLOCK,         // stuckClockFixes or more fixes in a row with one time
  wkDAMAGED_RECORDS,     // B records the reader skipped
  wkCOUNT
};

// The names of the warnings, in TWarningKind order: "gap", "too-few-fixes", ...
extern const char* const kWarningNames[wkCOUNT];

// Every limit of the checks, in one place.
struct TCheckLimits {
  int32_t maxGap_s = 50;
  size_t minFixes = 50;
  // The competition's (its settings file); loggers fix every 1 to 10 s.
  int32_t maxInterval_s = TDeskSettings::kDefaultMaxInterval_s;
  int32_t minAltitude_m = -600;
  int32_t maxAltitude_m = 10000;
  double maxSpeed_m_per_s = 100.0;
  // A logger that writes a fix of the second before, or two of one second, is not going back.
  int32_t maxStepBack_s = 2;
  size_t stuckClockFixes = 10;
};
// The limits with the competition's settings.
TCheckLimits CheckLimitsOf(const TDeskSettings& settings);
inline constexpr TCheckLimits kCheckLimits{};

struct TGap {
  int32_t from = 0;  // the fix before the gap
  int32_t to = 0;    // the fix after it
  int32_t Seconds() const { return to - from; }
};

struct TWarning {
  TWarningKind kind = wkGAP;
  std::string text;  // the words for the official
  // gap: its start; speed-spike, altitude-range, time-backwards, stuck-clock: the (first) fix
  // concerned
  int32_t from = 0;
  int32_t to = 0;     // gap: its end
  int64_t count = 0;  // fixes, jumps or records concerned; the number of fixes for too-few-fixes
  // gap: seconds; the interval; the fastest speed; the first altitude out; the longest step
  // back in seconds; the most fixes of one time
  double value = 0;
  const char* Name() const { return kWarningNames[kind]; }
};

struct TFlightCheck {
  size_t fixes = 0;
  int32_t first = 0;  // time of the first and of the last fix (0 without fixes)
  int32_t last = 0;
  std::optional<int32_t> interval_s;  // the median interval between fixes
  std::optional<TIgcDate> date;       // the flight date of the file
  std::string pilot, glider;          // as the file names them (bytes), or empty
  std::vector<TGap> gaps;
  std::vector<TWarning> warnings;  // in TWarningKind order, gaps in time order

  bool Has(TWarningKind kind) const;
  // The names of the warnings raised, each once, in TWarningKind order.
  std::vector<std::string> WarningNames() const;
};

// The checks of a whole flight (read in rmWHOLE). With `task`, also the date and the window
// checks, and the gaps are those that overlap the window.
TFlightCheck CheckFlight(const TIgcFlight& flight, const TTaskWindow* task = nullptr,
                         const TCheckLimits& limits = kCheckLimits);

// "hh:mm:ss" of `t`, followed by " (next day)" when it lies on the UTC day after that of
// `dayOf`, or " (day N)" further on, so that the times of a flight over UTC midnight read
// in their order.
std::string ClockAfterText(int32_t t, int32_t dayOf);

// "h:mm:ss" of a length of time, e.g. "0:02:00".
std::string LengthText(int64_t seconds);
