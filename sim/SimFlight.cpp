/*
 * Builds the simulated logger's flight from IGC text or from a seed. Reading takes two steps: the
 * line loop stores points and events without final times and hands their times of day to a day
 * placer in the same order; a second loop then walks the placed stamps and writes the times back
 * into both lists. The generator counts time forward itself and takes its random values from one
 * sequence, so adding or reordering draws changes the flight a seed gives.
 */
#include "sim/SimFlight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "types/DayPlacer.h"
#include "types/Gpstime.h"
#include "types/IgcBRecord.h"
#include "types/IgcDateRecord.h"

namespace {

// E record: E HHMMSS TLC.
constexpr size_t kEventTime = 1;
constexpr size_t kEventCode = 7;
constexpr size_t kEventSize = 10;

}  // namespace

// Stops at the first bad line, so on false the flight can hold points and events whose times were
// never placed.
bool ReadIgcFlight(std::string_view text, TSimFlight& flight, std::string& error) {
  flight = {};
  // The days of the desk's reader: the file's records are placed once all are read.
  TDayPlacer days;
  bool haveDate = false;
  // Events seen before any fix take the first fix's position once it is known.
  size_t eventsBeforeFix = 0;
  size_t lineNo = 0;
  int32_t lastTime = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline needs its own case: npos + 1 wraps to 0, so the same text
    // would come back and the loop would not end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(lineNo) + ": ";

    if (line.starts_with("HFDTE")) {
      TIgcDate date;
      if (!ParseDateRecord(line, date)) {
        error = where + "unreadable HFDTE date";
        return false;
      }
      days.Date(DaysFromCivil(date.year, static_cast<unsigned>(date.month),
                              static_cast<unsigned>(date.day)));
      haveDate = true;
    } else if (line.starts_with("B")) {
      if (!haveDate) {
        error = where + "fix before the HFDTE date";
        return false;
      }
      TIgcBRecord b;
      const char* why = "";
      // The desk's own reading: a fix the desk refuses is never replayed.
      if (!ParseBRecord(line, b, &why)) {
        error = where + std::string(kDamagedBRecord) + ": " + why;
        return false;
      }
      MlrTrackPoint p;
      p.latitude = b.latitude;
      p.longitude = b.longitude;
      const int32_t press = b.pressureAltitude_m, gnss = b.gnssAltitude_m;
      days.Fix(b.timeOfDay_s);
      // A GNSS altitude of 0 counts as absent: 0 with pressure 350 gives 350, but -12 with
      // pressure 40 gives 0.
      p.altitude = std::max(0, gnss != 0 ? gnss : press);
      p.recordWord = static_cast<int32_t>(flight.track.size() & 0xFFFF);
      if (flight.track.empty()) {
        for (size_t i = 0; i < eventsBeforeFix; ++i) {
          static_cast<MlrPoint&>(flight.events[i]) = {flight.events[i].time, p.latitude,
                                                      p.longitude, p.altitude};
        }
      }
      flight.track.push_back(p);
    } else if (line.starts_with("E")) {
      if (!haveDate) {
        error = where + "event before the HFDTE date";
        return false;
      }
      int32_t tod;
      if (line.size() < kEventSize || !IgcTimeOfDay(line, kEventTime, tod)) {
        error = where + "malformed event";
        return false;
      }
      MlrWayPoint e;
      if (!flight.track.empty()) static_cast<MlrPoint&>(e) = flight.track.back();
      days.Event(tod);
      e.name = std::string(line.substr(kEventCode, 3));
      // Events read while the track is empty are the first in the list, so a count is enough to
      // find them when the first fix comes.
      if (flight.track.empty()) ++eventsBeforeFix;
      flight.events.push_back(e);
    }
  }
  if (!haveDate) {
    error = "no HFDTE date";
    return false;
  }
  // The times, and the start flag of each recording. A fix stamped off the time line (a
  // clock's glitch) is replayed as the file has it, and is no gap.
  const std::vector<TPlacedStamp> placed = days.Place();
  const std::vector<TDayStamp>& stamps = days.Stamps();
  size_t fix = 0, event = 0;
  bool first = true;
  for (size_t i = 0; i < placed.size(); ++i) {
    const auto time = static_cast<int32_t>(placed[i].time);
    if (!stamps[i].fix) {
      flight.events[event++].time = time;
      continue;
    }
    MlrTrackPoint& p = flight.track[fix++];
    p.time = time;
    const bool onLine = placed[i].line == lpON_LINE;
    p.startFlag = first || (onLine && p.time - lastTime > kRecordingGap) ? 1 : 0;
    // A fix off the time line leaves the reference alone: after 100, a stray 5000 and then 101,
    // the difference is 1 and no recording starts.
    if (onLine || first) lastTime = p.time;
    first = false;
  }
  return true;
}

TSimFlight GenerateFlight(int points, uint32_t seed) {
  TSimFlight flight;
  if (points <= 0) return flight;
  TSimRandom rng(seed);
  const int64_t day = UtcFromFields(2024, 3, 1 + static_cast<int64_t>(seed % 200), 0, 0, 0);
  int32_t t = static_cast<int32_t>(day + 9 * 3600 + rng.Below(3600));

  // Recording lengths: a handful of parts of random size, each at least one point.
  const int recordings = points < 4 ? 1 : std::min(3 + points / 5000, 8);
  std::vector<int> cuts;  // index of the first point of each recording after the first
  while (static_cast<int>(cuts.size()) < recordings - 1) {
    const int c = 1 + static_cast<int>(rng.Below(static_cast<uint32_t>(points - 1)));
    if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
  }
  // The binary search in the point loop needs the cuts in order.
  std::sort(cuts.begin(), cuts.end());

  auto event = [&](int32_t time, const MlrPoint& at) {
    static const char* const kNames[] = {"PEV", "TP%03d", "WP%04d"};  // 3, 5 and 6 characters
    const int i = static_cast<int>(flight.events.size());
    char name[16];
    std::snprintf(name, sizeof name, kNames[i % 3], i);
    MlrWayPoint e;
    static_cast<MlrPoint&>(e) = at;
    e.time = time;
    e.name = name;
    flight.events.push_back(e);
  };

  const int peak = points / 2;
  for (int i = 0; i < points; ++i) {
    const bool newRecording = i == 0 || std::binary_search(cuts.begin(), cuts.end(), i);
    if (i > 0) {
      if (newRecording) {
        // 60 to 1859 s, over kRecordingGap, while steps inside a recording stay within 5 s and so
        // never look like a gap.
        const int32_t gap = 60 + static_cast<int32_t>(rng.Below(1800));
        event(t + gap / 2, flight.track.back());  // pressed while the logger was not recording
        t += gap;
      } else {
        t += rng.Below(8) == 0 ? 2 + static_cast<int32_t>(rng.Below(4)) : 1;  // 2..5 s
      }
    }
    const double f = points > 1 ? static_cast<double>(i) / (points - 1) : 0.0;
    MlrTrackPoint p;
    p.time = t;
    p.latitude = 0.4 - 0.8 * f + 0.001 * std::sin(i * 0.05);
    p.longitude = 179.7 + 0.6 * f;
    // At f = 0.75 the sum is 180.15, which becomes -179.85.
    if (p.longitude > 180.0) p.longitude -= 360.0;
    p.altitude = std::round(9999.0 * std::sin(std::numbers::pi * f) * 10.0) / 10.0;
    // With an even number of points none falls on the middle of the sine, so the peak is set
    // outright. The ends are set after it: with 2 points the peak index 1 is also the last, and
    // stays at 0.
    if (i == peak) p.altitude = 9999.0;
    if (i == 0 || i == points - 1) p.altitude = 0.0;
    p.recordWord = i & 0xFFFF;
    p.startFlag = newRecording ? 1 : 0;
    flight.track.push_back(p);
    if (i == 0) {
      event(t - 600, p);
      event(t - 120, p);
    } else if (i % 700 == 350) {
      event(t, p);
    }
  }
  std::stable_sort(flight.events.begin(), flight.events.end(),
                   [](const MlrWayPoint& a, const MlrWayPoint& b) { return a.time < b.time; });
  return flight;
}
