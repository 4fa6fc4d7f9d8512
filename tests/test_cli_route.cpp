// tarvelo-cli route and check --task with a route, run as the real program in a temporary
// working folder: routes imported from a competition file and a task file, shown, used by the
// check, and each refusal named with its exit status, writing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/CliRun.h"
#include "support/RouteFiles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The gate and the deadline are times of day without a date, which is why importing this file
// needs a task number and that task's row in tasks.tsv. The first two turnpoints share one centre,
// the start being the 5000 m circle around the takeoff, left outwards (EXIT).
const char kTaskFile[] = R"({"earthModel": "WGS84", "turnpoints": [
  {"type": "TAKEOFF", "radius": 400, "waypoint": {"name": "TO", "lat": 46.0, "lon": 7.0}},
  {"type": "SSS", "radius": 5000, "waypoint": {"name": "TO", "lat": 46.0, "lon": 7.0}},
  {"type": "ESS", "radius": 1000, "waypoint": {"name": "GO", "lat": 46.3, "lon": 7.0}}],
  "sss": {"type": "RACE", "direction": "EXIT", "timeGates": ["02:45:00Z"]},
  "goal": {"type": "CYLINDER", "deadline": "09:00:00Z"}})";

// From TO out of the start at 02:50, into goal at 03:30 (UTC), a fix a minute.
std::string Flight() {
  // The date record is day, month, year: 1 January 2015, the day of task 03 in tasks.tsv.
  std::string igc = "AXXX001\r\nHFDTE010115\r\n";
  char line[64];
  for (int i = 0; i <= 90; ++i) {
    const int t = 2 * 3600 + i * 60;
    // Two legs due north that meet at 46.05 when i is 50. The second ends at 46.31, some 1.1 km
    // past the centre of GO at 46.3, so the fixes of 03:28 (46.297) and 03:29 (46.3035) lie within
    // its 1000 m.
    const double lat = i <= 50 ? 46.0 + 0.05 * i / 50 : 46.05 + 0.26 * (i - 50) / 40;
    // An IGC latitude is two digits of degrees, then minutes in thousandths, 60000 to a degree:
    // 46.31 gives 18600, written 4618600N. Rounding keeps a product just under a whole number from
    // losing one. The fixed 46 in the format holds only while the latitude stays below 47.
    const int minutes = static_cast<int>(std::lround((lat - 46) * 60000));
    std::snprintf(line, sizeof line, "B%02d%02d%02d46%05dN00700000EA0100001000\r\n", t / 3600,
                  t / 60 % 60, t % 60, minutes);
    igc += line;
  }
  return igc;
}

}  // namespace

// The steps build on one another: each import writes the routes/03.xctsk that the show and check
// after it read, so they cannot be reordered freely.
TEST(CliRoute, ImportShowAndCheck) {
  TempDir dir;
  TempDir::Write(dir / "comp.xml", kNorthCompetition);
  // The window from 01:00 to 09:00 holds the whole flight, 02:00 to 03:30.
  TempDir::Write(dir / "tasks.tsv", "03\t2015/01/01\t01:00:00\t09:00:00\r\n");
  TempDir::Write(dir / "flight.igc", Flight());
  TCliRun run = Cli(dir.path(), "route import comp.xml");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("routes/03.xctsk: task 03, 3 turnpoints, goal cylinder, FAI_SPHERE"),
            std::string::npos)
      << run.out;
  ASSERT_TRUE(fs::is_regular_file(dir / "routes" / "03.xctsk"));

  run = Cli(dir.path(), "route show 03");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  2  TO"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("start (exit)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("gates: 02:45:00 (UTC)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("task distance: "), std::string::npos) << run.out;

  run = Cli(dir.path(), "check --task 03 --format json flight.igc");
  EXPECT_NE(run.out.find(R"("route": {"verdict": "checked")"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("gate": "2015/01/01 02:45:00")"), std::string::npos) << run.out;
  // The comma after the 3 ends the number, so 30 or 31 would not match.
  EXPECT_NE(run.out.find(R"("tagged": 3, )"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("goal": true)"), std::string::npos) << run.out;
  run = Cli(dir.path(), "check --task 03 flight.igc");
  // The last digit of the minute is left open: any goal time from 03:20 to 03:29 matches.
  EXPECT_NE(run.out.find("  route: Goal 03:2"), std::string::npos) << run.out;

  // A task file takes its task's date from the task list.
  TempDir::Write(dir / "north.xctsk", kTaskFile);
  run = Cli(dir.path(), "route import north.xctsk --task 03");
  ASSERT_EQ(run.status, 0) << run.out;
  // The first import said FAI_SPHERE, so WGS84 shows that the route now comes from the task file.
  EXPECT_NE(run.out.find("WGS84, task"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2015/01/01"), std::string::npos) << run.out;
  run = Cli(dir.path(), "check --task 03 --format json flight.igc");
  EXPECT_NE(run.out.find(R"("goal": true)"), std::string::npos) << run.out;

  // An unreadable route is named and not used; the checks go on as without one.
  TempDir::Write(dir / "routes" / "03.xctsk", "{\n  \"turnpoints\": [\n  {\"radius\": 400}\n]}\n");
  run = Cli(dir.path(), "check --task 03 --format json flight.igc", true);
  EXPECT_NE(run.out.find("routes/03.xctsk: turnpoints[0].waypoint: missing; the route is not used"),
            std::string::npos)
      << run.out;
  // The quotes matter: the message above has the word route in it too, but only the JSON key is
  // written as "route".
  EXPECT_EQ(run.out.find("\"route\""), std::string::npos) << run.out;
}

// The cases share one folder, and none may leave a routes folder behind, not even an empty one.
TEST(CliRoute, RefusalsWriteNothing) {
  TempDir dir;
  TempDir::Write(dir / "north.xctsk", kTaskFile);
  std::string broken = kNorthCompetition;
  // The 13 characters are the whole attribute, radius="1000", so the turnpoint stays well-formed
  // XML and lacks only its radius. If the competition text no longer had it, find would give npos
  // and replace would throw.
  broken.replace(broken.find("radius=\"1000\""), 13, "");
  TempDir::Write(dir / "broken.xml", broken);
  TempDir::Write(dir / "comp.xml", kNorthCompetition);
  struct Case {
    const char* legend;
    std::string arguments;
    int status;
    std::string says;
  } cases[] = {
      {"no action", "route", 2, "import or show?"},
      {"a task file without its task", "route import north.xctsk", 2, "needs --task NN"},
      {"a task not in the competition file", "route import comp.xml --task 07", 2,
       "task 07 is not in comp.xml"},
      {"a turnpoint without a radius, with its line", "route import broken.xml", 5,
       "broken.xml: line 9: FsTask 3 FsTurnpoint 3 radius: missing; no route was written"},
      {"no such file", "route import nothing.xml", 5, "nothing.xml"},
      {"a task with no route", "route show 03", 5, "task 03 has no route"},
  };
  for (const Case& c : cases) {
    const TCliRun run = Cli(dir.path(), c.arguments, true);
    EXPECT_EQ(run.status, c.status) << c.legend << ": " << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.legend << ": " << run.out;
    EXPECT_FALSE(fs::exists(dir / "routes")) << c.legend;
  }
  // The routes folder cannot be made: a file has its name.
  TempDir::Write(dir / "routes", "");
  // This has to come after the loop, whose check that nothing is named routes would fail on the
  // file. The competition itself is good, so the 6 comes from the writing, unlike the 2 and 5 of
  // the cases above.
  const TCliRun run = Cli(dir.path(), "route import comp.xml", true);
  EXPECT_EQ(run.status, 6) << run.out;
}
