// A real competition checked through the desk's own route code, against the scorer's published
// results: the routes imported from its competition file into a working folder, every tracklog
// of tasks 1 and 2 read by the desk's reader and checked against its task. Skips without the
// competition's folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "desk/IgcReader.h"
#include "desk/Route.h"
#include "desk/RouteCheck.h"
#include "support/TempDir.h"
#include "types/Gpstime.h"
#include "types/RegularFile.h"

namespace {

const std::filesystem::path kComp = std::filesystem::path(TARVELO_COMPS_DIR) / "forbes2015";
const std::filesystem::path kCompFile = kComp / "forbes2015.trim-fsdb.xml";

// "2015-01-01T17:01:42+11:00" on the time scale; nullopt for an empty attribute.
std::optional<int32_t> ScorerTime(const std::string& text) {
  // The full form is 25 characters, so the length check keeps the fixed positions below inside the
  // text; an empty or cut-off value gives nullopt instead of an exception from substr.
  if (text.size() < 25) return std::nullopt;
  const int64_t local = UtcFromFields(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                      std::stoi(text.substr(8, 2)), std::stoi(text.substr(11, 2)),
                                      std::stoi(text.substr(14, 2)), std::stoi(text.substr(17, 2)));
  // Character 19 is the sign of the zone offset. For the example above, +11:00 gives 39600
  // seconds, which are subtracted from the local time, so 17:01:42 becomes 06:01:42 UTC; a
  // negative offset is added instead.
  const int sign = text[19] == '-' ? -1 : 1;
  const int64_t offset =
      sign * (std::stoi(text.substr(20, 2)) * 3600 + std::stoi(text.substr(23, 2)) * 60);
  return static_cast<int32_t>(local - offset);
}

// What the scorer has for one pilot. The goal flag is worked out from the distance, and an empty
// ess means that no finish of the speed section was recorded.
struct TScored {
  std::string pilot, file;
  bool goal = false;
  std::optional<int32_t> ess;
  double distance_km = 0;
};

}  // namespace

TEST(RouteForbes, EveryTracklogAgreesWithTheScorer) {
  if (!std::filesystem::exists(kCompFile)) GTEST_SKIP() << kCompFile << " is absent";
  std::string bytes, why;
  ASSERT_TRUE(ReadRegularFile(kCompFile, 16 << 20, bytes, why)) << why;
  std::vector<TCompetitionTask> tasks;
  TRouteError error;
  ASSERT_TRUE(ReadCompetitionTasks(bytes, tasks, error)) << error.Text();
  ASSERT_EQ(tasks.size(), 2u);

  // The same bytes are parsed a second time here, because the scorer's distances and times are
  // taken straight from the XML to compare with what the desk computes.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
  TempDir dir;
  size_t pilots = 0, distanceAgrees = 0, within10m = 0;
  for (const pugi::xml_node task :
       doc.child("Fs").child("FsCompetition").child("FsTasks").children("FsTask")) {
    // Task ids count from 1, so id 1 picks tasks[0]. This relies on the ids matching the order in
    // which the tasks were read.
    const TCompetitionTask& read = tasks[static_cast<size_t>(task.attribute("id").as_int()) - 1];
    const std::string number = TaskNumberText(read.number);
    // Through the working folder, as the desk has it.
    std::string writeError;
    ASSERT_TRUE(WriteRoute(dir.path(), number, read.route, writeError)) << writeError;
    TRoute route;
    ASSERT_EQ(LoadRoute(dir.path(), number, std::nullopt, route, error), rlREAD) << error.Text();
    // The geometry comes from the route loaded back, not from the one imported, so a turnpoint
    // altered by writing or loading would show in the distances below.
    const TRouteGeometry geo(route);
    const double scorerTask_km =
        task.child("FsTaskScoreParams").attribute("task_distance").as_double();
    EXPECT_NEAR(geo.TaskDistance_m() / 1000.0, scorerTask_km, scorerTask_km * 0.001)
        << "task " << number;
    const double scorerSs_km = task.child("FsTaskScoreParams").attribute("ss_distance").as_double();
    std::printf(
        "task %s: task distance %.3f km (scorer %.3f), speed section %.3f km (scorer %.3f)\n",
        number.c_str(), geo.TaskDistance_m() / 1000.0, scorerTask_km,
        geo.SpeedSectionDistance_m() / 1000.0, scorerSs_km);

    const std::filesystem::path folder = kComp / task.attribute("tracklog_folder").value();
    for (const pugi::xml_node p : task.child("FsParticipants").children("FsParticipant")) {
      const pugi::xml_node data = p.child("FsFlightData");
      const pugi::xml_node result = p.child("FsResult");
      TScored scored;
      scored.file = data.attribute("tracklog_filename").value();
      // The size is tested first, since the subtraction would wrap around for a name shorter than
      // four characters.
      if (scored.file.size() < 4 || scored.file.substr(scored.file.size() - 4) != ".igc") continue;
      if (!std::filesystem::exists(folder / scored.file)) continue;
      scored.distance_km = result.attribute("distance").as_double();
      // A pilot counts as in goal when the scored distance equals the task distance to within half
      // a metre.
      scored.goal = std::abs(scored.distance_km - scorerTask_km) < 0.0005;
      scored.ess = ScorerTime(data.attribute("finished_ss").value());

      TIgcFlight flight;
      TIgcError readError;
      ASSERT_TRUE(ReadIgcFile(folder / scored.file, rmWHOLE, flight, readError)) << scored.file;
      const TRouteCheck check = CheckFlightRoute(flight, geo);
      ++pilots;
      const double km = check.distance_m / 1000.0;
      const double off = std::abs(km - scored.distance_km);
      // The larger tolerance holds: 200 m up to 40 km, then 0.5 %, which is 300 m at 60 km. A miss
      // only lowers the count judged at the end.
      const bool distanceOk = off <= std::max(0.2, scored.distance_km * 0.005);
      distanceAgrees += distanceOk;
      within10m += off <= 0.010;
      // Both sides must have a time or both lack one; that comparison comes first, so check.ess is
      // dereferenced only when it holds a value.
      const bool essOk = check.ess.has_value() == scored.ess.has_value() &&
                         (!scored.ess || std::abs(*check.ess - *scored.ess) <= 2);
      EXPECT_EQ(check.verdict, rvCHECKED) << scored.file;
      EXPECT_EQ(check.goal, scored.goal) << scored.file;
      EXPECT_TRUE(essOk) << scored.file << ": " << (check.ess ? ClockText(*check.ess) : "none")
                         << " against " << (scored.ess ? ClockText(*scored.ess) : "none");
      // Pilots more than 10 m off are listed too, though that alone fails nothing.
      if (!distanceOk || !essOk || check.goal != scored.goal || off > 0.010)
        std::printf("  %s %-50s goal %d/%d ess %s/%s km %.3f/%.3f (%+.3f) %s\n", number.c_str(),
                    scored.file.c_str(), check.goal, scored.goal,
                    check.ess ? ClockText(*check.ess).c_str() : "-",
                    scored.ess ? ClockText(*scored.ess).c_str() : "-", km, scored.distance_km,
                    km - scored.distance_km, RouteVerdictText(check).c_str());
    }
  }
  std::printf("%zu pilots: distance within 0.5 %% (or 0.2 km) for %zu, within 10 m for %zu\n",
              pilots, distanceAgrees, within10m);
  // Absent tracklogs are skipped silently, so this floor keeps a nearly empty folder from passing.
  ASSERT_GT(pilots, 90u);
  // Multiplying both sides avoids integer division: of 91 pilots, 87 must agree, as 8700 reaches
  // 8645 and 8600 does not.
  EXPECT_GE(distanceAgrees * 100, pilots * 95);
}
