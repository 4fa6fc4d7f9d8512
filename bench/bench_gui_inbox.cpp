// A bulk import through the watched inbox/ in the real window (offscreen): 1,000 flight files of
// 1,000 listed instruments (an hour of fixes a second apart each, as a phone app or a vario
// writes them) moved into inbox/ at once, for the task chosen, on a quiet machine and on one
// loaded (every core but one busy, and a writer syncing the disk all along). Reported: the
// longest turn of the window's event loop for each file while they are saved, filed in done/,
// listed in the Imports dock and counted by the register, and over the files the longest, the
// 99th percentile and the mean of it, the longest against the goal of 16 ms (one frame); the time
// of the whole import, and its ratio to reading the same files once (what `cat` costs). Beside it,
// where a file's time goes: each step of one file's import (read and identify, save, the instrument
// remembered, the journal, filed in done/) timed alone over the same 1,000 files, the longest, 99th
// percentile and mean.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/support/GuiBench.h"
#include "desk/DeskSettings.h"
#include "desk/Import.h"
#include "desk/Inbox.h"
#include "desk/Journal.h"
#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "logdata/IgcFileSystem.h"
#include "types/WholeFile.h"
#include "views/RegisterPane.h"
#include "window/QtImport.h"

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
  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(staged)) {
    std::ifstream in(entry.path(), std::ios::binary);
    bytes += std::string(std::istreambuf_iterator<char>(in), {}).size();
  }
  benchmark::DoNotOptimize(bytes);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A machine at work beside the desk while it lives: every core but one spinning, and a writer
// that writes a megabyte and syncs it to the disk, again and again, in `dir`.
class TLoad {
 public:
  explicit TLoad(const fs::path& dir) {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores && i < 7; ++i)
      threads_.emplace_back([this] {
        unsigned long spin = 0;
        while (!stop_) benchmark::DoNotOptimize(++spin);
      });
    threads_.emplace_back([this, file = dir / "load.bin"] {
      const std::string megabyte(1 << 20, 'x');
      while (!stop_) {
        TWholeFile out;
        if (out.Open(file.string(), TWholeFile::wfREPLACE_OR_DEVICE)) {
          out.Write(megabyte);
          out.Close();
        }
      }
    });
  }
  ~TLoad() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Arg 0: the files; arg 1: 1 with the machine loaded.
void BM_InboxBulkImport(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const bool loaded = state.range(1) == 1;
  double total = 0, baseline = 0;
  TTurns turns;
  for (auto _ : state) {
    state.PauseTiming();
    TBulk bulk(files);
    baseline = ReadAllMs(bulk.staged);
    TBenchDesk desk(QStringLiteral("/dev/null"), QString::fromStdString(bulk.work.string()));
    QtMainWindow& window = desk.Window();
    QtImporter& importer = desk.Program().Importer();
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
    std::optional<TLoad> load;
    if (loaded) load.emplace(bulk.dir);
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    for (const auto& entry : fs::directory_iterator(bulk.staged))
      fs::rename(entry.path(), bulk.work / "inbox" / entry.path().filename());
    // Until every file is done with and the register shows them all.
    const QString counted = QStringLiteral("Task 01: %1 saved").arg(files);
    int grouped = 0;
    while (done < files || !window.RegisterPane->Counts->text().startsWith(counted)) {
      turns.Turn();
      // The turns of each file, up to its FileDone.
      if (done > grouped) {
        grouped = done;
        turns.EndGroup();
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
        state.SkipWithError("the import did not end within 10 minutes");
        break;
      }
    }
    turns.EndGroup();  // the turns of the last rows and the register
    total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (asked || saved != files) state.SkipWithError("a file was asked about or not saved");

    state.PauseTiming();
    load.reset();
    desk.Close();
    state.ResumeTiming();
  }
  state.counters["files"] = files;
  turns.Report(state, "turn", kTurnGoal_ms);
  state.counters["import_ms"] = total;
  state.counters["per_file_ms"] = total / files;
  state.counters["of_reading"] = baseline > 0 ? total / baseline : 0;
}
BENCHMARK(BM_InboxBulkImport)
    ->ArgNames({"files", "loaded"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The times of one step over the files: the longest, the 99th percentile and the mean.
struct TStep {
  std::vector<double> ms;
  template <class F>
  auto Time(F&& step) {
    const auto start = std::chrono::steady_clock::now();
    auto result = step();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    return result;
  }
  void Report(benchmark::State& state, const std::string& name) const {
    ReportTimes(state, name, ms);
  }
};

// Each step of a file's import as the window takes it from inbox/, timed alone: where the
// longest turns went while the steps ran on the window's thread, and what the worker does now.
void BM_InboxSteps(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const bool loaded = state.range(1) == 1;
  TStep lists, read, save, remember, journal, away;
  for (auto _ : state) {
    state.PauseTiming();
    TBulk bulk(files);
    const fs::path inbox = bulk.work / kInboxFolderName;
    fs::create_directories(inbox);
    for (const auto& entry : fs::directory_iterator(bulk.staged))
      fs::rename(entry.path(), inbox / entry.path().filename());
    TTaskList tasks;
    tasks.LoadTasks(nullptr, bulk.work / TTaskList::kFileName);
    TLoggerList loggers;
    loggers.LoadLoggers(nullptr, bulk.work / TLoggerList::kFileName);
    const TTaskWindow window = FindTaskWindow(tasks, "01");
    std::optional<TLoad> load;
    if (loaded) load.emplace(bulk.dir);
    TRealFileSystem out;
    state.ResumeTiming();
    for (const TInboxEntry& entry : InboxFiles(inbox)) {
      const TImportLists known = lists.Time([&] {
        std::vector<std::string> notes;
        LoadDeskSettings(bulk.work, notes);
        TCompetitorList competitors;
        competitors.LoadCompetitors(nullptr, bulk.work / TCompetitorList::kFileName);
        return ImportListsOf(competitors, loggers, bulk.work);
      });
      const TImportFlight flight =
          read.Time([&] { return ReadImport(entry.file, window, known, TCheckLimits{}); });
      const TImportResult result =
          save.Time([&] { return SaveImport(flight, flight.competitor, window, bulk.work, out); });
      std::string error;
      remember.Time([&] {
        return RememberImport(bulk.work, flight, flight.competitor, std::time(nullptr), error);
      });
      journal.Time([&] {
        return AppendJournal(
            bulk.work / kJournalFileName,
            ImportJournalEntry(flight, flight.competitor, "01", result, std::time(nullptr)), error);
      });
      away.Time([&] { return FileAway(inbox, entry.file, false, "").ok; });
      if (result.outcome != ioSAVED) state.SkipWithError("a file was not saved");
    }
    state.PauseTiming();
    load.reset();
    state.ResumeTiming();
  }
  state.counters["files"] = files;
  lists.Report(state, "lists");
  read.Report(state, "read");
  save.Report(state, "save");
  remember.Report(state, "remember");
  journal.Report(state, "journal");
  away.Report(state, "away");
}
BENCHMARK(BM_InboxSteps)
    ->ArgNames({"files", "loaded"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return GuiBenchMain(argc, argv);
}
