// The route check: one walk over the fixes in time order, tagging the turnpoints in their
// order, then the best fix for the distance found among the few that can be it.
#include "desk/RouteCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desk/Checks.h"
#include "types/Gpstime.h"

const char* const kRouteVerdictNames[rvCOUNT] = {"checked", "other-date", "no-fixes"};
const char* const kRouteOutcomeNames[roCOUNT] = {"goal", "ess", "landed out", "no start"};

std::string MomentText(int32_t t) {
  const TUtcFields f = UtcFields(t);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

namespace {

constexpr int32_t kDay_s = 86400;

// The fixes a route check uses, with their places on the sphere.
struct TTrack {
  std::vector<const TIgcFix*> fixes;
  std::vector<TUnitVector> at;
  TGeoPoint Point(size_t i) const { return {fixes[i]->latitude, fixes[i]->longitude}; }
};

class TWalk {
 public:
  TWalk(const TRouteGeometry& geo, const TTrack& track)
      : geo_(geo),
        route_(geo.Route()),
        track_(track),
        // The search's sphere is the FAI sphere; the ellipsoid's distances differ from its
        // by less than 0.7 %, so only a fix that close to an edge is measured on the model.
        margin_(route_.earth == emFAI_SPHERE ? 1e-6 : 0.007) {}

  // The distance of fix `i` from the centre of turnpoint `k`, on the model.
  double FromCentre(size_t k, size_t i) const {
    const TRouteTurnpoint& tp = route_.turnpoints[k];
    return geo_.Distance_m(track_.Point(i), {tp.latitude, tp.longitude});
  }

  // Fix `i` lies inside (or on) the cylinder of turnpoint `k`, with the tolerance.
  bool Inside(size_t k, size_t i, double sphere_m) const {
    const double edge = route_.turnpoints[k].radius_m * (1.0 + route_.tolerance);
    const double slack = sphere_m * margin_ + 0.01;
    if (sphere_m - slack > edge) return false;
    if (sphere_m + slack < edge) return true;
    return FromCentre(k, i) <= edge;
  }

  // The moment the way between fixes i-1 and i crossed the edge of turnpoint `k`, to the
  // second below (as the scorer gives it): the way taken straight in the frame of the
  // turnpoint's centre, so that a way past the centre crosses where it does.
  int32_t EdgeTime(size_t k, size_t i) const {
    const int32_t tb = track_.fixes[i]->time;
    if (i == 0) return tb;
    const int32_t ta = track_.fixes[i - 1]->time;
    const TRouteTurnpoint& tp = route_.turnpoints[k];
    double ax = 0, ay = 0, bx = 0, by = 0;
    geo_.Frame({tp.latitude, tp.longitude}, track_.Point(i - 1), ax, ay);
    geo_.Frame({tp.latitude, tp.longitude}, track_.Point(i), bx, by);
    // |a + s (b - a)| = r: the first root in [0, 1].
    const double dx = bx - ax, dy = by - ay;
    const double qa = dx * dx + dy * dy, qb = 2 * (ax * dx + ay * dy),
                 qc = ax * ax + ay * ay - tp.radius_m * tp.radius_m;
    double s = 1.0;
    const double disc = qb * qb - 4 * qa * qc;
    if (qa > 0 && disc >= 0) {
      const double root = std::sqrt(disc);
      const double s1 = (-qb - root) / (2 * qa), s2 = (-qb + root) / (2 * qa);
      s = s1 >= 0 && s1 <= 1 ? s1 : s2 >= 0 && s2 <= 1 ? s2 : 1.0;
    }
    return static_cast<int32_t>(std::floor(ta + s * (tb - ta)));
  }

  // The goal line crossed between fixes i-1 and i from the side of the last leg: its moment.
  std::optional<int32_t> LineCrossing(size_t i) const {
    if (i == 0) return std::nullopt;
    double a0 = 0, c0 = 0, a1 = 0, c1 = 0;
    geo_.GoalLineFrameEstimate(track_.at[i - 1], a0, c0);
    geo_.GoalLineFrameEstimate(track_.at[i], a1, c1);
    const double r = route_.turnpoints.back().radius_m * (1.0 + route_.tolerance);
    const double slack = 0.01 * (std::abs(a0) + std::abs(a1)) + 1.0;
    if (a0 > slack || a1 < -slack) return std::nullopt;
    if (std::min(std::abs(c0), std::abs(c1)) > r * 1.01 + std::abs(c1 - c0) + slack)
      return std::nullopt;
    geo_.GoalLineFrame(track_.Point(i - 1), a0, c0);
    geo_.GoalLineFrame(track_.Point(i), a1, c1);
    if (!(a0 < 0 && a1 >= 0)) return std::nullopt;
    const double s = -a0 / (a1 - a0);
    if (std::abs(c0 + s * (c1 - c0)) > r) return std::nullopt;
    const int32_t ta = track_.fixes[i - 1]->time, tb = track_.fixes[i]->time;
    return static_cast<int32_t>(std::floor(ta + s * (tb - ta)));
  }

  void Run(TRouteCheck& out) {
    const size_t n = route_.turnpoints.size();
    const size_t m = track_.fixes.size();
    const bool line = route_.goal == gkLINE;
    size_t next = 0;
    // The flight begins at the takeoff.
    if (route_.turnpoints.front().role == trTAKEOFF && route_.sss > 0) {
      out.tags.push_back({0, track_.fixes.front()->time});
      next = 1;
    }
    std::vector<uint16_t> state(m);
    std::vector<double> bound(m);
    bool wasInsideStart = false;
    double closest = 1e300;
    for (size_t i = 0; i < m; ++i) {
      const TUnitVector& p = track_.at[i];
      // The start, taken again by each crossing before the turnpoint after it.
      const bool startOpen = next == route_.sss || (next == route_.sss + 1 && !out.tags.empty() &&
                                                    out.tags.back().turnpoint == route_.sss);
      if (startOpen || next <= route_.sss) {
        const double d = TRouteGeometry::Arc_m(p, geo_.Centre(route_.sss));
        const bool inside = Inside(route_.sss, i, d);
        const bool crossed =
            i > 0 && (route_.exitStart ? wasInsideStart && !inside : !wasInsideStart && inside);
        if (i == 0 && !route_.exitStart && inside) {
          // Entering a start the flight begins inside: no crossing yet.
        } else if (crossed && startOpen) {
          const int32_t t = EdgeTime(route_.sss, i);
          if (next == route_.sss) {
            out.tags.push_back({route_.sss, t});
            next = route_.sss + 1;
            closest = 1e300;
          } else {
            out.tags.back().time = t;
          }
          out.start = t;
        }
        wasInsideStart = inside;
      }
      while (next > route_.sss && next < n) {
        if (next == n - 1 && line) {
          if (const auto t = LineCrossing(i)) {
            out.tags.push_back({next, *t});
            ++next;
          }
          break;
        }
        const double d = TRouteGeometry::Arc_m(p, geo_.Centre(next));
        if (!Inside(next, i, d)) break;
        out.tags.push_back({next, EdgeTime(next, i)});
        ++next;
        closest = 1e300;
      }
      if (next < n) {
        const double d =
            TRouteGeometry::Arc_m(p, geo_.Centre(next)) - route_.turnpoints[next].radius_m;
        if (d < closest) {
          closest = d;
          closestFix_ = i;
        }
      }
      state[i] = static_cast<uint16_t>(next);
      bound[i] = geo_.RemainingBound_m(p, next);
    }

    for (const TRouteTag& tag : out.tags) {
      if (tag.turnpoint == route_.ess) out.ess = tag.time;
      if (tag.turnpoint == n - 1) out.goalTime = tag.time;
    }
    out.goal = next >= n;
    if (out.start && !route_.gates.empty()) {
      const auto after = std::upper_bound(route_.gates.begin(), route_.gates.end(), *out.start);
      out.early = after == route_.gates.begin();
      out.gate = out.early ? route_.gates.front() : *(after - 1);
    }
    if (out.goal) {
      out.distance_m = out.task_m;
      out.bestFix = m - 1;
      return;
    }
    out.missed = next;
    Missed(next, out);
    Distance(state, bound, out);
  }

 private:
  void Missed(size_t next, TRouteCheck& out) const {
    const size_t i = closestFix_;
    if (next == route_.turnpoints.size() - 1 && route_.goal == gkLINE) {
      double along = 0, across = 0;
      geo_.GoalLineFrame(track_.Point(i), along, across);
      const double r = route_.turnpoints.back().radius_m;
      out.missedBy_m = std::hypot(std::max(0.0, -along), std::max(0.0, std::abs(across) - r));
    } else {
      out.missedBy_m = std::max(0.0, FromCentre(next, i) - route_.turnpoints[next].radius_m);
    }
  }

  // The distance flown from the best fix: the fixes ranked by a bound of what is left from
  // each, the estimate taken only where the bound could still beat the best estimate, and the
  // few best measured on the model.
  void Distance(const std::vector<uint16_t>& state, const std::vector<double>& bound,
                TRouteCheck& out) const {
    const size_t m = bound.size();
    size_t lowest = 0;
    for (size_t i = 1; i < m; ++i)
      if (bound[i] < bound[lowest]) lowest = i;
    const double ceiling = geo_.RemainingEstimate_m(track_.at[lowest], state[lowest]);
    std::vector<size_t> candidates;
    for (size_t i = 0; i < m; ++i)
      if (bound[i] <= ceiling) candidates.push_back(i);
    std::sort(candidates.begin(), candidates.end(),
              [&](size_t a, size_t b) { return bound[a] < bound[b]; });
    std::vector<std::pair<double, size_t>> estimates;
    double best = ceiling;
    for (size_t i : candidates) {
      if (bound[i] > best + 1.0) break;
      const double e = geo_.RemainingEstimate_m(track_.at[i], state[i]);
      estimates.push_back({e, i});
      best = std::min(best, e);
    }
    std::sort(estimates.begin(), estimates.end());
    double remaining = 1e300;
    // The estimate holds the route after the next turnpoint still: the best few measured.
    constexpr size_t kMeasured = 4;
    for (size_t j = 0; j < estimates.size() && j < kMeasured; ++j) {
      if (estimates[j].first > estimates[0].first + 50.0) break;
      const size_t i = estimates[j].second;
      const double r = geo_.Remaining_m(track_.Point(i), state[i]);
      if (r < remaining) {
        remaining = r;
        out.bestFix = i;
      }
    }
    if (estimates.empty()) remaining = out.task_m;
    out.distance_m = std::clamp(out.task_m - remaining, 0.0, out.task_m);
  }

  const TRouteGeometry& geo_;
  const TRoute& route_;
  const TTrack& track_;
  const double margin_;
  size_t closestFix_ = 0;
};

bool OnRouteDay(const TIgcFlight& flight, const TRoute& route) {
  if (!route.date) return true;
  const int64_t day = DaysFromCivil(route.date->year, route.date->month, route.date->day) * kDay_s;
  for (const TIgcFix& fix : flight.fixes) {
    if (fix.time >= day && fix.time < day + kDay_s) return true;
    if (route.takeoffOpen && route.deadline && fix.time >= *route.takeoffOpen &&
        fix.time <= *route.deadline)
      return true;
  }
  return false;
}

}  // namespace

TRouteCheck CheckFlightRoute(const TIgcFlight& flight, const TRouteGeometry& geo) {
  TRouteCheck out;
  out.task_m = geo.TaskDistance_m();
  const TRoute& route = geo.Route();
  out.turnpoints = route.turnpoints.size();
  if (!flight.fixes.empty() && !OnRouteDay(flight, route)) {
    out.verdict = rvOTHER_DATE;
    return out;
  }
  TTrack track;
  track.fixes.reserve(flight.fixes.size());
  track.at.reserve(flight.fixes.size());
  for (const TIgcFix& fix : flight.fixes) {
    // Only the task's hours count; a fix going back in time is a glitch of the clock.
    if (route.takeoffOpen && fix.time < *route.takeoffOpen) continue;
    if (route.deadline && fix.time > *route.deadline) continue;
    if (!track.fixes.empty() && fix.time < track.fixes.back()->time) continue;
    track.fixes.push_back(&fix);
    track.at.push_back(UnitVectorOf(fix.latitude, fix.longitude));
  }
  if (track.fixes.empty()) {
    out.verdict = rvNO_FIXES;
    return out;
  }
  out.verdict = rvCHECKED;
  TWalk(geo, track).Run(out);
  // bestFix is an index of the fixes used: give it as one of the flight's.
  out.bestFix = static_cast<size_t>(track.fixes[out.bestFix] - flight.fixes.data());
  return out;
}

std::string RouteVerdictText(const TRouteCheck& check) {
  char text[160];
  switch (check.verdict) {
    case rvOTHER_DATE:
      return "Not on the task's date: not checked against its route";
    case rvNO_FIXES:
      return "No fix in the task's hours: not checked against its route";
    default:
      break;
  }
  const double km = check.distance_m / 1000.0;
  if (check.goal) {
    std::snprintf(text, sizeof text, "Goal %s \xE2\x80\x93 %.2f km",
                  ClockText(check.goalTime.value_or(0)).c_str(), km);
  } else if (check.ess) {
    std::snprintf(text, sizeof text, "ESS %s, goal missed \xE2\x80\x93 %.2f km",
                  ClockText(*check.ess).c_str(), km);
  } else if (!check.start) {
    std::snprintf(text, sizeof text, "No start taken \xE2\x80\x93 %.2f km", km);
  } else if (check.missed) {
    std::snprintf(text, sizeof text,
                  "Turnpoint %zu missed: closest %.0f m outside \xE2\x80\x93 %.2f km",
                  *check.missed + 1, check.missedBy_m, km);
  } else {
    std::snprintf(text, sizeof text, "%.2f km", km);
  }
  return text;
}

std::shared_ptr<const TRouteGeometry> LoadTaskRoute(const std::filesystem::path& dir,
                                                    const std::string& task,
                                                    const std::optional<TIgcDate>& date,
                                                    std::string& note) {
  note.clear();
  if (task.empty()) return nullptr;
  TRoute route;
  TRouteError error;
  switch (LoadRoute(dir, task, date, route, error)) {
    case rlREAD:
      return std::make_shared<const TRouteGeometry>(std::move(route));
    case rlUNREADABLE:
      note = RouteFile("", task).string() + ": " + error.Text() + "; the route is not used";
      break;
    case rlNONE:
      break;
  }
  return nullptr;
}

TRouteOutcome RouteOutcome(const TRouteCheck& check) {
  if (check.goal) return roGOAL;
  if (check.ess) return roESS;
  return check.start ? roLANDED_OUT : roNO_START;
}

std::optional<TJournalEntry> RouteJournalEntry(const TJournalEntry& of, const std::string& task,
                                               const TRouteCheck& check) {
  if (check.verdict != rvCHECKED) return std::nullopt;
  TJournalEntry entry = of;
  entry.what = kJournalKindNames[jkROUTE];
  entry.task = task;
  entry.verdict = kRouteOutcomeNames[RouteOutcome(check)];
  entry.reason = RouteCheckText(check);
  return entry;
}

std::string RouteCheckText(const TRouteCheck& check) {
  std::string out = RouteVerdictText(check);
  if (check.verdict != rvCHECKED) return out;
  out += "; ";
  if (check.start) {
    out += "start " + ClockText(*check.start);
    if (check.gate)
      out += check.early ? " (" + LengthText(*check.gate - *check.start) +
                               " before the first gate, " + ClockText(*check.gate) + ")"
                         : " (gate " + ClockText(*check.gate) + ")";
    out += ", ";
  }
  out += std::to_string(check.Tagged()) + " of " + std::to_string(check.turnpoints) + " turnpoints";
  if (check.ess) out += ", ESS " + ClockText(*check.ess);
  char km[32];
  std::snprintf(km, sizeof km, ", task %.2f km", check.task_m / 1000.0);
  return out + km;
}

namespace {
std::string JsonTime(const std::optional<int32_t>& t) {
  return t ? "\"" + MomentText(*t) + "\"" : "null";
}
std::string Km(double m) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", m / 1000.0);
  return text;
}
}  // namespace

std::string RouteCheckJson(const TRouteCheck& check) {
  const bool checked = check.verdict == rvCHECKED;
  std::string out =
      "{\"verdict\": \"" + std::string(kRouteVerdictNames[check.verdict]) + "\"" +
      ", \"task_km\": " + Km(check.task_m) + ", \"start\": " + JsonTime(check.start) +
      ", \"gate\": " + JsonTime(check.gate) + ", \"early\": " + (check.early ? "true" : "false") +
      ", \"tagged\": " + std::to_string(check.Tagged()) + ", \"ess\": " + JsonTime(check.ess) +
      ", \"goal\": " + (check.goal ? "true" : "false") +
      ", \"distance_km\": " + (checked ? Km(check.distance_m) : "null") +
      ", \"missed\": " + (check.missed ? std::to_string(*check.missed + 1) : "null") +
      ", \"missed_by_m\": ";
  if (check.missed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", check.missedBy_m);
    out += text;
  } else {
    out += "null";
  }
  return out + "}";
}
