// The download through the real window (offscreen): the whole chain from the port's bytes to
// the flight log, the table row and the log line, against the line rate; a paced download
// through the logger simulator against the time the line needs; peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/GuiBench.h"
#include "proto/LineTiming.h"
#include "tests/support/Fakes.h"
#include "tests/support/Frames.h"
#include "tests/support/Points.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace {

// 38400 bit/s, 10 bits a byte, 18 bytes a track record.
constexpr double kLinePointsPerSecond =
    static_cast<double>(kBinaryBytesPerSecond) / MlrFrame::kTrackRecordSize;

const std::string kZda = Sentence("GPZDA,100000.00,01,05,2024,00,00");
const std::string kId = Sentence("PMLR,IDGPS,1,SIM,x,BENCH1,1.00,24");

// A track of `points` points, a start flag every 3,600, in full frames of 256 records.
std::string LongTrackTransfer(int points) {
  std::vector<MlrTrackPoint> track;
  track.reserve(static_cast<size_t>(points));
  for (int i = 0; i < points; ++i) {
    track.push_back(TrackPoint({1714557600 + i + (i / 3600) * 60, 46.5 + i * 1e-5, 7.25 - i * 1e-5,
                                500.0 + (i % 2000) * 0.5},
                               i % 3600 == 0, i & 0xFFFF));
  }
  return TrackTransfer(track);
}

std::string EventsTransfer() {
  std::vector<MlrWayPoint> events;
  for (int i = 0; i < 20; ++i)
    events.push_back(PilotEvent({1714557600 + i * 600}, "EV" + std::to_string(i)));
  return WayTransfer(events);
}

// The window on a fake port that hands over whatever the benchmark gives it.
struct Rig {
  TBenchFolder dir;
  FakePort* port = nullptr;
  std::unique_ptr<QtMainWindow> window;

  Rig() {
    auto owned = std::make_unique<FakePort>();
    port = owned.get();
    window = std::make_unique<QtMainWindow>(QStringLiteral("bench"), std::move(owned));
    window->Create(true);
    window->show();
    QCoreApplication::processEvents();
  }
  TMainForm& Logic() { return window->Logic(); }

  // Identification and pilot events, up to the track request.
  void UpToTheTrack() {
    // Forget the logger held, so that it is downloaded again (the real timeout may have asked
    // for its identification since).
    if (window->DownloadButton->text() == QLatin1String("Force download"))
      window->DownloadButton->click();
    port->Receive(kZda);
    port->Receive(kId);
    Logic().TimeoutTimerTimer();
    Logic().ModeTimerTimer();
    port->Receive(EventsTransfer());
    port->Receive(kZda);
    Logic().ModeTimerTimer();
  }
  // The track handed over at once (`chunkBytes` 0), or in pieces of `chunkBytes` with a turn
  // of the event loop after each, as a serial port hands them over; then the window brought up
  // to date, the progress drawn.
  void Track(const std::string& bytes, size_t chunkBytes = 0) {
    const size_t step = chunkBytes == 0 ? bytes.size() : chunkBytes;
    for (size_t at = 0; at < bytes.size(); at += step) {
      const auto start = std::chrono::steady_clock::now();
      port->Receive(bytes.substr(at, step));
      const auto received = std::chrono::steady_clock::now();
      if (at + step >= bytes.size()) {
        window->FlushLog();
        window->TransferBanner->FlushProgress();
      }
      QCoreApplication::processEvents();
      logicSeconds += std::chrono::duration<double>(received - start).count();
      windowSeconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - received).count();
    }
  }
  // Time spent in the logic with the table and the queueing of log lines and progress, and in
  // the window's turns of the event loop (log pane, banner, painting).
  double logicSeconds = 0;
  double windowSeconds = 0;
};

double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
  return usage.ru_maxrss / 1048576.0;
#else
  return usage.ru_maxrss / 1024.0;
#endif
}

// Starts the peak anew from the memory in use now (Linux; elsewhere the peak stays).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak memory of the process before any download and after 1, 3, 10 and every further tenth
// of `downloads` downloads of `points` points in a row, Force download between them. The log
// pane is full after about ten downloads of 20,000 points (three of 100,000): from then on the
// peak must stay flat.
void BM_PeakMemory(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const int downloads = static_cast<int>(state.range(1));
  const std::string track = LongTrackTransfer(points);
  for (auto _ : state) {
    ResetPeak();
    Rig rig;
    state.counters["peak_MB_before"] = PeakMegabytes();
    for (int n = 1; n <= downloads; ++n) {
      rig.UpToTheTrack();
      rig.Track(track);
      // Checked on the flight log: the real timeout may have asked for identification since.
      if (rig.Logic().Flight().track.size() != static_cast<size_t>(points) ||
          rig.Logic().Flight().segments.empty())
        state.SkipWithError("download did not complete");
      if (n == 1 || n == 3 || n == 10 || n % (downloads / 10 + 1) == 0 || n == downloads) {
        char name[32];
        std::snprintf(name, sizeof name, "peak_MB_after_%03d", n);
        state.counters[name] = PeakMegabytes();
      }
    }
    state.counters["log_lines"] = rig.window->LogMemo->LineCount();
  }
}
BENCHMARK(BM_PeakMemory)
    ->ArgNames({"points", "downloads"})
    ->Args({20000, 100})
    ->Args({100000, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole chain for a track: parser, events, flight log, table row and log line, the
// progress in the banner, the automatic IGC file, real widgets offscreen. full_log 1: the log
// pane already holds as many lines as it keeps (two downloads before), so each new line pushes
// out an old one; 0: a fresh window. chunk_bytes: 0, the track handed over at once; otherwise
// in pieces of that size with a turn of the event loop (drawing included) after each.
void BM_WholeChain(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const bool fullLog = state.range(1) != 0;
  const size_t chunkBytes = static_cast<size_t>(state.range(2));
  const std::string track = LongTrackTransfer(points);
  double logic = 0, log = 0;
  int drawings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    for (int n = 0; fullLog && n < 2; ++n) {
      rig.UpToTheTrack();
      rig.Track(track);
    }
    rig.logicSeconds = rig.windowSeconds = 0;
    rig.UpToTheTrack();
    const int drawnBefore = rig.window->TransferBanner->ProgressDrawings();
    state.ResumeTiming();
    rig.Track(track, chunkBytes);
    state.PauseTiming();
    if (rig.Logic().Flight().track.size() != static_cast<size_t>(points))
      state.SkipWithError("points lost");
    logic += rig.logicSeconds;
    log += rig.windowSeconds;
    drawings += rig.window->TransferBanner->ProgressDrawings() - drawnBefore;
    state.ResumeTiming();
  }
  state.counters["points_per_s"] = benchmark::Counter(
      static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_line_rate"] = benchmark::Counter(points / kLinePointsPerSecond,
                                                     benchmark::Counter::kIsIterationInvariantRate);
  const double perPoint = 1e6 / (static_cast<double>(points) * state.iterations());
  state.counters["us_per_point_logic_and_table"] = logic * perPoint;
  state.counters["us_per_point_window"] = log * perPoint;
  // The banner's drawings of the progress in each timed download (at most one per 100 ms).
  state.counters["progress_drawn"] = static_cast<double>(drawings) / state.iterations();
}
BENCHMARK(BM_WholeChain)
    ->ArgNames({"points", "full_log", "chunk_bytes"})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 1, 64})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A paced download through the simulator on a pseudo-terminal: its duration against what the
// line takes (the frames' bytes at 38400 bit/s, from the simulator's transcript) plus the
// protocol's waits of at most a second each: the first time sentence, the identification, the
// two requests after the next time sentence, the two answers.
void BM_PacedSimulator(benchmark::State& state) {
#ifndef TARVELO_SIM_PATH
  state.SkipWithError("no simulator on this system");
  for (auto _ : state) {
  }
#else
  const int points = static_cast<int>(state.range(0));
  constexpr int kWaits = 6;
  for (auto _ : state) {
    TBenchFolder dir;
    dir.Write("loggers.tsv", "");
    dir.Write("tasks.tsv", "");
    const std::string transcript = dir.Path("transcript");
    QProcess sim;
    sim.start(QString::fromLocal8Bit(TARVELO_SIM_PATH),
              {"--generate", QString::number(points), "--transcript",
               QString::fromStdString(transcript), "--idle-exit", "20"});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
      state.SkipWithError("simulator did not start");
      break;
    }
    const QString tty = QString::fromLocal8Bit(sim.readLine()).trimmed();

    const auto start = std::chrono::steady_clock::now();
    TBenchDesk app(tty, dir.Folder());
    TMainForm& logic = app.Window().Logic();
    const bool done =
        QTest::qWaitFor([&] { return !logic.Status().empty(); },
                        static_cast<int>(points / kLinePointsPerSecond * 2000) + 60000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    sim.terminate();
    sim.waitForFinished(5000);
    if (!done || logic.Flight().track.size() != static_cast<size_t>(points)) {
      state.SkipWithError("download did not complete");
      break;
    }

    // "tx 38400 frame seq=N T records=256 bytes=4624"
    long long frameBytes = 0;
    std::ifstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(" frame ");
      const size_t bytes = line.rfind("bytes=");
      if (at != std::string::npos && bytes != std::string::npos)
        frameBytes += std::stoll(line.substr(bytes + 6));
    }
    const double line_s = static_cast<double>(frameBytes) / kBinaryBytesPerSecond;
    const double bound = line_s + kWaits;
    state.counters["duration_s"] = seconds;
    state.counters["line_s"] = line_s;
    state.counters["bound_s"] = bound;
    state.counters["duration_over_bound"] = seconds / bound;
  }
#endif
}
BENCHMARK(BM_PacedSimulator)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  return GuiBenchMain(argc, argv);
}
