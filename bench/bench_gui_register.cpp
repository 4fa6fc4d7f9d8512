// The register pane of a competition's folder in a real window (offscreen): 2,000 and 20,000
// five-hour IGC files, one competitor in five downloaded the morning after. Reported: the
// longest time the window's event loop is held by one turn (its stall) while the pane reads
// the folder, shows the register of a task, shows it again after one new file and keeps it
// through a round of rescans of the unchanged folder, against the goal of 50 ms; and how long
// the register took to appear (on the scanner's thread).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "desk/Register.h"
#include "views/RegisterPane.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTasks = 5;
constexpr int kNextDayEvery = 5;
constexpr double kStallGoal_ms = 50;

std::string Two(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// Five hours of fixes a second apart from 10:00:00 on day `day` of July 2024.
std::string Flight(int day) {
  std::string igc = "AXXXXXXMLR GPS,1\r\nHFDTE" + Two(day) + "0724\r\n";
  char line[64];
  for (int i = 0; i < 5 * 3600; ++i) {
    const int t = 36000 + i;
    std::snprintf(line, sizeof line, "B%02d%02d%02d4600000N00700000EA0100001000\r\n", t / 3600,
                  t / 60 % 60, t % 60);
    igc += line;
  }
  return igc;
}

// The evening's folder, made once per size; the files of a day share their bytes.
struct TEvening {
  fs::path dir;
  explicit TEvening(int competitors) {
    dir = fs::temp_directory_path() / ("tarvelo-bench-pane-" + std::to_string(competitors) + "-" +
                                       std::to_string(std::random_device{}()));
    fs::create_directories(dir / "days");
    std::string tasks, loggers;
    for (int t = 1; t <= kTasks; ++t) {
      tasks += Two(t) + "\t2024/07/" + Two(14 + t) + "\t10:00:00\t17:30:00\r\n";
      std::ofstream(dir / "days" / (Two(t) + ".igc"), std::ios::binary) << Flight(14 + t);
    }
    for (int c = 1; c <= competitors; ++c) {
      char id[16];
      std::snprintf(id, sizeof id, "%04d", c % 10000);
      const std::string serial = std::to_string(50000 + c);
      loggers += serial + "\t" + id + "\tPilot " + id + "\r\n";
      for (int t = 1; t <= kTasks; ++t) {
        const fs::path day = dir / "days" / (Two(t) + ".igc");
        const std::string transfer = c % kNextDayEvery == 0 ? "202407" + Two(15 + t) + "-09"
                                                            : "202407" + Two(14 + t) + "-18";
        fs::create_hard_link(day, dir / (serial + "-" + transfer + Two(c % 60) + "00.igc"));
        fs::create_hard_link(day,
                             dir / (std::string(id) + "T" + Two(t) + "V1_Pilot_" + id + ".igc"));
      }
    }
    std::ofstream(dir / "tasks.tsv", std::ios::binary) << tasks;
    std::ofstream(dir / "loggers.tsv", std::ios::binary) << loggers;
  }
  ~TEvening() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEvening& Evening(int competitors) {
  static std::map<int, std::unique_ptr<TEvening>> evenings;
  auto& evening = evenings[competitors];
  if (!evening) evening = std::make_unique<TEvening>(competitors);
  return *evening;
}

// Turns the event loop until the pane has shown every register asked for; the longest turn.
double LongestTurnMs(QtRegisterPane& pane, double& total_ms) {
  QElapsedTimer all;
  all.start();
  double longest = 0;
  while (!pane.WaitForRegister(0)) {
    QElapsedTimer turn;
    turn.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
  }
  // The turn that shows the register may be the last one.
  QElapsedTimer turn;
  turn.start();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
  total_ms = static_cast<double>(all.nsecsElapsed()) / 1e6;
  return longest;
}

void BM_RegisterPaneStall(benchmark::State& state) {
  const int competitors = static_cast<int>(state.range(0));
  const TEvening& evening = Evening(competitors);
  double stall = 0, firstMs = 0, rescanMs = 0, unchangedStall = 0;
  int n = 0;
  for (auto _ : state) {
    QtRegisterPane pane;
    pane.resize(1400, 700);
    pane.show();
    pane.SetFolder(QString::fromStdString(evening.dir.string()));
    pane.SetTask(QStringLiteral("01"));
    double ms = 0;
    stall = std::max(stall, LongestTurnMs(pane, ms));
    firstMs += ms;
    if (!pane.Counts->text().startsWith(QStringLiteral("Task 01: %1 saved").arg(competitors)))
      state.SkipWithError("the register is not whole");
    const fs::path added = evening.dir / ("50001-20240715-1900" + Two(n++ % 60) + ".igc");
    std::ofstream(added, std::ios::binary) << Flight(15);
    pane.Refresh();
    stall = std::max(stall, LongestTurnMs(pane, ms));
    rescanMs += ms;
    fs::remove(added);
    pane.Refresh();
    LongestTurnMs(pane, ms);
    // The pane's ticks on a folder where nothing happens, a whole round of them: the one that
    // lists the folder whatever its time says among them.
    for (int tick = 0; tick < TDeskFolder::kFullListingEvery; ++tick) {
      pane.Refresh();
      const double turn = LongestTurnMs(pane, ms);
      stall = std::max(stall, turn);
      unchangedStall = std::max(unchangedStall, turn);
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["files"] = competitors * kTasks * 2;
  state.counters["max_stall_ms"] = stall;
  state.counters["unchanged_stall_ms"] = unchangedStall;
  state.counters["of_goal"] = stall / kStallGoal_ms;
  state.counters["first_register_ms"] = firstMs / iterations;
  state.counters["rescan_register_ms"] = rescanMs / iterations;
}
BENCHMARK(BM_RegisterPaneStall)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
