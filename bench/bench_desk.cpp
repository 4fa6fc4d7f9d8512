// The desk at the size of a competition: the register of a folder of 2,000 and of 20,000
// five-hour IGC files (200 and 2,000 competitors, five tasks), with automatic files downloaded
// the day after their flight among them: the first scan, a rescan after one new file, a rescan
// of an unchanged folder (each rescan also with a route for the task, which every saved file
// is checked against), and the longest time the caller (the window's thread) is blocked
// while the scanner keeps the register on its own thread; and the checks of a 40,000-fix
// flight, smooth and rough (gaps, jumps, steps back, a stuck clock). Each reports its time
// against its goal (of_goal: 1 is the goal, less is better) and against a baseline of the same
// run: listing the folder with the size and time of every file (for the register), reading
// the flight's bytes (for the checks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "bench/support/Evening.h"
#include "desk/Checks.h"
#include "desk/IgcReader.h"
#include "desk/Register.h"
#include "desk/RegisterScanner.h"
#include "desk/TaskWindowLookup.h"

namespace fs = std::filesystem;

namespace {

using bench::Evening;
using bench::Fixes;
using bench::Header;
using bench::kFixesPerFile;
using bench::Route;
using bench::TEveningFolder;
using bench::Two;

constexpr double kRescanGoal_ms = 50;
constexpr double kBlockedGoal_ms = 50;
constexpr double kChecksGoal_ms = 10;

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

void Describe(benchmark::State& state, const TEveningFolder& evening, size_t files) {
  state.counters["files"] = static_cast<double>(files);
  state.counters["next_day_files"] = evening.nextDay;
}

void BM_RegisterFirstScan(benchmark::State& state) {
  const TEveningFolder& evening = Evening(static_cast<int>(state.range(0)));
  double ms = 0;
  size_t files = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    TDeskFolder folder(evening.dir);
    folder.Rescan();
    const TTaskRegister reg = folder.Register("01");
    ms += Ms(std::chrono::steady_clock::now() - t0);
    files = folder.Files();
    if (reg.counts.saved != evening.competitors) state.SkipWithError("not every competitor saved");
  }
  ms /= static_cast<double>(state.iterations());
  Describe(state, evening, files);
  state.counters["ms"] = ms;
  state.counters["of_listing"] = ms / ListingMs(evening.dir);
}
BENCHMARK(BM_RegisterFirstScan)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Arg 1: the competitors; arg 2: 1 when task 01 has a route.
void BM_RegisterRescanAfterOneNewFile(benchmark::State& state) {
  const TEveningFolder& evening = Evening(static_cast<int>(state.range(0)));
  const fs::path dir = evening.dir;
  Route(evening, state.range(1) == 1);
  TDeskFolder folder(dir);
  folder.Rescan();
  if (folder.Register("01").routed != (state.range(1) == 1)) state.SkipWithError("the route");
  const std::string file = Header(15) + Fixes(kFixesPerFile);
  double ms = 0, worst = 0, registerMs = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A competitor's automatic file of the day, just written by the download.
    const fs::path added = dir / ("50001-20240715-1900" + Two(n++ % 60) + ".igc");
    std::ofstream(added, std::ios::binary) << file;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!folder.Rescan()) state.SkipWithError("the new file was not seen");
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(folder.Register("01"));
    const double one = Ms(std::chrono::steady_clock::now() - t0);
    registerMs += Ms(std::chrono::steady_clock::now() - t1);
    ms += one;
    worst = std::max(worst, one);
    state.PauseTiming();
    fs::remove(added);
    folder.Rescan();
    state.ResumeTiming();
  }
  ms /= static_cast<double>(state.iterations());
  Describe(state, evening, folder.Files());
  state.counters["ms"] = ms;
  state.counters["worst_ms"] = worst;
  state.counters["worst_of_goal"] = worst / kRescanGoal_ms;
  // The register's share of it (the rest is the listing).
  state.counters["register_ms"] = registerMs / static_cast<double>(state.iterations());
  state.counters["of_goal"] = ms / kRescanGoal_ms;
  state.counters["of_listing"] = ms / ListingMs(dir);
  Route(evening, false);
}
BENCHMARK(BM_RegisterRescanAfterOneNewFile)
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The 2-second tick on a folder where nothing happened, over two rounds of kFullListingEvery
// rescans: the mean and the worst, against the goal.
void BM_RegisterRescanUnchanged(benchmark::State& state) {
  const TEveningFolder& evening = Evening(static_cast<int>(state.range(0)));
  Route(evening, state.range(1) == 1);
  evening.Settle();
  TDeskFolder folder(evening.dir);
  folder.Rescan();
  folder.Register("01");
  double ms = 0, worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (folder.Rescan()) benchmark::DoNotOptimize(folder.Register("01"));
    const double one = Ms(std::chrono::steady_clock::now() - t0);
    ms += one;
    worst = std::max(worst, one);
  }
  ms /= static_cast<double>(state.iterations());
  Describe(state, evening, folder.Files());
  state.counters["ms"] = ms;
  // The mean hides the rescan that lists the folder whatever its time says: the goal is for
  // every rescan.
  state.counters["worst_ms"] = worst;
  state.counters["of_goal"] = worst / kRescanGoal_ms;
  state.counters["of_listing"] = ms / ListingMs(evening.dir);
  Route(evening, false);
}
BENCHMARK(BM_RegisterRescanUnchanged)
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(TDeskFolder::kFullListingEvery * 2);

// The caller's side of the scanner as the window uses it: it asks, goes on with its event
// loop (here: a millisecond's sleep), and takes the result when it is there; the first scan,
// then a rescan after one new file. Reported: the longest single call of the caller.
void BM_RegisterCallerBlocked(benchmark::State& state) {
  const TEveningFolder& evening = Evening(static_cast<int>(state.range(0)));
  double worst = 0, firstMs = 0, rescanMs = 0;
  int n = 0;
  for (auto _ : state) {
    TRegisterScanner scanner(evening.dir, nullptr);
    const auto call = [&](auto&& f) {
      const auto t0 = std::chrono::steady_clock::now();
      auto result = f();
      worst = std::max(worst, Ms(std::chrono::steady_clock::now() - t0));
      return result;
    };
    const auto serve = [&](bool force) {
      const auto t0 = std::chrono::steady_clock::now();
      call([&] {
        scanner.Request("01", force);
        return 0;
      });
      for (;;) {
        if (call([&] { return scanner.Take(); })) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return Ms(std::chrono::steady_clock::now() - t0);
    };
    firstMs += serve(true);
    const fs::path added = evening.dir / ("50002-20240715-1910" + Two(n++ % 60) + ".igc");
    std::ofstream(added, std::ios::binary) << Header(15) + Fixes(600);
    rescanMs += serve(false);
    fs::remove(added);
  }
  const auto iterations = static_cast<double>(state.iterations());
  Describe(state, evening, 0);
  state.counters["first_scan_ms"] = firstMs / iterations;
  state.counters["rescan_ms"] = rescanMs / iterations;
  state.counters["max_blocked_ms"] = worst;
  state.counters["of_goal"] = worst / kBlockedGoal_ms;
}
BENCHMARK(BM_RegisterCallerBlocked)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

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
    if (i % 2000 == 1500) step = -5;                                    // a step back
    if (i >= 20000 && i < 20030) step = 0;                              // a stuck clock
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
