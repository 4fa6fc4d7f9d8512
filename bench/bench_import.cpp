// The import of an evening's files from other instruments: 1,000 IGC files (a real
// championship's tracklogs when ../shared/comps is here, each made another competitor's by its
// pilot and competition id records; else three-hour flights of a fix a second), against 150
// competitors. Reported against a baseline of the same run, reading the same files with `cat`
// (of_cat: the goal is at most 2), and the identification alone per file (goal: under 1 ms).
// The files are taken as `tarvelo-cli import` takes them: read and checked ahead on a thread a
// core, identified and saved in order; run it under `taskset -c 0,1` for a desk of two cores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "desk/Identify.h"
#include "desk/Import.h"
#include "desk/TaskWindowLookup.h"
#include "lists/TaskList.h"
#include "logdata/IgcFileSystem.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;
constexpr int kCompetitors = 150;
constexpr double kImportGoalOfCat = 2.0;
constexpr double kIdentifyGoal_us = 1000.0;

std::string Three(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", v);
  return text;
}

// Three hours of fixes a second from 10:00:00.
std::string SyntheticFlight() {
  std::string out = "AXGD000 6030 SN07161 SW3.37\r\nHFDTE010115\r\nHFPLTPILOT:X\r\n";
  char line[64];
  for (int i = 0; i < 3 * 3600; ++i) {
    const int t = 36000 + i;
    std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05dS%03d%05dEA%05d%05d\r\n", t / 3600,
                  t / 60 % 60, t % 60, 33, i % 60000, 148, (i * 7) % 60000, 300 + i % 900,
                  300 + i % 900);
    out += line;
  }
  return out;
}

// The header lines of `bytes` made competitor `n`'s: its pilot and competition id records.
std::string AsCompetitor(const std::string& bytes, int n) {
  // Each competitor's own unit.
  std::string out = "AXGD000 6030 SN" + std::to_string(10000 + n) + " SW3.37\r\n";
  size_t begin = 0;
  bool named = false;
  while (begin < bytes.size()) {
    size_t end = bytes.find('\n', begin);
    end = end == std::string::npos ? bytes.size() : end + 1;
    const std::string_view line(bytes.data() + begin, end - begin);
    if (line.substr(0, 1) == "A") {
      begin = end;
      continue;
    }
    if (line.substr(0, 5) == "HFPLT" || line.substr(0, 5) == "HFCID") {
      if (!named) {
        out += "HFPLTPILOT: Pilot" + Three(n) +
               " Example\r\nHFCIDCOMPETITIONID: " + std::to_string(n) + "\r\n";
        named = true;
      }
    } else {
      out += line;
      if (line.substr(0, 5) == "HFDTE" && !named) {
        out += "HFPLTPILOT: Pilot" + Three(n) +
               " Example\r\nHFCIDCOMPETITIONID: " + std::to_string(n) + "\r\n";
        named = true;
      }
    }
    begin = end;
  }
  return out;
}

struct TEvening {
  fs::path root =
      fs::temp_directory_path() / ("tarvelo-bench-import-" + std::to_string(::getpid()));
  fs::path inbox = root / "inbox";
  std::vector<fs::path> files;
  TCompetitorList competitors;
  TLoggerList loggers;
  TTaskWindow window;
  uintmax_t bytes = 0;

  TEvening() {
    fs::create_directories(inbox);
    for (int n = 1; n <= kCompetitors; ++n)
      competitors.rows.push_back({Three(n), "Pilot" + Three(n) + " Example"});
    loggers.rows = {{"XGD000", "045", "Pilot045 Example"}};  // the trap
    // Real tracklogs of one day when they are here.
    std::vector<std::string> sources;
    const fs::path day = fs::path(TARVELO_COMPS_DIR) / "forbes2015" / "day 1";
    std::error_code ec;
    if (fs::is_directory(day, ec)) {
      for (const auto& entry : fs::directory_iterator(day)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.substr(name.size() - 4) == ".igc") {
          std::ifstream in(entry.path(), std::ios::binary);
          sources.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
      }
    }
    if (sources.empty()) sources.push_back(SyntheticFlight());
    for (int i = 0; i < kFiles; ++i) {
      const std::string flight = AsCompetitor(sources[i % sources.size()], 1 + i % kCompetitors);
      files.push_back(inbox / ("track" + std::to_string(i) + ".igc"));
      std::ofstream(files.back(), std::ios::binary) << flight;
      bytes += flight.size();
    }
    TTaskList tasks;
    tasks.rows = {{"01", "2015/01/01", "00:00:00", "23:59:59"},
                  {"02", "2014/12/31", "00:00:00", "23:59:59"}};
    window = FindTaskWindow(tasks, "01");
  }
  ~TEvening() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

TEvening& Evening() {
  static TEvening evening;
  return evening;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// `cat` of every file, as the shell reads them.
double CatSeconds(const TEvening& evening) {
  const fs::path list = evening.root / "files.txt";
  {
    std::ofstream out(list);
    for (const fs::path& file : evening.files) out << file.string() << '\0';
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "xargs -0 cat < '" + list.string() + "' > /dev/null";
  if (std::system(command.c_str()) != 0) return 0;
  return Seconds(start);
}

// Every file read, checked, identified and saved into a fresh working folder (a copy of a
// competitor's flight that covers less of the window than one saved is refused, not saved).
void BM_Import1000Files(benchmark::State& state) {
  TEvening& evening = Evening();
  double ratio = 0, importSeconds = 0, catSeconds = 0;
  int saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path work = evening.root / "work";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    catSeconds = CatSeconds(evening);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    TImportLists lists = ImportListsOf(evening.competitors, evening.loggers, work);
    TRealFileSystem files;
    saved = 0;
    // As `tarvelo-cli import` takes them: read and checked ahead, identified in order.
    TImportReadAhead ahead(evening.files, evening.window, TCheckLimits{});
    for (size_t i = 0; i < evening.files.size(); ++i) {
      TImportFlight flight = ahead.Take(i);
      IdentifyImport(flight, lists);
      if (state.range(0) == 0 || flight.identity.verdict != ivFILED) continue;
      const TImportResult result =
          SaveImport(flight, flight.competitor, evening.window, work, files);
      if (result.outcome != ioSAVED) continue;
      ++saved;
      std::string error;
      RememberImport(work, flight, flight.competitor, 0, error);
      lists.filed.push_back({flight.competitor.id, flight.recorder});
    }
    importSeconds = Seconds(start);
    ratio = catSeconds > 0 ? importSeconds / catSeconds : 0;
  }
  state.counters["files"] = kFiles;
  state.counters["saved"] = saved;
  state.counters["MB"] = static_cast<double>(evening.bytes) / 1e6;
  state.counters["import_s"] = importSeconds;
  state.counters["cat_s"] = catSeconds;
  state.counters["of_cat"] = ratio;
  state.counters["of_goal"] = ratio / kImportGoalOfCat;
}
// Arg 0: read, checked and identified only; arg 1: saved too (each new version written whole
// and synced, each filing remembered).
BENCHMARK(BM_Import1000Files)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The identification alone: a file's clues against 150 competitors and 1,000 units filed.
void BM_IdentifyAt150Competitors(benchmark::State& state) {
  const TEvening& evening = Evening();
  const std::vector<TRosterEntry> roster = CompetitorRoster(evening.competitors, evening.loggers);
  std::vector<TInstrumentRecord> filed;
  for (int i = 0; i < kFiles; ++i)
    filed.push_back(
        {Three(1 + i % kCompetitors), "XGD000 6030 SN0" + std::to_string(7000 + i) + " SW3.37"});
  std::vector<TIdentityClues> clues;
  for (int i = 0; i < kCompetitors; ++i)
    clues.push_back({"XGD000 6030 SN0" + std::to_string(7000 + i) + " SW3.37",
                     "Example Pilot" + Three(1 + i), std::to_string(1 + i), "", "track.igc"});
  size_t i = 0, filedCount = 0;
  for (auto _ : state) {
    const TIdentity identity = Identify(clues[i++ % clues.size()], roster, evening.loggers, filed);
    filedCount += identity.verdict == ivFILED ? 1 : 0;
    benchmark::DoNotOptimize(identity);
  }
  state.counters["filed"] =
      static_cast<double>(filedCount) / static_cast<double>(state.iterations());
  state.counters["goal_us"] = kIdentifyGoal_us;
}
BENCHMARK(BM_IdentifyAt150Competitors)->Unit(benchmark::kMicrosecond);

}  // namespace
