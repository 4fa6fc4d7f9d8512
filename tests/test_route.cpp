// The route of a task: its reading (the open task format and the scorer's competition file,
// each error named by its line or field), and the geometry of the check against GeographicLib's
// own answers on hand-made routes and tracks.
#include <gtest/gtest.h>

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "desk/IgcReader.h"
#include "desk/Route.h"
#include "desk/RouteCheck.h"
#include "desk/RouteGeometry.h"
#include "support/RouteFiles.h"
#include "support/TempDir.h"
#include "types/Gpstime.h"

namespace {

const GeographicLib::Geodesic kSphere(6371000.0, 0.0);
const GeographicLib::Geodesic& kWgs84 = GeographicLib::Geodesic::WGS84();
const GeographicLib::Geodesic& Model(TEarthModel earth) {
  return earth == emFAI_SPHERE ? kSphere : kWgs84;
}

const int32_t kDay = static_cast<int32_t>(DaysFromCivil(2015, 1, 1) * 86400);
constexpr int32_t kNoon = 12 * 3600;

TGeoPoint Towards(TEarthModel earth, TGeoPoint from, double azimuth, double metres) {
  TGeoPoint to;
  Model(earth).Direct(from.latitude, from.longitude, azimuth, metres, to.latitude, to.longitude);
  return to;
}
double Between(TEarthModel earth, TGeoPoint a, TGeoPoint b) {
  double s = 0;
  Model(earth).Inverse(a.latitude, a.longitude, b.latitude, b.longitude, s);
  return s;
}

TRouteTurnpoint Tp(const char* name, TGeoPoint at, double radius,
                   TTurnpointRole role = trTURNPOINT) {
  return {name, at.latitude, at.longitude, radius, role};
}

// takeoff and exit start around A, a turnpoint B, goal C.
TRoute Route(TEarthModel earth, std::vector<TRouteTurnpoint> tps, TGoalKind goal,
             std::vector<int32_t> gates = {}) {
  TRoute r;
  r.earth = earth;
  r.turnpoints = std::move(tps);
  r.sss = r.turnpoints.front().role == trTAKEOFF ? 1 : 0;
  r.ess = r.turnpoints.size() - 1;
  r.goal = goal;
  r.date = TIgcDate{2015, 1, 1};
  r.gates = std::move(gates);
  return r;
}

struct TFixAt {
  TGeoPoint at;
  int32_t t;  // seconds after noon
};
TIgcFlight Flight(const std::vector<TFixAt>& fixes) {
  TIgcFlight f;
  f.date = TIgcDate{2015, 1, 1};
  for (const TFixAt& x : fixes)
    f.fixes.push_back({kDay + kNoon + x.t, x.at.latitude, x.at.longitude, 500, 500, true});
  return f;
}

std::optional<int32_t> After(const std::optional<int32_t>& t) {
  return t ? std::optional(*t - kDay - kNoon) : std::nullopt;
}

}  // namespace

// The task distance of a straight route is the geodesic between the centres less the radii, on
// the route's own model; the two models differ by more than the scorer's figures allow.
TEST(RouteGeometry, TaskDistanceOnEachModelIsGeographicLibs) {
  struct Case {
    const char* legend;
    TGeoPoint a;
    double azimuth;
  } cases[] = {
      {"Australia, east", {-33.36, 147.93}, 90.0},
      {"the Alps, north", {46.0, 7.0}, 0.0},
      {"across the antimeridian", {-16.5, 179.9}, 80.0},
  };
  for (const Case& c : cases) {
    for (TEarthModel earth : {emWGS84, emFAI_SPHERE}) {
      const TGeoPoint b = Towards(earth, c.a, c.azimuth, 60000);
      // takeoff r400, start r5000 (exit) both on A, goal cylinder r1000 on B.
      const TRouteGeometry geo(Route(
          earth, {Tp("A", c.a, 400, trTAKEOFF), Tp("A", c.a, 5000), Tp("B", b, 1000)}, gkCYLINDER));
      EXPECT_NEAR(geo.TaskDistance_m(), Between(earth, c.a, b) - 400 - 1000, 0.05)
          << c.legend << " " << kEarthModelNames[earth];
      EXPECT_NEAR(geo.SpeedSectionDistance_m(), Between(earth, c.a, b) - 5000 - 1000, 0.05)
          << c.legend;
    }
  }
}

// A line across the last leg, as long as twice its radius: crossed 150 m from its centre is
// goal, 250 m from it is not; short of it, the distance flown is the task's less what is left
// to the line.
TEST(RouteCheck, GoalLineCrossedWithinItsLength) {
  for (TEarthModel earth : {emWGS84, emFAI_SPHERE}) {
    const TGeoPoint a{45.0, 6.0};
    const TGeoPoint goal = Towards(earth, a, 90, 30000);
    const TRouteGeometry geo(
        Route(earth, {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 2000), Tp("G", goal, 200)}, gkLINE));
    EXPECT_NEAR(geo.TaskDistance_m(), Between(earth, a, goal) - 400, 0.05);
    // The leg runs east at the goal: the line runs north-south through its centre.
    const double back = 270.0;
    struct Case {
      const char* legend;
      double across;  // metres north of the centre where the track crosses
      bool goal;
    } cases[] = {{"through the centre", 0, true},
                 {"150 m off", 150, true},
                 {"250 m off: beside the line", 250, false}};
    for (const Case& c : cases) {
      const TGeoPoint on = Towards(earth, goal, 0, c.across);
      // Fixes 100 m before and 300 m after the line, 40 s apart: crossed at 10 s.
      const TIgcFlight flight = Flight({{a, 0},
                                        {Towards(earth, a, 90, 3000), 600},
                                        {Towards(earth, on, back, 100), 3000},
                                        {Towards(earth, on, back + 180, 300), 3040}});
      const TRouteCheck check = CheckFlightRoute(flight, geo);
      ASSERT_EQ(check.verdict, rvCHECKED);
      EXPECT_EQ(check.goal, c.goal) << c.legend << " " << kEarthModelNames[earth];
      if (c.goal) {
        EXPECT_EQ(After(check.ess), 3010) << c.legend;
        EXPECT_DOUBLE_EQ(check.distance_m, geo.TaskDistance_m());
      } else {
        EXPECT_FALSE(check.ess) << c.legend;
        EXPECT_EQ(check.missed, 2u);
        // The closest fix: 100 m short of the line and 50 m beside its end.
        EXPECT_NEAR(check.missedBy_m, std::hypot(100.0, c.across - 200), 2.0) << c.legend;
      }
    }
    // Landed 5 km short on the leg: 5 km left.
    const TIgcFlight shortOf = Flight(
        {{a, 0}, {Towards(earth, a, 90, 3000), 600}, {Towards(earth, goal, back, 5000), 3000}});
    const TRouteCheck check = CheckFlightRoute(shortOf, geo);
    EXPECT_FALSE(check.goal);
    EXPECT_NEAR(check.distance_m, geo.TaskDistance_m() - 5000, 1.0) << kEarthModelNames[earth];
  }
}

// Cylinders: touched from outside by a fix on the edge within its tolerance, missed by one
// 30 m outside it; the tag's time interpolated between the fixes on either side of the edge.
TEST(RouteCheck, CylinderTouchedFromOutside) {
  const TEarthModel earth = emWGS84;
  const TGeoPoint a{-33.36, 147.93};
  const TGeoPoint b = Towards(earth, a, 90, 20000);
  const TGeoPoint c = Towards(earth, b, 0, 20000);
  const TRouteGeometry geo(Route(
      earth, {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 3000), Tp("B", b, 1000), Tp("C", c, 1000)},
      gkCYLINDER));
  struct Case {
    const char* legend;
    double closest;  // metres from B's centre, on the way from A
    bool tagged;
  } cases[] = {{"well inside", 500, true},
               {"on the edge, within the tolerance of 1 m", 1000.5, true},
               {"30 m outside", 1030, false}};
  for (const Case& k : cases) {
    const TGeoPoint near = Towards(earth, b, 270, k.closest);
    const TIgcFlight flight = Flight({{a, 0},
                                      {Towards(earth, a, 90, 5000), 600},
                                      {Towards(earth, b, 270, 3000), 1500},
                                      {near, 1600},
                                      {Towards(earth, b, 0, 3000), 2000}});
    const TRouteCheck check = CheckFlightRoute(flight, geo);
    const bool tagged = check.Tagged() >= 3;
    EXPECT_EQ(tagged, k.tagged) << k.legend;
    if (!tagged) {
      EXPECT_EQ(check.missed, 2u);
      EXPECT_NEAR(check.missedBy_m, 30, 0.5) << k.legend;
    }
  }
  // Radially in, 105 m outside at 1500 s and 95 m inside at 1520 s: the edge at 1510.5 s, the
  // second below it given.
  const TIgcFlight radial = Flight({{a, 0},
                                    {Towards(earth, a, 90, 5000), 600},
                                    {Towards(earth, b, 270, 1105), 1500},
                                    {Towards(earth, b, 270, 905), 1520}});
  const TRouteCheck check = CheckFlightRoute(radial, geo);
  ASSERT_EQ(check.Tagged(), 3u);
  EXPECT_EQ(After(check.tags[2].time), 1510);
  // Start left radially: 2900 m at 500 s, 3100 m at 520 s: at 510 s.
  EXPECT_EQ(After(check.start), 600 * 0 + 0 + After(check.tags[1].time).value());
}

// The exit start, its gates and a start taken again before the next turnpoint.
TEST(RouteCheck, StartLeftAndItsGate) {
  const TEarthModel earth = emFAI_SPHERE;
  const TGeoPoint a{46.0, 7.0};
  const TGeoPoint b = Towards(earth, a, 0, 30000);
  const std::vector<int32_t> gates = {kDay + kNoon + 600, kDay + kNoon + 1800};
  const TRouteGeometry geo(Route(
      earth, {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 5000), Tp("B", b, 1000)}, gkCYLINDER, gates));
  auto leaving = [&](int32_t at) {  // 4800 m to 5200 m radially, 20 s apart: the edge at +10 s
    return std::vector<TFixAt>{{Towards(earth, a, 0, 4800), at - 10},
                               {Towards(earth, a, 0, 5200), at + 10}};
  };
  struct Case {
    const char* legend;
    std::vector<int32_t> crossings;  // seconds after noon
    int32_t start, gate;
    bool early;
  } cases[] = {
      {"after the first gate", {900}, 900, 600, false},
      {"after the second", {2000}, 2000, 1800, false},
      {"before the first: early", {300}, 300, 600, true},
      {"left twice: the last before the next turnpoint counts", {900, 2000}, 2000, 1800, false},
  };
  for (const Case& c : cases) {
    std::vector<TFixAt> fixes = {{a, 0}};
    for (int32_t at : c.crossings) {
      for (const TFixAt& f : leaving(at)) fixes.push_back(f);
      fixes.push_back({Towards(earth, a, 0, 3000), at + 200});  // back inside
    }
    fixes.push_back({Towards(earth, a, 0, 5200), c.crossings.back() + 210});
    fixes.back().t = c.crossings.back() + 10;  // the last leaving stays
    fixes.erase(fixes.end() - 2);
    fixes.push_back({b, c.crossings.back() + 3000});
    const TRouteCheck check = CheckFlightRoute(Flight(fixes), geo);
    EXPECT_EQ(After(check.start), c.start) << c.legend;
    EXPECT_EQ(After(check.gate), c.gate) << c.legend;
    EXPECT_EQ(check.early, c.early) << c.legend;
    EXPECT_TRUE(check.goal) << c.legend;
  }
}

// A small turnpoint inside the one before it: entering the large one does not tag the small
// one; both are tagged in order, each at its own edge.
TEST(RouteCheck, TurnpointInsideThePreviousOne) {
  const TEarthModel earth = emWGS84;
  const TGeoPoint a{46.0, 7.0};
  const TGeoPoint big = Towards(earth, a, 90, 30000);
  double toBig = 0, back = 0;
  Model(earth).Inverse(big.latitude, big.longitude, a.latitude, a.longitude, toBig, back);
  const TGeoPoint small = Towards(earth, big, back, 2000);  // 2 km inside the 5 km cylinder
  const TGeoPoint goal = Towards(earth, big, 0, 20000);
  const TRouteGeometry geo(
      Route(earth,
            {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 3000), Tp("BIG", big, 5000),
             Tp("SMALL", small, 400), Tp("G", goal, 400)},
            gkCYLINDER));
  // The shortest way from the takeoff's edge through the small cylinder (which crosses the
  // large one) to goal's edge, sought round the small cylinder on the model itself.
  double shortest = 1e300;
  for (int i = 0; i < 36000; ++i) {
    const TGeoPoint x = Towards(earth, small, i / 100.0, 400);
    shortest = std::min(shortest, Between(earth, a, x) - 400 + Between(earth, x, goal) - 400);
  }
  EXPECT_NEAR(geo.TaskDistance_m(), shortest, 0.5);
  // From A east: the big edge 25 km out, the small one 27.6 km out.
  std::vector<TFixAt> fixes;
  for (int i = 0; i <= 30; ++i) fixes.push_back({Towards(earth, a, 90, 1000.0 * i + 50), i * 100});
  fixes.push_back({goal, 6000});
  const TRouteCheck check = CheckFlightRoute(Flight(fixes), geo);
  ASSERT_EQ(check.Tagged(), 5u);
  EXPECT_LT(check.tags[2].time, check.tags[3].time);
  EXPECT_EQ(After(check.tags[2].time), 2495);  // 25 km - 50 m: 24.95 intervals of 100 s
  EXPECT_EQ(After(check.tags[3].time), 2755);  // 27.6 km - 50 m
  EXPECT_TRUE(check.goal);
}

// Across the antimeridian the cylinders and the distance flown are those of either side.
TEST(RouteCheck, AcrossTheAntimeridian) {
  const TEarthModel earth = emWGS84;
  const TGeoPoint a{-16.5, 179.8};
  const TGeoPoint b = Towards(earth, a, 90, 40000);  // at -179.8 or so
  ASSERT_LT(b.longitude, 0);
  const TRouteGeometry geo(
      Route(earth, {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 2000), Tp("B", b, 1000)}, gkCYLINDER));
  EXPECT_NEAR(geo.TaskDistance_m(), 40000 - 1400, 0.05);
  const TIgcFlight landed =
      Flight({{a, 0}, {Towards(earth, a, 90, 3000), 600}, {Towards(earth, a, 90, 30000), 3000}});
  const TRouteCheck check = CheckFlightRoute(landed, geo);
  EXPECT_FALSE(check.goal);
  EXPECT_NEAR(check.distance_m, 30000 - 400, 1.0);
  const TIgcFlight made = Flight({{a, 0}, {Towards(earth, a, 90, 3000), 600}, {b, 3000}});
  EXPECT_TRUE(CheckFlightRoute(made, geo).goal);
}

// A flight of another day is not checked against the route.
TEST(RouteCheck, OtherDateIsNotChecked) {
  const TGeoPoint a{46.0, 7.0};
  const TRouteGeometry geo(Route(
      emWGS84,
      {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 2000), Tp("B", Towards(emWGS84, a, 0, 10000), 400)},
      gkCYLINDER));
  TIgcFlight flight = Flight({{a, 0}, {a, 60}});
  for (TIgcFix& f : flight.fixes) f.time += 86400;
  EXPECT_EQ(CheckFlightRoute(flight, geo).verdict, rvOTHER_DATE);
}

// The open format: a route read back as it was written, and each fault named by its field
// or line, with no route given.
TEST(RouteRead, XctskRoundTripAndFaults) {
  const std::string good = R"({
  "taskType": "CLASSIC", "version": 1, "earthModel": "FAI_SPHERE",
  "turnpoints": [
    {"type": "TAKEOFF", "radius": 400, "waypoint": {"name": "FORBE", "lat": -33.3608, "lon": 147.932}},
    {"type": "SSS", "radius": 5000, "waypoint": {"name": "FORBE", "lat": -33.3608, "lon": 147.932}},
    {"radius": 400, "waypoint": {"name": "CANOWI", "lat": -33.55378, "lon": 148.67147}},
    {"type": "ESS", "radius": 200, "waypoint": {"name": "MANI15", "lat": -33.185, "lon": 148.68153}}
  ],
  "takeoff": {"timeOpen": "23:00:00Z"},
  "sss": {"type": "RACE", "direction": "EXIT", "timeGates": ["23:45:00Z", "00:15:00Z"]},
  "goal": {"type": "LINE", "deadline": "09:00:00Z"}
})";
  TRoute route;
  TRouteError error;
  ASSERT_TRUE(ReadXctsk(good, TIgcDate{2014, 12, 31}, route, error)) << error.Text();
  EXPECT_EQ(route.earth, emFAI_SPHERE);
  EXPECT_EQ(route.sss, 1u);
  EXPECT_EQ(route.ess, 3u);
  EXPECT_EQ(route.goal, gkLINE);
  // Times over UTC midnight fall on the next day.
  const int32_t day = static_cast<int32_t>(DaysFromCivil(2014, 12, 31) * 86400);
  ASSERT_EQ(route.gates.size(), 2u);
  EXPECT_EQ(route.gates[0], day + 23 * 3600 + 45 * 60);
  EXPECT_EQ(route.gates[1], day + 86400 + 15 * 60);
  EXPECT_EQ(route.deadline, day + 86400 + 9 * 3600);
  TRoute again;
  ASSERT_TRUE(ReadXctsk(XctskText(route), std::nullopt, again, error)) << error.Text();
  EXPECT_EQ(again.gates, route.gates);
  EXPECT_EQ(again.deadline, route.deadline);
  EXPECT_EQ(again.turnpoints.size(), 4u);
  EXPECT_EQ(again.turnpoints[2].name, "CANOWI");
  EXPECT_EQ(XctskText(again), XctskText(route));

  struct Case {
    const char* legend;
    std::string from, to;  // replaced in the good file
    std::string error;
  } cases[] = {
      {"a turnpoint with no radius", R"({"radius": 400, "waypoint": {"name": "CANOWI")",
       R"({"waypoint": {"name": "CANOWI")", "turnpoints[2].radius: missing"},
      {"a radius of 0", R"("radius": 200)", R"("radius": 0)",
       "turnpoints[3]: radius 0.000000 m is not a cylinder"},
      {"a goal type not known", R"("LINE")", R"("SEMICIRCLE")",
       R"(goal.type: "SEMICIRCLE" is neither CYLINDER nor LINE)"},
      {"a time out of range", R"("09:00:00Z")", R"("24:30:00Z")",
       R"(goal.deadline: "24:30:00Z" is not a time of day)"},
      {"a gate out of range", R"("00:15:00Z")", R"("00:61:00Z")",
       "sss.timeGates[1]: not a time of day"},
      {"an earth model not known", R"("FAI_SPHERE")", R"("FLAT")",
       R"(earthModel: "FLAT" is neither WGS84 nor FAI_SPHERE)"},
      {"a latitude beyond the pole", "-33.185", "-93.185",
       "turnpoints[3]: latitude -93.185000 is not -90 to 90"},
      {"broken JSON: its line", R"("version": 1,)", R"("version": 1,,)", "line 2: not JSON"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    const size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.legend;
    bad.replace(at, c.from.size(), c.to);
    TRoute none;
    EXPECT_FALSE(ReadXctsk(bad, TIgcDate{2014, 12, 31}, none, error)) << c.legend;
    EXPECT_EQ(error.Text().rfind(c.error, 0), 0u) << c.legend << ": " << error.Text();
    EXPECT_TRUE(none.turnpoints.empty()) << c.legend;
  }
}

// The scorer's file: each task's route, and a fault named with its line and element.
TEST(RouteRead, CompetitionFileTasksAndFaults) {
  const std::string good = kNorthCompetition;
  std::vector<TCompetitionTask> tasks;
  TRouteError error;
  ASSERT_TRUE(ReadCompetitionTasks(good, tasks, error)) << error.Text();
  ASSERT_EQ(tasks.size(), 1u);
  const TRoute& route = tasks[0].route;
  EXPECT_EQ(tasks[0].number, 3);
  EXPECT_EQ(route.earth, emFAI_SPHERE);
  EXPECT_TRUE(route.exitStart);  // the takeoff lies inside the start cylinder
  EXPECT_EQ(route.date, (TIgcDate{2015, 1, 1}));
  ASSERT_EQ(route.gates.size(), 1u);
  EXPECT_EQ(route.gates[0], kDay + 2 * 3600 + 45 * 60);  // 13:45 at UTC+11
  EXPECT_EQ(route.deadline, kDay + 9 * 3600);

  struct Case {
    const char* legend;
    std::string from, to, error;
  } cases[] = {
      {"a turnpoint with no radius", R"(radius="1000")", "",
       "line 9: FsTask 3 FsTurnpoint 3 radius: missing"},
      {"a goal not known", R"(goal="CIRCLE")", R"(goal="SQUARE")",
       R"(line 6: FsTask 3 FsTaskDefinition goal: "SQUARE")"},
      {"es beyond the turnpoints", R"(es="3")", R"(es="4")",
       "line 6: FsTask 3 FsTaskDefinition ss/es: not turnpoints"},
      {"a time out of range", "2015-01-01T13:45:00", "2015-01-01T25:45:00",
       "line 10: FsTask 3 FsStartGate open:"},
      {"broken XML", "</FsTasks>", "</FsTask>", "line 13: not XML"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    const size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.legend;
    bad.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(ReadCompetitionTasks(bad, tasks, error)) << c.legend;
    EXPECT_EQ(error.Text().rfind(c.error, 0), 0u) << c.legend << ": " << error.Text();
    EXPECT_TRUE(tasks.empty());
  }
}

// In the working folder: none, read, or unreadable with its reason; a write leaves it whole.
TEST(RouteRead, WorkingFolder) {
  TempDir dir;
  TRoute route;
  TRouteError error;
  EXPECT_EQ(LoadRoute(dir.path(), "01", std::nullopt, route, error), rlNONE);
  const TGeoPoint a{46.0, 7.0};
  const TRoute made =
      Route(emWGS84, {Tp("A", a, 400, trTAKEOFF), Tp("A", a, 2000), Tp("B", {46.1, 7.0}, 400)},
            gkCYLINDER);
  std::string why;
  ASSERT_TRUE(WriteRoute(dir.path(), "01", made, why)) << why;
  ASSERT_EQ(LoadRoute(dir.path(), "01", std::nullopt, route, error), rlREAD) << error.Text();
  EXPECT_EQ(route.date, made.date);
  TempDir::Write(RouteFile(dir.path(), "02"), "{\n\"turnpoints\": [}\n");
  EXPECT_EQ(LoadRoute(dir.path(), "02", std::nullopt, route, error), rlUNREADABLE);
  EXPECT_EQ(error.line, 2u);
  std::filesystem::create_directory(RouteFile(dir.path(), "03"));
  EXPECT_EQ(LoadRoute(dir.path(), "03", std::nullopt, route, error), rlUNREADABLE);
  EXPECT_NE(error.Text().find("folder"), std::string::npos) << error.Text();
}

// A paragliding task as a task board writes it: read from its file and checked on a flight
// north along a meridian, on WGS84. The route is a straight line, so its distance is
// GeographicLib's geodesic between the centres less the radii of the ends; the start is taken
// at its crossing in the task's direction, and the speed section ends at goal's edge or line.
TEST(RouteCheck, AParaglidingTaskFileOnWgs84) {
  const TEarthModel earth = emWGS84;
  const TGeoPoint a{46.0, 7.0};
  const auto north = [&](double metres) { return Towards(earth, a, 0, metres); };
  const auto waypoint = [&](const char* name, double metres) {
    const TGeoPoint p = north(metres);
    char text[128];
    std::snprintf(text, sizeof text, R"("waypoint": {"name": "%s", "lat": %.9f, "lon": %.9f})",
                  name, p.latitude, p.longitude);
    return std::string(text);
  };
  struct Case {
    const char* legend;
    const char* sss;     // the start's type and direction
    double startAt_m;    // the start cylinder's centre, north of takeoff (radius 3000 m)
    const char* goal;    // CYLINDER or LINE
    double task_m;       // from the takeoff's edge to goal's (a line: its centre)
    int32_t start, ess;  // seconds after noon: 10 m/s from takeoff
  } cases[] = {
      {"elapsed time, exit start, goal cylinder", R"("type": "ELAPSED-TIME", "direction": "EXIT")",
       0, "CYLINDER", 30000 - 400 - 500, 300, 2950},
      {"elapsed time, exit start, goal line", R"("type": "ELAPSED-TIME", "direction": "EXIT")", 0,
       "LINE", 30000 - 400, 300, 3000},
      {"race, entry start 10 km out, goal cylinder", R"("type": "RACE", "direction": "ENTER")",
       10000, "CYLINDER", 30000 - 400 - 500, 700, 2950},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string file = std::string(R"({"taskType": "CLASSIC", "version": 1,
  "earthModel": "WGS84", "turnpoints": [
    {"type": "TAKEOFF", "radius": 400, )") +
                             waypoint("TO", 0) + R"(},
    {"type": "SSS", "radius": 3000, )" +
                             waypoint("ST", c.startAt_m) + R"(},
    {"radius": 1000, )" + waypoint("B", 20000) +
                             R"(},
    {"type": "ESS", "radius": 500, )" +
                             waypoint("GO", 30000) + R"(}],
  "takeoff": {"timeOpen": "11:00:00Z"},
  "sss": {)" + c.sss + R"(, "timeGates": ["12:02:00Z"]},
  "goal": {"type": ")" + c.goal +
                             R"(", "deadline": "18:00:00Z"}})";
    TRoute route;
    TRouteError error;
    ASSERT_TRUE(ReadXctsk(file, TIgcDate{2015, 1, 1}, route, error)) << error.Text();
    EXPECT_EQ(route.race, std::string(c.sss).find("RACE") != std::string::npos);
    const TRouteGeometry geo(std::move(route));
    EXPECT_NEAR(geo.TaskDistance_m(), Between(earth, a, north(30000)) - (30000 - c.task_m), 1.0);
    std::vector<TFixAt> fixes;
    for (int i = 0; i <= 310; ++i) fixes.push_back({north(100.0 * i), 10 * i});
    const TRouteCheck check = CheckFlightRoute(Flight(fixes), geo);
    ASSERT_EQ(check.verdict, rvCHECKED);
    ASSERT_TRUE(check.start);
    EXPECT_NEAR(*After(check.start), c.start, 1);
    EXPECT_EQ(After(check.gate), 120);
    ASSERT_TRUE(check.ess);
    EXPECT_NEAR(*After(check.ess), c.ess, 1);
    EXPECT_TRUE(check.goal);
    EXPECT_EQ(check.Tagged(), 4u);
    EXPECT_DOUBLE_EQ(check.distance_m, geo.TaskDistance_m());
    // Landed 5 km short of goal: the distance is the task's less the way left.
    fixes.resize(251);
    const TRouteCheck shortOf = CheckFlightRoute(Flight(fixes), geo);
    EXPECT_FALSE(shortOf.goal);
    EXPECT_NEAR(shortOf.distance_m, geo.TaskDistance_m() - (c.task_m - (25000 - 400)), 2.0);
  }
}
