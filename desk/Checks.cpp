#include "desk/Checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desk/TaskWindow.h"
#include "types/Gpstime.h"

const char* const kWarningNames[wkCOUNT] = {
    "gap",           "too-few-fixes",      "interval",
    "date-mismatch", "window-not-covered", "altitude-range",
    "speed-spike",   "invalid-fixes",      "incomplete",
};

namespace {

constexpr double kEarthRadius_m = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Clock(int32_t t) {
  return ClockText(t);
}

// "yyyy/mm/dd" of a time, UTC.
std::string DayOf(int32_t t) {
  const TUtcFields utc = UtcFields(t);
  return DateText(TIgcDate{utc.year, utc.month, utc.day});
}

// "1 fix", "2 fixes".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Distance between two nearby fixes on a sphere, by the flat (equirectangular) projection
// around their mean latitude: consecutive fixes lie metres to kilometres apart, where the
// error is far below the speed limit's margin, and it costs one cosine a pair.
double Distance_m(const TIgcFix& a, const TIgcFix& b) {
  double dLon = b.longitude - a.longitude;
  if (dLon > 180.0) dLon -= 360.0;  // across the 180th meridian
  if (dLon < -180.0) dLon += 360.0;
  const double meanLat = (a.latitude + b.latitude) * (kPi / 360.0);
  const double x = dLon * (kPi / 180.0) * std::cos(meanLat);
  const double y = (b.latitude - a.latitude) * (kPi / 180.0);
  return kEarthRadius_m * std::sqrt(x * x + y * y);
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

TFlightCheck CheckFlight(const TIgcFlight& flight, const TTaskWindow* task,
                         const TCheckLimits& limits) {
  TFlightCheck check;
  const std::vector<TIgcFix>& fixes = flight.fixes;
  check.fixes = fixes.size();
  check.date = flight.date;
  if (!fixes.empty()) {
    check.first = fixes.front().time;
    check.last = fixes.back().time;
  }
  const bool window = task && task->readable;

  // Gaps, the intervals and the speeds, in one pass over consecutive fixes.
  std::vector<int32_t> intervals;
  intervals.reserve(fixes.size());
  int64_t spikes = 0;
  double fastest = 0;
  int32_t fastestAt = 0;
  const TIgcFix* lastValid = nullptr;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const TIgcFix& fix = fixes[i];
    if (i > 0) {
      const TIgcFix& before = fixes[i - 1];
      const int32_t step = fix.time - before.time;
      // Tolerance: a repeated second (or a logger's step back) is not an interval.
      if (step > 0) intervals.push_back(step);
      if (step > limits.maxGap_s &&
          (!window || (before.time <= task->to && fix.time >= task->from)))
        check.gaps.push_back({before.time, fix.time});
    }
    // Fixes the logger flagged invalid are counted below, not measured: their positions are
    // what the logger itself distrusts.
    if (!fix.valid) continue;
    if (lastValid) {
      // Tolerance: two fixes in one second count as a second apart.
      const int32_t seconds = std::max(1, fix.time - lastValid->time);
      const double speed = Distance_m(*lastValid, fix) / seconds;
      if (speed > limits.maxSpeed_m_per_s) {
        if (spikes == 0 || speed > fastest) {
          fastest = speed;
          fastestAt = fix.time;
        }
        ++spikes;
      }
    }
    lastValid = &fix;
  }
  if (!intervals.empty()) {
    auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    check.interval_s = *middle;
  }

  for (const TGap& gap : check.gaps) {
    Add(check, wkGAP,
        "no fix for " + LengthText(gap.Seconds()) + ", from " + Clock(gap.from) + " to " +
            Clock(gap.to),
        gap.from, gap.to, 0, gap.Seconds());
  }
  if (fixes.size() < limits.minFixes) {
    Add(check, wkTOO_FEW_FIXES,
        "only " + Count(static_cast<int64_t>(fixes.size()), "fix", "fixes") +
            Format(" (at least %zu expected)", limits.minFixes),
        0, 0, static_cast<int64_t>(fixes.size()));
  }
  if (check.interval_s && *check.interval_s != limits.expectedInterval_s) {
    Add(check, wkINTERVAL,
        Format("a fix every %d s (every %d s expected)", *check.interval_s,
               limits.expectedInterval_s),
        0, 0, 0, *check.interval_s);
  }
  if (task && task->readable) {
    if (!flight.date) {
      Add(check, wkDATE_MISMATCH,
          "the file gives no flight date (task of " + DateText(task->date) + ")");
    } else {
      // A flight of another day is one with no fix on the task's date nor inside its window:
      // a flight that took off before UTC midnight still belongs to a task of the next day,
      // and a window that runs past midnight takes the fixes of the next morning.
      const int64_t midnight =
          DaysFromCivil(task->date.year, static_cast<unsigned>(task->date.month),
                        static_cast<unsigned>(task->date.day)) *
          86400;
      const bool onTheDay = std::any_of(fixes.begin(), fixes.end(), [&](const TIgcFix& f) {
        return (f.time >= midnight && f.time < midnight + 86400) ||
               (f.time >= task->from && f.time <= task->to);
      });
      if (!onTheDay) {
        std::string days = fixes.empty() ? DateText(*flight.date) : DayOf(fixes.front().time);
        if (!fixes.empty() && DayOf(fixes.back().time) != days)
          days += " to " + DayOf(fixes.back().time);
        Add(check, wkDATE_MISMATCH, "flight of " + days + ", task of " + DateText(task->date));
      }
    }
    const bool covered = std::any_of(fixes.begin(), fixes.end(), [task](const TIgcFix& f) {
      return f.time >= task->from && f.time <= task->to;
    });
    if (!covered) {
      std::string text = "no fix in the task window " + Clock(task->from) + "-" + Clock(task->to);
      if (!fixes.empty()) {
        text += " (the track runs " + Clock(check.first) + "-" + Clock(check.last) + ")";
      }
      Add(check, wkWINDOW_NOT_COVERED, text, task->from, task->to);
    }
  }

  // Both altitudes are looked at: a pressure altitude of 0 (no sensor) is inside the range.
  int64_t outside = 0;
  int32_t outsideAt = 0, extreme = 0;
  for (const TIgcFix& fix : fixes) {
    for (int32_t altitude : {fix.pressureAltitude_m, fix.gnssAltitude_m}) {
      if (altitude >= limits.minAltitude_m && altitude <= limits.maxAltitude_m) continue;
      if (outside == 0) {
        outsideAt = fix.time;
        extreme = altitude;
      }
      ++outside;
      break;
    }
  }
  if (outside > 0) {
    Add(check, wkALTITUDE_RANGE,
        Count(outside, "fix", "fixes") + Format(" outside %d to %d m, the first at %s (%d m)",
                                                limits.minAltitude_m, limits.maxAltitude_m,
                                                Clock(outsideAt).c_str(), extreme),
        outsideAt, 0, outside, extreme);
  }
  if (spikes > 0) {
    Add(check, wkSPEED_SPIKE,
        Count(spikes, "jump", "jumps") + Format(" faster than %.0f m/s, the fastest %.0f m/s at %s",
                                                limits.maxSpeed_m_per_s, fastest,
                                                Clock(fastestAt).c_str()),
        fastestAt, 0, spikes, fastest);
  }
  const auto invalid =
      std::count_if(fixes.begin(), fixes.end(), [](const TIgcFix& f) { return !f.valid; });
  if (invalid > 0) {
    Add(check, wkINVALID_FIXES,
        Count(invalid, "fix", "fixes") + " flagged invalid (V) by the logger", 0, 0, invalid);
  }
  if (flight.incomplete) {
    Add(check, wkINCOMPLETE,
        "the download did not end whole" +
            (flight.incomplete->empty() ? std::string() : ": " + *flight.incomplete));
  }
  return check;
}
