// The register pane of a competition's folder in a real window (offscreen): 2,000 and 20,000
// five-hour IGC files, one competitor in five downloaded the morning after. Reported: the
// longest time the window's event loop is held by one turn (its stall) while the pane reads
// the folder, shows the register of a task, shows it again after one new file and keeps it
// through a round of rescans of the unchanged folder, against the goal of 50 ms, without and with
// a route for the task; and how long the register took to appear (on the scanner's thread).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/Evening.h"
#include "bench/support/GuiBench.h"
#include "desk/Register.h"
#include "views/RegisterPane.h"

namespace fs = std::filesystem;

namespace {

using bench::Evening;
using bench::Fixes;
using bench::Header;
using bench::kFixesPerFile;
using bench::kTasks;
using bench::Route;
using bench::TEveningFolder;
using bench::Two;

constexpr double kStallGoal_ms = 50;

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

// Arg 1: the competitors; arg 2: 1 when task 01 has a route, which every saved file of the task
// is checked against.
void BM_RegisterPaneStall(benchmark::State& state) {
  const int competitors = static_cast<int>(state.range(0));
  const TEveningFolder& evening = Evening(competitors);
  Route(evening, state.range(1) == 1);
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
    std::ofstream(added, std::ios::binary) << Header(15) + Fixes(kFixesPerFile);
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
  Route(evening, false);
}
BENCHMARK(BM_RegisterPaneStall)
    ->ArgNames({"competitors", "route"})
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  return GuiBenchMain(argc, argv);
}
