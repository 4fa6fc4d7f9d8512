// The route check of a long flight: 40,000 fixes, one a second, along a real task's route (a
// goal line task of five turnpoints), circling in thermals on the way and scratching for its
// last hours near where it lands short of goal, on the FAI sphere and on the ellipsoid, so that
// many fixes compete for the best one; and the same flight made to reach goal. Each reports its
// time against the goal of 5 ms (of_goal: 1 is the goal, less is better) and against the desk's
// checks of the same flight in the same run (of_checks).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "desk/Checks.h"
#include "desk/RouteCheck.h"
#include "desk/RouteGeometry.h"
#include "types/Gpstime.h"

namespace {

constexpr double kGoal_ms = 5.0;
constexpr int kFixes = 40000;
const int32_t kDay = static_cast<int32_t>(DaysFromCivil(2015, 1, 1) * 86400);

TRoute Task(TEarthModel earth) {
  TRoute route;
  route.earth = earth;
  route.turnpoints = {{"FORBE", -33.3608, 147.932, 400, trTAKEOFF},
                      {"FORBE", -33.3608, 147.932, 5000, trSSS},
                      {"CANOWI", -33.55378, 148.67147, 400, trTURNPOINT},
                      {"MOLONG", -33.11155, 148.8816, 5000, trTURNPOINT},
                      {"MANI15", -33.185, 148.68153, 200, trESS}};
  route.sss = 1;
  route.ess = 4;
  route.goal = gkLINE;
  route.date = TIgcDate{2015, 1, 1};
  route.gates = {kDay + 2 * 3600 + 2700, kDay + 3 * 3600};
  return route;
}

// From the takeoff through the route's optimised points, a glide then a thermal in turn, and
// the last quarter of the fixes circling near the landing (`landShort`), else goal.
TIgcFlight Flight(const TRouteGeometry& geo, bool landShort) {
  TIgcFlight flight;
  flight.date = TIgcDate{2015, 1, 1};
  const std::vector<TGeoPoint>& route = geo.Optimised();
  std::vector<TGeoPoint> targets(route.begin() + 1, route.end());
  // Beyond the line, so that it is crossed.
  const TGeoPoint& last = targets.back();
  targets.back() = geo.Destination(last, geo.Azimuth_deg(route[route.size() - 2], last), 300);
  if (landShort) targets.back() = geo.Destination(route[3], geo.Azimuth_deg(route[3], last), 9000);
  const int travelling = landShort ? kFixes * 3 / 4 : kFixes;
  double legs = geo.Distance_m({-33.3608, 147.932}, targets[0]);
  for (size_t i = 1; i < targets.size(); ++i) legs += geo.Distance_m(targets[i - 1], targets[i]);
  // Half the time gliding, half circling (150 m circles drifting with the wind).
  const double glide_m = 2.0 * legs / travelling;
  TGeoPoint at{-33.3608, 147.932};
  size_t target = 0;
  for (int i = 0; i < kFixes; ++i) {
    const bool circling = (i / 120) % 2 == 1 || i >= travelling;
    TGeoPoint fix = at;
    if (circling) {
      const double turn = i * 2 * 3.14159265358979 / 30;
      fix = geo.Destination(at, turn * 57.2957795, 150);
      at = geo.Destination(at, 45, 1.5);
    } else if (target < targets.size()) {
      const double left = geo.Distance_m(at, targets[target]);
      at = geo.Destination(at, geo.Azimuth_deg(at, targets[target]), std::min(glide_m, left));
      if (left <= glide_m) ++target;
      fix = at;
    }
    flight.fixes.push_back({kDay + 2 * 3600 + i, fix.latitude, fix.longitude, 800, 800, true});
  }
  return flight;
}

void Check(benchmark::State& state, bool landShort) {
  // Arg 0 the FAI sphere, 1 the WGS84 ellipsoid.
  const TRouteGeometry geo(Task(state.range(0) == 0 ? emFAI_SPHERE : emWGS84));
  const TIgcFlight flight = Flight(geo, landShort);
  TRouteCheck check;
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    check = CheckFlightRoute(flight, geo);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(check);
  }
  ms /= static_cast<double>(state.iterations());
  const auto c0 = std::chrono::steady_clock::now();
  constexpr int kRounds = 20;
  for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(CheckFlight(flight));
  const double checks_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count() /
      kRounds;
  state.counters["fixes"] = kFixes;
  state.counters["goal"] = check.goal;
  state.counters["km"] = check.distance_m / 1000.0;
  state.counters["ms"] = ms;
  state.counters["of_goal"] = ms / kGoal_ms;
  state.counters["of_checks"] = ms / checks_ms;
}

void BM_RouteCheckLandedShort(benchmark::State& state) {
  Check(state, true);
}
void BM_RouteCheckGoal(benchmark::State& state) {
  Check(state, false);
}

}  // namespace

BENCHMARK(BM_RouteCheckLandedShort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteCheckGoal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
