#include "desk/Checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "desk/TaskWindowLookup.h"
#include "types/Gpstime.h"

const char* const kWarningNames[wkCOUNT] = {
    "gap",
    "too-few-fixes",
    "interval",
    "date-mismatch",
    "window-not-covered",
    "altitude-range",
    "speed-spike",
    "invalid-fixes",
    "incomplete",
    "time-backwards",
    "stuck-clock",
    "damaged-records",
};

namespace {

constexpr double kEarthRadius_m = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

constexpr int32_t kDay_s = 86400;
// Lines of damaged records named in a warning's words; the rest are counted.
constexpr size_t kNamedLines = 10;

// "yyyy/mm/dd" of a time, UTC.
std::string DayOf(int32_t t) {
  const TUtcFields utc = UtcFields(t);
  return DateText(TIgcDate{utc.year, utc.month, utc.day});
}

// "line 12", "lines 12 and 40", "lines 1, 2, ... 10 and 5 more": the first kNamedLines named.
std::string LinesText(const std::vector<size_t>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (size_t i = 0; i < lines.size() && i < kNamedLines; ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  if (lines.size() > kNamedLines)
    text += " and " + std::to_string(lines.size() - kNamedLines) + " more";
  return text;
}

// "1 fix", "2 fixes".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Distance between two nearby fixes on a sphere, by the flat (equirectangular) projection
// around their mean latitude: consecutive fixes lie metres to kilometres apart, where the
// error is far below the speed limit's margin, and it costs one cosine a pair.
// Without `exact`, a bound without the cosine of the mean latitude: a cosine is at most 1 and
// rounding keeps the order of its operands, so the bound is never below the distance.
double FlatDistance_m(const TIgcFix& a, const TIgcFix& b, bool exact) {
  double dLon = b.longitude - a.longitude;
  if (dLon > 180.0) dLon -= 360.0;  // across the 180th meridian
  if (dLon < -180.0) dLon += 360.0;
  double x = dLon * (kPi / 180.0);
  if (exact) x *= std::cos((a.latitude + b.latitude) * (kPi / 360.0));
  const double y = (b.latitude - a.latitude) * (kPi / 180.0);
  return kEarthRadius_m * std::sqrt(x * x + y * y);
}

double Distance_m(const TIgcFix& a, const TIgcFix& b) {
  return FlatDistance_m(a, b, true);
}

// The point on the straight line from `a` to `b` a `share` of the way along (flat, as above).
TIgcFix Between(const TIgcFix& a, const TIgcFix& b, double share) {
  TIgcFix point = a;
  double dLon = b.longitude - a.longitude;
  if (dLon > 180.0) dLon -= 360.0;
  if (dLon < -180.0) dLon += 360.0;
  point.latitude = a.latitude + (b.latitude - a.latitude) * share;
  point.longitude = a.longitude + dLon * share;
  return point;
}

// Jumps: runs of fixes far off the line of their neighbours. A fix is off when it lies
// further from where the straight line between the fixes before and after it puts it (at its
// time) than maxSpeed_m_per_s would carry it in its shorter interval, and one of its two
// intervals is itself faster than that. A glider flying straight or circling at a steady high
// speed stays on that line; a fix thrown kilometres away and back, or a track that jumps and
// goes on from elsewhere, does not. The fixes beside a jump are off too (their neighbour is
// the jumped one): a run of them is one jump.
struct TJumps {
  int64_t count = 0;
  double fastest_m_per_s = 0;  // the fastest interval at a jump
  int32_t fastestAt = 0;       // the fix furthest off in that jump
};

TJumps FindJumps(const std::vector<const TIgcFix*>& fixes, double maxSpeed_m_per_s) {
  TJumps jumps;
  const size_t n = fixes.size();
  if (n < 3) return jumps;
  // Tolerance: two fixes in one second (or a step back) count as a second apart.
  auto seconds = [&](size_t i) { return std::max(1, fixes[i]->time - fixes[i - 1]->time); };
  // The speed of the interval before fix i, exact where it may pass the limit: below it, the
  // bound without the cosine says all the test needs at a fraction of the cost (a glider's
  // intervals all are).
  auto speed = [&](size_t i) {
    const double bound = FlatDistance_m(*fixes[i - 1], *fixes[i], false) / seconds(i);
    if (bound <= maxSpeed_m_per_s) return bound;
    return Distance_m(*fixes[i - 1], *fixes[i]) / seconds(i);
  };
  bool inRun = false;
  double runFastest = 0, runFurthest = 0;
  int32_t runAt = 0;
  auto endRun = [&] {
    if (!inRun) return;
    inRun = false;
    if (jumps.count == 0 || runFastest > jumps.fastest_m_per_s) {
      jumps.fastest_m_per_s = runFastest;
      jumps.fastestAt = runAt;
    }
    ++jumps.count;
  };
  double speedAfter = speed(1);
  for (size_t i = 1; i + 1 < n; ++i) {
    const TIgcFix& before = *fixes[i - 1];
    const TIgcFix& fix = *fixes[i];
    const TIgcFix& after = *fixes[i + 1];
    const double speedBefore = speedAfter;
    speedAfter = speed(i + 1);
    const double faster = std::max(speedBefore, speedAfter);
    bool off = false;
    double offBy_m = 0;
    if (faster > maxSpeed_m_per_s) {
      const int32_t span = after.time - before.time;
      const double share =
          span > 0 ? std::clamp(double(fix.time - before.time) / span, 0.0, 1.0) : 0.5;
      offBy_m = Distance_m(fix, Between(before, after, share));
      off = offBy_m > maxSpeed_m_per_s * std::min(seconds(i), seconds(i + 1));
    }
    if (!off) {
      endRun();
      continue;
    }
    if (!inRun) {
      inRun = true;
      runFastest = runFurthest = 0;
    }
    runFastest = std::max(runFastest, faster);
    if (offBy_m > runFurthest) {
      runFurthest = offBy_m;
      runAt = fix.time;
    }
  }
  endRun();
  return jumps;
}

void Add(TFlightCheck& check, TWarningKind kind, std::string text, int32_t from = 0, int32_t to = 0,
         int64_t count = 0, double value = 0) {
  TWarning warning;
  warning.kind = kind;
  warning.text = std::move(text);
  warning.from = from;
  warning.to = to;
  warning.count = count;
  warning.value = value;
  check.warnings.push_back(std::move(warning));
}

}  // namespace

TCheckLimits CheckLimitsOf(const TDeskSettings& settings) {
  TCheckLimits limits;
  limits.maxInterval_s = settings.maxInterval_s;
  return limits;
}

std::string ClockAfterText(int32_t t, int32_t dayOf) {
  // Days counted from 1970 both; floor division, so that times before 1970 count alike.
  auto day = [](int64_t time) { return (time >= 0 ? time : time - (kDay_s - 1)) / kDay_s; };
  const int64_t later = day(t) - day(dayOf);
  std::string text = ClockText(t);
  if (later == 1) text += " (next day)";
  if (later > 1) text += " (day " + std::to_string(later + 1) + ")";
  return text;
}

std::string LengthText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return Format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

bool TFlightCheck::Has(TWarningKind kind) const {
  return std::any_of(warnings.begin(), warnings.end(),
                     [kind](const TWarning& w) { return w.kind == kind; });
}

std::vector<std::string> TFlightCheck::WarningNames() const {
  std::vector<std::string> names;
  for (int kind = 0; kind < wkCOUNT; ++kind) {
    if (Has(static_cast<TWarningKind>(kind))) names.emplace_back(kWarningNames[kind]);
  }
  return names;
}

namespace {

// What every check reads, and the result it adds its warning to.
struct TChecking {
  const TIgcFlight& flight;
  // The fixes on the time line: those stamped off it (a clock's glitch) are in the file but
  // not in the flight's time, its gaps or its window.
  const std::vector<TIgcFix>& fixes;
  const TTaskWindow* task;  // the task's window when it can be read, else null
  const TCheckLimits& limits;
  TFlightCheck& check;

  // Times of the track read from the day of its first fix.
  std::string Clock(int32_t t) const { return ClockAfterText(t, check.first); }
};

// wkGAP, maxGap_s: a longer time between two fixes; with a task only the gaps that overlap its
// window.
void CheckGaps(const TChecking& c) {
  for (size_t i = 1; i < c.fixes.size(); ++i) {
    const TIgcFix& before = c.fixes[i - 1];
    const TIgcFix& fix = c.fixes[i];
    if (fix.time - before.time > c.limits.maxGap_s &&
        (!c.task || (before.time <= c.task->to && fix.time >= c.task->from)))
      c.check.gaps.push_back({before.time, fix.time});
  }
  for (const TGap& gap : c.check.gaps) {
    Add(c.check, wkGAP,
        "no fix for " + LengthText(gap.Seconds()) + ", from " + c.Clock(gap.from) + " to " +
            c.Clock(gap.to),
        gap.from, gap.to, 0, gap.Seconds());
  }
}

// wkTOO_FEW_FIXES, minFixes.
void CheckFixCount(const TChecking& c) {
  const size_t fixes = c.flight.fixes.size();
  if (fixes >= c.limits.minFixes) return;
  Add(c.check, wkTOO_FEW_FIXES,
      "only " + Count(static_cast<int64_t>(fixes), "fix", "fixes") +
          Format(" (at least %zu expected)", c.limits.minFixes),
      0, 0, static_cast<int64_t>(fixes));
}

// wkINTERVAL, maxInterval_s: the median interval between fixes, which the result keeps.
void CheckInterval(const TChecking& c) {
  std::vector<int32_t> intervals;
  intervals.reserve(c.fixes.size());
  for (size_t i = 1; i < c.fixes.size(); ++i) {
    const int32_t step = c.fixes[i].time - c.fixes[i - 1].time;
    // Tolerance: a repeated second (or a logger's step back) is not an interval.
    if (step > 0) intervals.push_back(step);
  }
  if (intervals.empty()) return;
  auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
  std::nth_element(intervals.begin(), middle, intervals.end());
  c.check.interval_s = *middle;
  if (*middle <= c.limits.maxInterval_s) return;
  Add(c.check, wkINTERVAL,
      Format("a fix every %d s (at most %d s expected)", *middle, c.limits.maxInterval_s), 0, 0, 0,
      *middle);
}

// wkDATE_MISMATCH, with a task: the file gives no date, or no fix lies on the task's date nor
// inside its window.
void CheckDate(const TChecking& c) {
  if (!c.task) return;
  const TTaskWindow& task = *c.task;
  if (!c.flight.date) {
    Add(c.check, wkDATE_MISMATCH,
        "the file gives no flight date (task of " + DateText(task.date) + ")");
    return;
  }
  // A flight that took off before UTC midnight still belongs to a task of the next day, and a
  // window that runs past midnight takes the fixes of the next morning.
  const int64_t midnight = DaysFromCivil(task.date.year, static_cast<unsigned>(task.date.month),
                                         static_cast<unsigned>(task.date.day)) *
                           kDay_s;
  const bool onTheDay = std::any_of(c.fixes.begin(), c.fixes.end(), [&](const TIgcFix& f) {
    return (f.time >= midnight && f.time < midnight + kDay_s) ||
           (f.time >= task.from && f.time <= task.to);
  });
  if (onTheDay) return;
  std::string days = c.fixes.empty() ? DateText(*c.flight.date) : DayOf(c.fixes.front().time);
  if (!c.fixes.empty() && DayOf(c.fixes.back().time) != days)
    days += " to " + DayOf(c.fixes.back().time);
  Add(c.check, wkDATE_MISMATCH, "flight of " + days + ", task of " + DateText(task.date));
}

// wkWINDOW_NOT_COVERED, with a task: no fix inside its window. A finish before the start is
// not corrected; the main window then takes the segments that begin at or before the finish
// and end at or after the start, and so the track is covered when it reaches over both.
void CheckWindowCovered(const TChecking& c) {
  if (!c.task) return;
  const TTaskWindow& task = *c.task;
  const bool covered =
      task.to < task.from
          ? !c.fixes.empty() && c.fixes.front().time <= task.to && c.fixes.back().time >= task.from
          : std::any_of(c.fixes.begin(), c.fixes.end(), [&task](const TIgcFix& f) {
              return f.time >= task.from && f.time <= task.to;
            });
  if (covered) return;
  // The window and the track each read from the day they start on; when those days differ,
  // each names its date, or the times of two days would read as one.
  const bool twoDays = !c.fixes.empty() && DayOf(task.from) != DayOf(c.check.first);
  auto dated = [twoDays](int32_t t) { return twoDays ? DayOf(t) + " " : std::string(); };
  std::string text = "no fix in the task window " + dated(task.from) + ClockText(task.from) + "-" +
                     ClockAfterText(task.to, task.from);
  if (!c.fixes.empty())
    text += " (the track runs " + dated(c.check.first) + c.Clock(c.check.first) + "-" +
            c.Clock(c.check.last) + ")";
  Add(c.check, wkWINDOW_NOT_COVERED, text, task.from, task.to);
}

// wkALTITUDE_RANGE, minAltitude_m..maxAltitude_m. Both altitudes are looked at: a pressure
// altitude of 0 (no sensor) is inside the range.
void CheckAltitudes(const TChecking& c) {
  int64_t outside = 0;
  int32_t outsideAt = 0, extreme = 0;
  for (const TIgcFix& fix : c.flight.fixes) {
    for (int32_t altitude : {fix.pressureAltitude_m, fix.gnssAltitude_m}) {
      if (altitude >= c.limits.minAltitude_m && altitude <= c.limits.maxAltitude_m) continue;
      if (outside == 0) {
        outsideAt = fix.time;
        extreme = altitude;
      }
      ++outside;
      break;
    }
  }
  if (outside == 0) return;
  Add(c.check, wkALTITUDE_RANGE,
      Count(outside, "fix", "fixes") + Format(" outside %d to %d m, the first at %s (%d m)",
                                              c.limits.minAltitude_m, c.limits.maxAltitude_m,
                                              c.Clock(outsideAt).c_str(), extreme),
      outsideAt, 0, outside, extreme);
}

// wkSPEED_SPIKE, maxSpeed_m_per_s: jumps of the fixes the logger holds valid; those it flagged
// invalid are counted below, not measured: their positions are what the logger itself
// distrusts.
void CheckJumps(const TChecking& c) {
  std::vector<const TIgcFix*> valid;
  valid.reserve(c.fixes.size());
  for (const TIgcFix& fix : c.fixes) {
    if (fix.valid) valid.push_back(&fix);
  }
  const TJumps jumps = FindJumps(valid, c.limits.maxSpeed_m_per_s);
  if (jumps.count == 0) return;
  Add(c.check, wkSPEED_SPIKE,
      Count(jumps.count, "jump", "jumps") +
          Format(" faster than %.0f m/s, the fastest %.0f m/s at %s", c.limits.maxSpeed_m_per_s,
                 jumps.fastest_m_per_s, c.Clock(jumps.fastestAt).c_str()),
      jumps.fastestAt, 0, jumps.count, jumps.fastest_m_per_s);
}

// wkINVALID_FIXES: B records flagged V.
void CheckInvalidFixes(const TChecking& c) {
  const auto invalid = std::count_if(c.flight.fixes.begin(), c.flight.fixes.end(),
                                     [](const TIgcFix& f) { return !f.valid; });
  if (invalid == 0) return;
  Add(c.check, wkINVALID_FIXES,
      Count(invalid, "fix", "fixes") + " flagged invalid (V) by the logger", 0, 0, invalid);
}

// wkINCOMPLETE: the file says its download did not end whole.
void CheckIncomplete(const TChecking& c) {
  if (!c.flight.incomplete) return;
  Add(c.check, wkINCOMPLETE,
      "the download did not end whole" +
          (c.flight.incomplete->empty() ? std::string() : ": " + *c.flight.incomplete));
}

// wkTIME_BACKWARDS: fixes stamped off the time line (a glitch of a few fixes, which the reader
// left out of the flight's time), and steps back of more than maxStepBack_s on the line.
void CheckTimeBackwards(const TChecking& c) {
  int64_t backwards = 0;
  int32_t backwardsAt = 0, longestBack_s = 0;
  for (size_t i = 1; i < c.fixes.size(); ++i) {
    const int32_t step = c.fixes[i].time - c.fixes[i - 1].time;
    if (-step <= c.limits.maxStepBack_s) continue;
    if (backwards++ == 0) backwardsAt = c.fixes[i].time;
    longestBack_s = std::max(longestBack_s, -step);
  }
  std::vector<size_t> early, late;
  const std::vector<TIgcFix>& all = c.flight.fixes;
  for (const TOutOfLineFix& off : c.flight.outOfLine) {
    (off.early ? early : late).push_back(off.line);
    // How far off the line: from the fix on the line before it.
    size_t before = off.fix;
    while (before > 0 && all[before - 1].outOfLine) --before;
    if (before > 0)
      longestBack_s = std::max(longestBack_s, std::abs(all[before - 1].time - all[off.fix].time));
  }
  if (backwards == 0 && c.flight.outOfLine.empty()) return;
  std::string text;
  auto add = [&text](std::string part) { text += (text.empty() ? "" : "; ") + part; };
  if (!early.empty())
    add(Count(static_cast<int64_t>(early.size()), "fix", "fixes") + " stamped early, at " +
        LinesText(early));
  if (!late.empty())
    add(Count(static_cast<int64_t>(late.size()), "fix", "fixes") + " stamped late, at " +
        LinesText(late));
  if (backwards > 0)
    add(Count(backwards, "fix", "fixes") +
        Format(" back in time, the first at %s, the longest step %d s back",
               c.Clock(backwardsAt).c_str(), longestBack_s));
  const int32_t at =
      c.flight.outOfLine.empty() ? backwardsAt : all[c.flight.outOfLine.front().fix].time;
  Add(c.check, wkTIME_BACKWARDS, text, at, 0,
      backwards + static_cast<int64_t>(c.flight.outOfLine.size()), longestBack_s);
}

// wkSTUCK_CLOCK, stuckClockFixes: runs of that many fixes or more with one time.
void CheckStuckClock(const TChecking& c) {
  int64_t stuckFixes = 0, stuckRuns = 0;
  size_t run = 1, longestRun = 0;
  int32_t longestRunAt = 0;
  auto endRun = [&](int32_t time) {
    if (run < c.limits.stuckClockFixes) return;
    stuckFixes += static_cast<int64_t>(run);
    ++stuckRuns;
    if (run > longestRun) {
      longestRun = run;
      longestRunAt = time;
    }
  };
  for (size_t i = 1; i < c.fixes.size(); ++i) {
    const TIgcFix& before = c.fixes[i - 1];
    if (c.fixes[i].time == before.time) {
      ++run;
    } else {
      endRun(before.time);
      run = 1;
    }
  }
  if (!c.fixes.empty()) endRun(c.fixes.back().time);
  if (stuckRuns == 0) return;
  std::string text =
      Format("%zu fixes in a row with the one time %s", longestRun, c.Clock(longestRunAt).c_str());
  if (stuckRuns > 1)
    text +=
        ", " + std::to_string(stuckFixes) + " fixes in " + std::to_string(stuckRuns) + " such runs";
  Add(c.check, wkSTUCK_CLOCK, text, longestRunAt, 0, stuckFixes, static_cast<double>(longestRun));
}

// wkDAMAGED_RECORDS: B records the reader skipped, the first kNamedLines named by line.
void CheckDamagedRecords(const TChecking& c) {
  const std::vector<size_t>& lines = c.flight.damagedLines;
  if (lines.empty()) return;
  const size_t damaged = lines.size();
  Add(c.check, wkDAMAGED_RECORDS,
      Count(static_cast<int64_t>(damaged), "damaged B record", "damaged B records") +
          " skipped: " + LinesText(lines),
      0, 0, static_cast<int64_t>(damaged));
}

// The checks in TWarningKind order, one a warning: the warnings come out in that order.
using TCheck = void (*)(const TChecking&);
constexpr TCheck kChecks[] = {
    CheckGaps,          CheckFixCount,      CheckInterval,   CheckDate,
    CheckWindowCovered, CheckAltitudes,     CheckJumps,      CheckInvalidFixes,
    CheckIncomplete,    CheckTimeBackwards, CheckStuckClock, CheckDamagedRecords,
};
static_assert(std::size(kChecks) == wkCOUNT, "one check a warning");

}  // namespace

TFlightCheck CheckFlight(const TIgcFlight& flight, const TTaskWindow* task,
                         const TCheckLimits& limits) {
  TFlightCheck check;
  check.fixes = flight.fixes.size();
  check.date = flight.date;
  check.pilot = flight.pilot;
  check.glider = flight.glider;
  std::vector<TIgcFix> onLine;
  if (!flight.outOfLine.empty()) {
    onLine.reserve(flight.fixes.size());
    std::copy_if(flight.fixes.begin(), flight.fixes.end(), std::back_inserter(onLine),
                 [](const TIgcFix& f) { return !f.outOfLine; });
  }
  const std::vector<TIgcFix>& fixes = flight.outOfLine.empty() ? flight.fixes : onLine;
  if (!fixes.empty()) {
    check.first = fixes.front().time;
    check.last = fixes.back().time;
  }
  const TChecking checking{flight, fixes, task && task->readable ? task : nullptr, limits, check};
  for (const TCheck each : kChecks) each(checking);
  return check;
}
