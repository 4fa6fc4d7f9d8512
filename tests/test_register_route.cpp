// The register of a task with a route: each competitor's counted file checked against it (goal,
// ESS, distance), the counts' "goal 1 of 2", the text, CSV and JSON columns; a route changed
// on the disk is used at the next look, and one that cannot be read is named and not used; a
// flight downloaded and not yet saved shows its route too, uncounted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "desk/Register.h"
#include "desk/Reports.h"
#include "desk/Route.h"
#include "support/TempDir.h"

namespace {

// Takeoff and exit start on 46N 7E, goal 33 km north.
const char kRoute[] = R"({"earthModel": "WGS84", "date": "2015-01-01", "turnpoints": [
  {"type": "TAKEOFF", "radius": 400, "waypoint": {"name": "TO", "lat": 46.0, "lon": 7.0}},
  {"type": "SSS", "radius": 5000, "waypoint": {"name": "TO", "lat": 46.0, "lon": 7.0}},
  {"type": "ESS", "radius": 1000, "waypoint": {"name": "GO", "lat": 46.3, "lon": 7.0}}],
  "sss": {"type": "RACE", "direction": "EXIT", "timeGates": ["02:45:00Z"]},
  "goal": {"type": "CYLINDER", "deadline": "09:00:00Z"}})";

// North from 46N 7E to `toLatitude`, from 02:00 UTC a fix every 10 s for 90 minutes.
std::string Flight(int day, double toLatitude) {
  char line[64];
  std::snprintf(line, sizeof line, "AXXX001\r\nHFDTE%02d0115\r\n", day);
  std::string igc = line;
  for (int i = 0; i <= 540; ++i) {
    const int t = 2 * 3600 + i * 10;
    const double lat = 46.0 + (toLatitude - 46.0) * i / 540;
    const int minutes = static_cast<int>(std::lround((lat - 46) * 60000));
    std::snprintf(line, sizeof line, "B%02d%02d%02d46%05dN00700000EA0100001000\r\n", t / 3600,
                  t / 60 % 60, t % 60, minutes);
    igc += line;
  }
  return igc;
}

struct Folder {
  TempDir dir;
  Folder() {
    TempDir::Write(dir / "tasks.tsv", "01\t2015/01/01\t01:00:00\t09:00:00\r\n");
    TempDir::Write(dir / "loggers.tsv", "0042\t007\tA B\r\n0043\t008\tC D\r\n0044\t009\tE F\r\n");
    TempDir::Write(dir / (SavedNamePrefix("007", "01") + "1.igc"), Flight(1, 46.31));  // goal
    TempDir::Write(dir / (SavedNamePrefix("008", "01") + "1.igc"), Flight(1, 46.15));  // short
    std::filesystem::create_directory(dir / "routes");
    TempDir::Write(dir / "routes" / "01.xctsk", kRoute);
  }
};

}  // namespace

TEST(RegisterRoute, GoalEssAndDistanceOfEachCompetitor) {
  Folder folder;
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  const TTaskRegister reg = desk.Register("01");
  ASSERT_TRUE(reg.routed) << reg.routeNote;
  EXPECT_EQ(CountsText(reg), "Task 01: 2 saved, 0 downloaded, 1 missing, goal 1 of 2");
  ASSERT_TRUE(reg.competitors[0].route && reg.competitors[1].route);
  EXPECT_TRUE(reg.competitors[0].route->goal);
  EXPECT_TRUE(reg.competitors[0].route->ess);
  EXPECT_FALSE(reg.competitors[1].route->goal);
  // 46.15N is 16.7 km north of the centre: 16.3 km from the takeoff's edge.
  EXPECT_NEAR(reg.competitors[1].route->distance_m, 16280, 100);
  EXPECT_FALSE(reg.competitors[2].route);

  const std::string text = RegisterText(reg);
  EXPECT_NE(text.find("goal  ESS       distance"), std::string::npos) << text;
  EXPECT_NE(text.find("  goal  03:"), std::string::npos) << text;
  EXPECT_NE(text.find("  -     -         16.2"), std::string::npos) << text;
  const std::string csv = RegisterCsvHeader(true) + RegisterCsvRows(reg);
  EXPECT_NE(csv.find(",goal,ess,distance km\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",no,,16.2"), std::string::npos) << csv;
  const std::string json = RegisterJson(reg);
  EXPECT_NE(json.find("\"route_checked\": 2, \"goal\": 1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"route\": {\"verdict\": \"checked\""), std::string::npos) << json;
}

TEST(RegisterRoute, ARouteChangedOrUnreadable) {
  Folder folder;
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  EXPECT_EQ(desk.Register("01").counts.goal, 1);
  // Goal moved 20 km further: no one makes it now.
  std::string further = kRoute;
  further.replace(further.find("46.3"), 4, "46.5");
  TempDir::Write(folder.dir / "routes" / "01.xctsk", further + "\n");
  desk.Rescan();
  TTaskRegister reg = desk.Register("01");
  EXPECT_EQ(reg.counts.goal, 0);
  EXPECT_EQ(reg.counts.routeChecked, 2);

  TempDir::Write(folder.dir / "routes" / "01.xctsk", "{\"turnpoints\": [\n{\"radius\": -1}]}");
  desk.Rescan();
  reg = desk.Register("01");
  EXPECT_FALSE(reg.routed);
  EXPECT_EQ(reg.routeNote, "routes/01.xctsk: turnpoints[0].waypoint: missing");
  EXPECT_FALSE(reg.competitors[0].route);
  EXPECT_EQ(CountsText(reg), "Task 01: 2 saved, 0 downloaded, 1 missing");
  EXPECT_NE(RegisterText(reg).find("route not used: routes/01.xctsk: "), std::string::npos);
  EXPECT_EQ(RegisterCsvHeader(reg.routed), RegisterCsvHeader());

  // A flight of another day is not checked against the route.
  std::filesystem::remove(folder.dir / "routes" / "01.xctsk");
  TempDir::Write(folder.dir / "routes" / "01.xctsk", kRoute);
  TempDir::Write(folder.dir / (SavedNamePrefix("008", "01") + "1.igc"), Flight(2, 46.31));
  desk.Rescan();
  reg = desk.Register("01");
  ASSERT_TRUE(reg.competitors[1].route);
  EXPECT_EQ(reg.competitors[1].route->verdict, rvOTHER_DATE);
  EXPECT_EQ(CountsText(reg), "Task 01: 2 saved, 0 downloaded, 1 missing, goal 1 of 1");
}

// The pilot still at the desk: the newest whole download of a competitor with nothing saved is
// checked against the route, shown in every form of the register, and not counted in "goal N
// of M" (of the flights saved).
TEST(RegisterRoute, ADownloadNotYetSavedShowsItsRoute) {
  Folder folder;
  TempDir::Write(folder.dir / "0044-20150101-040000.igc", Flight(1, 46.31));
  TDeskFolder desk(folder.dir.path());
  desk.Rescan();
  const TTaskRegister reg = desk.Register("01");
  const TRegisterEntry& e = reg.competitors[2];
  ASSERT_EQ(e.state, csDOWNLOADED);
  ASSERT_TRUE(e.route);
  EXPECT_TRUE(e.route->goal);
  EXPECT_EQ(e.routeFile, "0044-20150101-040000.igc");
  EXPECT_EQ(reg.competitors[0].routeFile, SavedNamePrefix("007", "01") + "1.igc");
  EXPECT_EQ(CountsText(reg), "Task 01: 2 saved, 1 downloaded, 0 missing, goal 1 of 2");
  EXPECT_EQ(RegisterRouteCells(e)[0], "goal");
  const std::string text = RegisterText(reg);
  EXPECT_NE(text.find("downloaded  0044-20150101-040000.igc  goal  03:"), std::string::npos)
      << text;
  EXPECT_NE(RegisterJson(reg).find("\"route_file\": \"0044-20150101-040000.igc\""),
            std::string::npos);
  // Read once: a look again with nothing changed reads no file.
  desk.Rescan();
  EXPECT_FALSE(desk.RouteOutdated("01"));
  desk.Register("01");
  EXPECT_EQ(desk.FilesRead(), 0u);
  // A route changed is seen by itself, though no listing of the folder shows it.
  TempDir::Write(folder.dir / "routes" / "01.xctsk", std::string(kRoute) + "\n\n");
  EXPECT_TRUE(desk.RouteOutdated("01"));
}
