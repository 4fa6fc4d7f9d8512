// The desk at the size of a competition: the register of a folder of 2,000 five-hour IGC files
// and 200 competitors, built first and then again after one new file; the checks of a
// 40,000-fix flight, smooth and rough. Each reports its time against its goal (of_goal: 1 is the goal, less is
// better) and against a baseline of the same run: listing the folder with the size and time
// of every file (for the register), reading the flight's bytes (for the checks).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "desk/Checks.h"
#include "desk/IgcReader.h"
#include "desk/Register.h"
#include "desk/TaskWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCompetitors = 200;
constexpr int kTasks = 5;  // each competitor: one automatic and one saved file a task day
constexpr int kFixesPerFile = 5 * 3600;
constexpr double kRescanGoal_ms = 50;
constexpr double kChecksGoal_ms = 10;

std::string Two(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// The B records of a flight of `fixes` fixes from 10:00:00, one a second.
std::string Fixes(int fixes) {
  std::string body;
  body.reserve(static_cast<size_t>(fixes) * 37);
  char line[64];
  for (int i = 0; i < fixes; ++i) {
    const int t = (36000 + i) % 86400;
    const double lat = 46.0 + i * 0.00001, lon = 7.0 + i * 0.00001;
    std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d\r\n", t / 3600,
                  t / 60 % 60, t % 60, static_cast<int>(lat),
                  static_cast<int>((lat - static_cast<int>(lat)) * 60000), static_cast<int>(lon),
                  static_cast<int>((lon - static_cast<int>(lon)) * 60000), 1000 + i % 900,
                  1000 + i % 900);
    body += line;
  }
  return body;
}

std::string Header(int day) {
  return "AXXXXXXMLR GPS,1\r\nHFDTE" + Two(day) + "0724\r\nHFPLTPILOT:A B\r\n";
}

// The folder of an evening after five tasks, made once.
struct TEveningFolder {
  fs::path dir;
  TEveningFolder() {
    dir = fs::temp_directory_path() /
          ("tarvelo-bench-desk-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::string tasks, loggers;
    for (int t = 1; t <= kTasks; ++t)
      tasks += Two(t) + "\t2024/07/" + Two(14 + t) + "\t10:00:00\t17:30:00\r\n";
    const std::string fixes = Fixes(kFixesPerFile);
    for (int c = 1; c <= kCompetitors; ++c) {
      char id[8];
      std::snprintf(id, sizeof id, "%03d", c);
      const std::string serial = std::to_string(5000 + c);
      loggers += serial + "\t" + id + "\tPilot " + id + "\r\n";
      for (int t = 1; t <= kTasks; ++t) {
        const std::string file = Header(14 + t) + fixes;
        std::ofstream(dir / (serial + "-202407" + Two(14 + t) + "-18" + Two(c % 60) + "00.igc"),
                      std::ios::binary)
            << file;
        std::ofstream(dir / (std::string(id) + "T" + Two(t) + "V1_Pilot_" + id + ".igc"),
                      std::ios::binary)
            << file;
      }
    }
    std::ofstream(dir / "tasks.tsv", std::ios::binary) << tasks;
    std::ofstream(dir / "loggers.tsv", std::ios::binary) << loggers;
  }
  ~TEveningFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEveningFolder& Evening() {
  static TEveningFolder folder;
  return folder;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The baseline of the register: the folder listed with every file's size and time.
double ListingMs(const fs::path& dir) {
  const auto t0 = std::chrono::steady_clock::now();
  uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::error_code ec;
    total += entry.file_size(ec);
    benchmark::DoNotOptimize(entry.last_write_time(ec));
  }
  benchmark::DoNotOptimize(total);
  return Ms(std::chrono::steady_clock::now() - t0);
}

void BM_RegisterFirstScan(benchmark::State& state) {
  const fs::path dir = Evening().dir;
  double ms = 0;
  size_t files = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    TDeskFolder folder(dir);
    folder.Rescan();
    const TTaskRegister reg = folder.Register("01");
    ms += Ms(std::chrono::steady_clock::now() - t0);
    files = folder.Files();
    if (reg.counts.saved != kCompetitors) state.SkipWithError("not every competitor saved");
  }
  ms /= static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files);
  state.counters["ms"] = ms;
  state.counters["of_listing"] = ms / ListingMs(dir);
}
BENCHMARK(BM_RegisterFirstScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegisterRescanAfterOneNewFile(benchmark::State& state) {
  const fs::path dir = Evening().dir;
  TDeskFolder folder(dir);
  folder.Rescan();
  folder.Register("01");
  const std::string file = Header(15) + Fixes(kFixesPerFile);
  double ms = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A competitor's automatic file of the day, just written by the download.
    const fs::path added = dir / ("5001-20240715-1900" + Two(n++ % 60) + ".igc");
    std::ofstream(added, std::ios::binary) << file;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!folder.Rescan()) state.SkipWithError("the new file was not seen");
    benchmark::DoNotOptimize(folder.Register("01"));
    ms += Ms(std::chrono::steady_clock::now() - t0);
    state.PauseTiming();
    fs::remove(added);
    folder.Rescan();
    state.ResumeTiming();
  }
  ms /= static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["of_goal"] = ms / kRescanGoal_ms;
  state.counters["of_listing"] = ms / ListingMs(dir);
}
BENCHMARK(BM_RegisterRescanAfterOneNewFile)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ChecksOf40000Fixes(benchmark::State& state) {
  const std::string bytes = Header(15) + Fixes(40000);
  TIgcFlight flight;
  TIgcError error;
  const auto r0 = std::chrono::steady_clock::now();
  if (!ReadIgc(bytes, rmWHOLE, flight, error)) state.SkipWithError(error.Text().c_str());
  const double readMs = Ms(std::chrono::steady_clock::now() - r0);
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:30:00");
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const TFlightCheck check = CheckFlight(flight, &window);
    ms += Ms(std::chrono::steady_clock::now() - t0);
    benchmark::DoNotOptimize(check.warnings.size());
  }
  ms /= static_cast<double>(state.iterations());
  state.counters["fixes"] = static_cast<double>(flight.fixes.size());
  state.counters["ms"] = ms;
  state.counters["of_goal"] = ms / kChecksGoal_ms;
  state.counters["read_ms"] = readMs;
  state.counters["of_reading"] = ms / readMs;
}
BENCHMARK(BM_ChecksOf40000Fixes)->Unit(benchmark::kMillisecond);

// A rough 40,000-fix flight, as hard for the checks as a real one: circling and gliding at
// 12 to 45 m/s, 40 gaps of one to five minutes, 50 fixes thrown 2 km off and back, 20 steps
// back of 5 s, a clock stuck for 30 fixes, 200 fixes flagged invalid.
std::string RoughFixes(int fixes) {
  std::string body;
  body.reserve(static_cast<size_t>(fixes) * 37);
  char line[64];
  std::mt19937 random(7);
  double north_m = 0, east_m = 0, heading = 0;
  int t = 36000;
  for (int i = 0; i < fixes; ++i) {
    const bool circling = (i / 600) % 2 == 0;
    const double speed = circling ? 12 + (i % 60) * 0.2 : 30 + (i % 300) * 0.05;
    heading += circling ? speed / 150.0 : 0.001 * (static_cast<int>(random() % 21) - 10);
    north_m += speed * std::cos(heading);
    east_m += speed * std::sin(heading);
    int step = 1;
    if (i % 1000 == 999) step = 60 + static_cast<int>(random() % 240);  // a gap
    if (i % 2000 == 1500) step = -5;                                     // a step back
    if (i >= 20000 && i < 20030) step = 0;                               // a stuck clock
    t += step;
    double n = north_m, e = east_m;
    if (i % 800 == 400) e += 2000;  // thrown off and back
    const double lat = 46.0 + n / 111195.0, lon = 7.0 + e / (111195.0 * std::cos(46.0 / 57.2958));
    const int day = ((t % 86400) + 86400) % 86400;
    std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05dN%03d%05dE%c%05d%05d\r\n", day / 3600,
                  day / 60 % 60, day % 60, static_cast<int>(lat),
                  static_cast<int>((lat - static_cast<int>(lat)) * 60000), static_cast<int>(lon),
                  static_cast<int>((lon - static_cast<int>(lon)) * 60000),
                  i % 200 == 100 ? 'V' : 'A', 1000 + i % 900, 1000 + i % 900);
    body += line;
  }
  return body;
}

void BM_ChecksOfARough40000FixFlight(benchmark::State& state) {
  const std::string bytes = Header(15) + RoughFixes(40000);
  TIgcFlight flight;
  TIgcError error;
  const auto r0 = std::chrono::steady_clock::now();
  if (!ReadIgc(bytes, rmWHOLE, flight, error)) state.SkipWithError(error.Text().c_str());
  const double readMs = Ms(std::chrono::steady_clock::now() - r0);
  const TTaskWindow window = TaskWindowOf("01", "2024/07/15", "10:00:00", "23:59:59");
  double ms = 0;
  size_t warnings = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const TFlightCheck check = CheckFlight(flight, &window);
    ms += Ms(std::chrono::steady_clock::now() - t0);
    warnings = check.warnings.size();
    benchmark::DoNotOptimize(warnings);
  }
  ms /= static_cast<double>(state.iterations());
  state.counters["fixes"] = static_cast<double>(flight.fixes.size());
  state.counters["warnings"] = static_cast<double>(warnings);
  state.counters["ms"] = ms;
  state.counters["ns_per_fix"] = ms * 1e6 / static_cast<double>(flight.fixes.size());
  state.counters["of_goal"] = ms / kChecksGoal_ms;
  state.counters["of_reading"] = ms / readMs;
}
BENCHMARK(BM_ChecksOfARough40000FixFlight)->Unit(benchmark::kMillisecond);

}  // namespace
