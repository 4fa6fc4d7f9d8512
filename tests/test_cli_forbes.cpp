// A real competition's evening at the desk, through the real tarvelo-cli: the two days of a
// hang-gliding championship whose pilots flew varios of one make (40 of 69 write the same
// "XGD000" A record), every file renamed trackNNN.igc so that only what the file says tells
// who flew, and the trap of a loggers.tsv row listing "XGD000" for competitor 045. Who flew
// each file is known from its published name (NAME.YYYYMMDD-HHMMSS.CIVLID.ID.igc). No flight
// may be filed under another competitor; the files of listed pilots are filed without a
// question, nearly all of them; every other file is asked about, with its candidates named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "lists/CompetitorList.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct TFigures {
  int files = 0;        // IGC files of the two days
  int listedFiles = 0;  // of them, those whose pilot (by the published name) is listed
  int filed = 0;        // filed without a question
  int filedListed = 0;  // of them, of listed pilots
  int wrong = 0;        // filed under another competitor than the published name's
  int asked = 0;        // asked about
  std::vector<std::string> problems;
};

// How the competitors are listed: competitors.tsv from the scorer's file, or loggers.tsv rows
// of made-up serials; the trap row either way.
enum TSetUp { suCOMPETITORS, suLOGGERS };

TFigures RunEvening(const fs::path& comp, TSetUp setUp) {
  TFigures figures;
  TempDir dir;
  const fs::path work = dir / "work";
  fs::create_directories(work);
  TempDir::Write(work / "tasks.tsv",
                 "01\t2015/01/01\t00:00:00\t23:59:59\r\n02\t2015/01/02\t00:00:00\t23:59:59\r\n");
  const TCliRun imported =
      Cli(work, "competitors import '" + (comp / "forbes2015.trim-fsdb.xml").string() + "'", true);
  if (imported.status != 0) {
    figures.problems.push_back("competitors import: " + imported.out);
    return figures;
  }
  std::string loggers;
  if (setUp == suLOGGERS) {
    TCompetitorList listed;
    listed.LoadCompetitors(nullptr, work / TCompetitorList::kFileName);
    for (const auto& row : listed.rows)
      loggers += "MADEUP" + row[0] + "\t" + row[0] + "\t" + row[1] + "\r\n";
    fs::remove(work / TCompetitorList::kFileName);
  }
  TempDir::Write(work / "loggers.tsv", loggers + "XGD000\t045\tGeoff Robertson\r\n");
  TCompetitorList competitors;
  competitors.LoadCompetitors(nullptr, work / TCompetitorList::kFileName);
  TLoggerList loggerList;
  loggerList.LoadLoggers(nullptr, work / "loggers.tsv");
  const std::vector<TRosterEntry> roster = CompetitorRoster(competitors, loggerList);

  const std::regex published(R"(.*\.\d{8}-\d{6}\.[^.]*\.(\d+)\.igc)", std::regex::icase);
  for (int day = 1; day <= 2; ++day) {
    const fs::path from = comp / ("day " + std::to_string(day));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 &&
          (name.substr(name.size() - 4) == ".igc" || name.substr(name.size() - 4) == ".IGC"))
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const fs::path inbox = dir / ("day" + std::to_string(day));
    fs::create_directories(inbox);
    std::map<std::string, std::string> original;
    std::string arguments;
    for (size_t i = 0; i < names.size(); ++i) {
      char track[32];
      std::snprintf(track, sizeof track, "track%03zu.igc", i + 1);
      fs::copy_file(from / names[i], inbox / track);
      original[(inbox / track).string()] = names[i];
      arguments += std::string(" '") + (inbox / track).string() + "'";
    }
    const std::string task = "0" + std::to_string(day);
    // All of a day at once, as a drive's files come: each file filed is remembered for the
    // next of its unit.
    const TCliRun run = Cli(work, "import" + arguments + " --task " + task + " --format json");
    const nlohmann::json reports = nlohmann::json::parse(run.out, nullptr, false);
    if (!reports.is_array() || reports.size() != names.size()) {
      figures.problems.push_back("day " + std::to_string(day) +
                                 ": no report of every file: " + run.out.substr(0, 400));
      continue;
    }
    for (const nlohmann::json& report : reports) {
      const std::string name = original[report["file"].get<std::string>()];
      std::smatch match;
      const std::string truth = std::regex_match(name, match, published) ? match[1].str() : "";
      const bool listed = !truth.empty() && FindRosterId(roster, truth) != nullptr;
      ++figures.files;
      figures.listedFiles += listed ? 1 : 0;
      const nlohmann::json& identity = report["identity"];
      if (identity.is_null()) {
        figures.problems.push_back(name + ": not read: " + report["reason"].dump());
        continue;
      }
      if (identity["verdict"] == "filed") {
        ++figures.filed;
        figures.filedListed += listed ? 1 : 0;
        const std::string id = report["competitor"]["id"].get<std::string>();
        if (truth.empty() || !SameCompetitorId(id, truth)) {
          ++figures.wrong;
          figures.problems.push_back(name + ": filed under " + id + " " +
                                     report["competitor"]["how"].get<std::string>());
        }
        continue;
      }
      ++figures.asked;
      // Asked: nothing saved, the question names the candidates (two or more when the signs
      // disagree).
      const std::string question = identity["question"].is_string()
                                       ? identity["question"].get<std::string>()
                                       : std::string();
      const bool named = !question.empty() &&
                         (identity["verdict"] != "disagree" || identity["candidates"].size() >= 2);
      bool everyCandidate = true;
      for (const nlohmann::json& candidate : identity["candidates"])
        everyCandidate &= question.find(candidate["id"].get<std::string>()) != std::string::npos;
      if (!named || !everyCandidate || report["outcome"] != "not saved")
        figures.problems.push_back(name + ": asked without its candidates: " + report.dump());
    }
  }
  return figures;
}

}  // namespace

TEST(CliForbes, TwoDaysOfVariosOfOneMakeFiledUnderTheirOwnCompetitors) {
  const fs::path comp = CompsDir().empty() ? fs::path() : CompsDir() / "forbes2015";
  if (comp.empty() || !fs::is_directory(comp / "day 1")) GTEST_SKIP() << "forbes2015 is not here";
  struct Case {
    const char* legend;
    TSetUp setUp;
  } cases[] = {
      {"competitors from the scorer's file", suCOMPETITORS},
      {"competitors as loggers.tsv rows of made-up serials", suLOGGERS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TFigures f = RunEvening(comp, c.setUp);
    for (const std::string& problem : f.problems) ADD_FAILURE() << problem;
    ASSERT_GT(f.listedFiles, 100);
    EXPECT_EQ(f.wrong, 0);
    const double filedShare = 100.0 * f.filedListed / f.listedFiles;
    EXPECT_GE(filedShare, 95.0);
    EXPECT_EQ(f.filed + f.asked, f.files);
    std::cout << c.legend << ": " << f.files << " files, " << f.listedFiles
              << " of listed pilots; filed without a question " << f.filed << " (" << f.filedListed
              << " of listed pilots, " << filedShare << " %), under another competitor " << f.wrong
              << ", asked " << f.asked << "\n";
  }
}
