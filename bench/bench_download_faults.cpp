// Downloads on a faulty line: the download logic (TMainForm on fakes of the window, port and
// timers) against the simulated logger (TSimLogger) over an in-process line that carries the
// bytes at the line rate in simulated time, with every byte of a frame flipped in one bit, or
// every frame lost whole or sent twice, with the probability given, and the logger numbering
// its frames in each of the ways it may. The real-time simulator would take 25 s of line time
// a pass; here a pass takes milliseconds, and the figures are those of the line all the same.
//
// For each numbering and fault, 20 downloads of a 5,000-point flight (each from a seed of its
// own), the logger left connected until the download ends or waits for Force download:
//   whole            downloads that ended with the whole flight, out of the runs
//   passes           track transfers asked for per download that ended whole
//   twice            track points stored more than once (goal 0)
//   damaged          stored track points that are not records of the logger's flight (goal 0)
//   complete_missing downloads called complete with a point of the flight missing (goal 0
//                    wherever the numbering can show a frame lost: all but one fixed number)
//   incomplete       runs that ended without the whole flight
//   incomplete_said  of those, the ones whose status says " Download incomplete" (goal: all
//                    but the failed ones)
//   failed           runs that ended as a failure (three stalls in a row: an end marker damaged
//                    or lost)
//   line_s           seconds of simulated line time per run
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mainform/MainForm.h"
#include "proto/LineTiming.h"
#include "proto/MlrEncoder.h"
#include "sim/SimFlight.h"
#include "sim/SimLogger.h"
#include "sim/SimWire.h"
#include "support/Fakes.h"

namespace {

// Files written nowhere.
class NullFiles : public TIgcFileSystem {
 public:
  bool Exists(const std::string&) override { return false; }
  TOpenResult OpenExclusive(const std::string&) override { return orOPENED; }
  bool OpenTruncate(const std::string&) override { return true; }
  bool Write(const char*, size_t) override { return true; }
  bool Close() override { return true; }
};

// A timer that fires its interval after it was last enabled, in simulated time.
class SimTimer : public FakeTimer {
 public:
  explicit SimTimer(const double& now) : now_(now) {}
  void SetEnabled(bool e) override {
    if (e) due_ = now_ + static_cast<double>(interval.count()) / 1000.0;
    FakeTimer::SetEnabled(e);
  }
  void Advance() {
    if (enabled && now_ >= due_) Tick();
  }

 private:
  const double& now_;
  double due_ = 0;
};

struct TRun {
  bool whole = false;
  bool completeMissing = false;
  int twice = 0;
  bool saidIncomplete = false;
  bool failed = false;  // ended as a failure (a stall, say), not as a flight
  int trackRequests = 0;
  int damaged = 0;
  double lineSeconds = 0;
};

std::string Record(const MlrTrackPoint& p) {
  std::string r;
  AppendTrackRecord(r, p);
  return r;
}

// The numberings, by the benchmark's first argument.
const char* const kNumberings[] = {"per-transfer", "continuous", "offset:55", "constant:55"};

struct TFaults {
  double flipProb = 0, loseProb = 0, twiceProb = 0;
};

TRun OneDownload(const TSimNumbering& numbering, const TFaults& faults, uint32_t seed,
                 const TSimFlight& flight, const std::set<std::string>& records) {
  double now = 0;
  TSimConfig config;
  config.numbering = numbering;
  config.faults.flipProb = faults.flipProb;
  config.faults.loseProb = faults.loseProb;
  config.faults.twiceProb = faults.twiceProb;
  config.seed = seed;
  config.startUtc = 1714557600;
  TSimLogger logger(config, flight);

  FakeView view;
  FakePort port;
  SimTimer mode(now), timeout(now), reconnect(now);
  view.texts[TControl::PortName] = "sim";
  TMainForm form(view, port, mode, timeout, reconnect);
  form.SetFiles(std::make_shared<NullFiles>());
  // The journal of each run goes to a file of its own in the temporary folder, removed after
  // the run: never into the folder the benchmark was started from.
  const std::filesystem::path journal =
      std::filesystem::temp_directory_path() /
      ("tarvelo-bench-journal-" + std::to_string(getpid()) + ".tsv");
  form.SetJournalFile(journal);
  form.SetClock([&now] { return now; });
  form.Create(true);

  constexpr double kStep = 0.005;
  constexpr double kLimit = 3600;  // simulated seconds: a hang guard
  constexpr size_t kChunk = 16;    // bytes handed over at a time, as the simulator's line does
  size_t heard = 0;
  double lineFreeAt = 0;
  std::string chunk, garbled;
  TSimGarbler garbler;
  for (; now < kLimit; now += kStep) {
    for (; heard < port.writes.size(); ++heard)
      logger.Receive(port.writes[heard].second, port.writes[heard].first, now);
    chunk.clear();
    const int speed = now >= lineFreeAt ? logger.Pull(now, kChunk, chunk) : 0;
    if (speed != 0 && !chunk.empty()) {
      lineFreeAt = now + static_cast<double>(chunk.size() * kBitsPerByte) / speed;
      if (speed == port.baud) {
        port.Receive(chunk);
      } else {
        garbled.clear();
        garbler.Garble(chunk, speed, port.baud, garbled);
        if (!garbled.empty()) port.Receive(garbled);
      }
    }
    mode.Advance();
    timeout.Advance();
    // Done: a whole flight, or a logger that now waits for Force download.
    if (form.State() == stDONE && !form.HeldAgain() && !view.verdicts.empty() &&
        view.verdicts.back().first != TVerdict::vdNONE)
      break;
  }
  std::error_code ignored;
  std::filesystem::remove(journal, ignored);
  TRun run;
  run.lineSeconds = now;
  const bool complete =
      !view.verdicts.empty() && view.verdicts.back().first == TVerdict::vdCOMPLETE;
  std::map<std::string, int> stored;
  for (const MlrTrackPoint& p : form.Flight().track) ++stored[Record(p)];
  for (const auto& [record, times] : stored) run.twice += times - 1;
  bool all = true;
  for (const std::string& record : records) all = all && stored.count(record) == 1;
  run.whole = complete && all && form.Flight().track.size() == flight.track.size();
  run.completeMissing = complete && !all;
  run.failed = !view.verdicts.empty() && view.verdicts.back().first == TVerdict::vdFAILED;
  run.saidIncomplete = view.Text(TControl::InfoPanel).starts_with(" Download incomplete");
  for (const std::string& line : view.log) run.trackRequests += line == "Requesting TRACKS";
  for (const MlrTrackPoint& p : form.Flight().track) run.damaged += records.count(Record(p)) == 0;
  return run;
}

// Arguments: the numbering (an index of kNumberings), then the probability in millionths of a
// bit flipped per frame byte, of a frame lost whole, of a frame sent twice.
void BM_DownloadOnAFaultyLine(benchmark::State& state) {
  TSimNumbering numbering;
  ParseNumbering(kNumberings[state.range(0)], numbering);
  TFaults faults;
  faults.flipProb = static_cast<double>(state.range(1)) * 1e-6;
  faults.loseProb = static_cast<double>(state.range(2)) * 1e-6;
  faults.twiceProb = static_cast<double>(state.range(3)) * 1e-6;
  state.SetLabel(kNumberings[state.range(0)]);
  const TSimFlight flight = GenerateFlight(5000, 7);
  std::set<std::string> records;
  for (const MlrTrackPoint& p : flight.track) records.insert(Record(p));
  constexpr int kRuns = 20;
  for (auto _ : state) {
    int whole = 0, incomplete = 0, said = 0, failed = 0, damaged = 0, passes = 0, twice = 0;
    int completeMissing = 0;
    double line = 0;
    for (int i = 0; i < kRuns; ++i) {
      const TRun run =
          OneDownload(numbering, faults, static_cast<uint32_t>(1000 + i), flight, records);
      whole += run.whole;
      twice += run.twice;
      completeMissing += run.completeMissing;
      if (run.whole) passes += run.trackRequests;
      incomplete += !run.whole;
      said += !run.whole && run.saidIncomplete;
      failed += run.failed;
      damaged += run.damaged;
      line += run.lineSeconds;
    }
    state.counters["runs"] = kRuns;
    state.counters["whole"] = whole;
    state.counters["passes"] = whole ? static_cast<double>(passes) / whole : 0.0;
    state.counters["twice"] = twice;
    state.counters["damaged"] = damaged;
    state.counters["complete_missing"] = completeMissing;
    state.counters["incomplete"] = incomplete;
    state.counters["incomplete_said"] = said;
    state.counters["failed"] = failed;
    state.counters["line_s"] = line / kRuns;
  }
}
// Each numbering: a clean line, bits flipped (1e-5 and 1e-3 per byte), frames lost whole (1 and
// 5 in 100), frames sent twice (5 in 100).
void FaultyLines(benchmark::internal::Benchmark* b) {
  for (int64_t numbering = 0; numbering < 4; ++numbering) {
    b->Args({numbering, 0, 0, 0});
    b->Args({numbering, 10, 0, 0});
    b->Args({numbering, 1000, 0, 0});
    b->Args({numbering, 0, 10000, 0});
    b->Args({numbering, 0, 50000, 0});
    b->Args({numbering, 0, 0, 50000});
  }
}
BENCHMARK(BM_DownloadOnAFaultyLine)
    ->Apply(FaultyLines)
    ->ArgNames({"numbering", "flip_ppm", "lose_ppm", "twice_ppm"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
