// A bulk import through the watched inbox/ in the real window (offscreen): 1,000 flight files of
// 1,000 listed instruments (an hour of fixes a second apart each, as a phone app or a vario
// writes them) moved into inbox/ at once, for the task chosen. Reported: the longest time the
// window's event loop is held by one turn while they are saved, filed in done/, listed in the
// Imports dock and counted by the register, against the goal of 16 ms (one frame); the time
// of the whole import, and its ratio to reading the same files once (what `cat` costs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "views/RegisterPane.h"
#include "window/QtImport.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTurnGoal_ms = 16;
constexpr int kFixes = 3600;

// The unit serial of instrument `n` in its A record: a name of its own, never a maker's
// default.
std::string Unit(int n) {
  return "SN" + std::to_string(10000 + n);
}

// An hour of fixes a second apart from 11:00:00 on 2024/07/15, of instrument `n` flown by
// competitor `n`, whose competition id and name the file gives (two signs that agree).
std::string Flight(int n) {
  char line[128];
  std::snprintf(line, sizeof line,
                "AXBNK12 %s\r\nHFDTE150724\r\nHFPLTPILOT:Pilot %03d\r\nHFCIDCOMPETITIONID:%d\r\n",
                Unit(n).c_str(), n, n);
  std::string igc = line;
  for (int i = 0; i < kFixes; ++i) {
    const int t = 39600 + i;
    std::snprintf(line, sizeof line, "B%02d%02d%02d4600%03dN00700%03dEA0100001000\r\n", t / 3600,
                  t / 60 % 60, t % 60, i % 1000, n);
    igc += line;
  }
  return igc + "G0123456789ABCDEF\r\n";
}

// A working folder listing the instruments, with task 01 covering the flights; the flights
// written once beside it.
struct TBulk {
  fs::path dir, work, staged;
  explicit TBulk(int files) {
    dir = fs::temp_directory_path() /
          ("tarvelo-bench-inbox-" + std::to_string(std::random_device{}()));
    work = dir / "work";
    staged = dir / "staged";
    fs::create_directories(work);
    std::string loggers;
    char row[64];
    for (int n = 0; n < files; ++n) {
      std::snprintf(row, sizeof row, "%s\t%03d\tPilot %03d\r\n", Unit(n).c_str(), n, n);
      loggers += row;
    }
    std::ofstream(work / "loggers.tsv", std::ios::binary) << loggers;
    std::ofstream(work / "tasks.tsv", std::ios::binary) << "01\t2024/07/15\t10:00:00\t17:30:00\r\n";
    fs::create_directories(staged);
    for (int n = 0; n < files; ++n)
      std::ofstream(staged / ("flight-" + std::to_string(n) + ".igc"), std::ios::binary)
          << Flight(n);
  }
  ~TBulk() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Every staged file read once, as `cat` would: the baseline.
double ReadAllMs(const fs::path& staged) {
  QElapsedTimer clock;
  clock.start();
  size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(staged)) {
    std::ifstream in(entry.path(), std::ios::binary);
    bytes += std::string(std::istreambuf_iterator<char>(in), {}).size();
  }
  benchmark::DoNotOptimize(bytes);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_InboxBulkImport(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  double longest = 0, total = 0, baseline = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBulk bulk(files);
    baseline = ReadAllMs(bulk.staged);
    const fs::path before = fs::current_path();
    fs::current_path(bulk.work);
    TStartOptions options;
    options.hasArguments = true;
    options.port = "/dev/null";
    auto tarvelo = std::make_unique<TTarvelo>(options);
    QtMainWindow& window = tarvelo->MainWindow();
    QtImporter& importer = tarvelo->Importer();
    window.resize(1366, 768);
    window.show();
    // No question may stop the import: each file says who flew it.
    bool asked = false;
    importer.chooseCompetitor = [&asked](const QString&, const QStringList&) {
      asked = true;
      return QtImporter::kNobody;
    };
    importer.confirmShorter = [&asked](const QString&) { return asked = true, false; };
    window.askCompetitor = [&asked](const TCompetitorEntry&) {
      asked = true;
      return std::optional<TCompetitorEntry>();
    };
    int done = 0, saved = 0;
    QObject::connect(&importer, &QtImporter::FileDone,
                     [&done, &saved](const QString&, bool ok, const QString&) {
                       ++done;
                       saved += ok ? 1 : 0;
                     });
    QComboBox& task = *window.WindowTask;
    task.setCurrentIndex(task.findText(QStringLiteral("01")));
    emit task.activated(task.currentIndex());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    state.ResumeTiming();

    QElapsedTimer all;
    all.start();
    for (const auto& entry : fs::directory_iterator(bulk.staged))
      fs::rename(entry.path(), bulk.work / "inbox" / entry.path().filename());
    // Until every file is done with and the register shows them all.
    const QString counted = QStringLiteral("Task 01: %1 saved").arg(files);
    while (done < files || !window.RegisterPane->Counts->text().startsWith(counted)) {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
      if (all.elapsed() > 600000) {
        state.SkipWithError("the import did not end within 10 minutes");
        break;
      }
    }
    total = static_cast<double>(all.nsecsElapsed()) / 1e6;
    if (asked || saved != files) state.SkipWithError("a file was asked about or not saved");

    state.PauseTiming();
    tarvelo.reset();
    fs::current_path(before);
    state.ResumeTiming();
  }
  state.counters["files"] = files;
  state.counters["longest_turn_ms"] = longest;
  state.counters["of_goal"] = longest / kTurnGoal_ms;
  state.counters["import_ms"] = total;
  state.counters["per_file_ms"] = total / files;
  state.counters["of_reading"] = baseline > 0 ? total / baseline : 0;
}
BENCHMARK(BM_InboxBulkImport)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
