#include "types/DayPlacer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How far a time of day lies after `from`, the shorter way round the clock: -43200..43199.
int32_t Ahead(int32_t from, int32_t to) {
  int32_t d = to - from;
  // Two times of day lie less than a day apart: the remainder is taken only for others.
  if (d <= -kDaySeconds || d >= kDaySeconds) d %= kDaySeconds;
  if (d < -kDaySeconds / 2) d += kDaySeconds;
  if (d >= kDaySeconds / 2) d -= kDaySeconds;
  return d;
}

// The most records looked at ahead for the end of a run (many fixes a second, events among
// them): beyond it the step is taken as it stands.
constexpr size_t kMostLookedAt = 64;

}  // namespace

TDayLine::TDayLine(std::span<const TDayStamp> stamps, int64_t day) : stamps_(stamps), day_(day) {}

int64_t TDayLine::Nearest(int32_t timeOfDay_s) const {
  if (line_ < 0) return day_ * kDaySeconds + timeOfDay_s;
  return day_ * kDaySeconds + line_ + Ahead(line_, timeOfDay_s);
}

size_t TDayLine::RunEnd(bool early) const {
  const int32_t first = stamps_[next_].timeOfDay_s;
  // Late: the fix after the run must lie before every fix of the run.
  int32_t earliestInRun = Ahead(line_, first);
  size_t fixes = 1;
  const size_t last = std::min(stamps_.size(), next_ + kMostLookedAt);
  for (size_t k = next_ + 1; k < last; ++k) {
    if (!stamps_[k].fix) continue;
    const int32_t ahead = Ahead(line_, stamps_[k].timeOfDay_s);
    const bool goesOn = ahead >= -kStepBackTolerance_s && ahead <= kReturn_s &&
                        (early || ahead < earliestInRun - kStepBackTolerance_s);
    if (goesOn) return k;
    const bool outOfLine = early ? ahead < -kStepBackTolerance_s : ahead > kStepBackTolerance_s;
    if (!outOfLine) return 0;
    if (++fixes > kOutOfLineFixes &&
        std::abs(Ahead(first, stamps_[k].timeOfDay_s)) > kOutOfLineSpan_s)
      return 0;
    earliestInRun = std::min(earliestInRun, ahead);
  }
  return 0;
}

TPlacedStamp TDayLine::Next() {
  const TDayStamp stamp = stamps_[next_];
  const size_t at = next_;
  if (!stamp.fix || at < outOfLineEnd_) {
    ++next_;
    return {Nearest(stamp.timeOfDay_s), stamp.fix ? outOfLine_ : lpON_LINE};
  }
  if (line_ >= 0) {
    const int32_t ahead = Ahead(line_, stamp.timeOfDay_s);
    if (ahead < -kStepBackTolerance_s || ahead > kStepBackTolerance_s) {
      const bool early = ahead < 0;
      if (const size_t end = RunEnd(early)) {
        outOfLineEnd_ = end;
        outOfLine_ = early ? lpEARLY : lpLATE;
        ++next_;
        return {Nearest(stamp.timeOfDay_s), outOfLine_};
      }
    }
    if (stamp.timeOfDay_s + kNextDayStepBack_s < line_) ++day_;
  }
  ++next_;
  line_ = stamp.timeOfDay_s;
  return {day_ * kDaySeconds + stamp.timeOfDay_s, lpON_LINE};
}

void TDayPlacer::Date(int64_t day) {
  if (!dates_.empty() && dates_.back().first == stamps_.size()) {
    dates_.back().second = day;  // two date records in a row: the last one dates what follows
  } else {
    dates_.emplace_back(stamps_.size(), day);
  }
}

std::vector<TPlacedStamp> TDayPlacer::Place() const {
  std::vector<TPlacedStamp> placed;
  placed.reserve(stamps_.size());
  const std::span<const TDayStamp> all(stamps_);
  size_t begin = 0;
  int64_t day = 0;
  for (size_t date = 0; date <= dates_.size(); ++date) {
    const size_t end = date < dates_.size() ? dates_[date].first : stamps_.size();
    TDayLine line(all.subspan(begin, end - begin), day);
    while (!line.Done()) placed.push_back(line.Next());
    if (date < dates_.size()) {
      begin = end;
      day = dates_[date].second;
    }
  }
  return placed;
}
