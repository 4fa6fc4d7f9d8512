// A long flight through the flight log and the automatic IGC file: time and peak heap.
// 1,000,000 points is about 78 minutes of the line at 38400 bit/s (213 track points a second).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "logdata/Logdata.h"
#include "proto/LineTiming.h"
#include "proto/MlrFrame.h"

namespace {

// Bytes requested through the replaced operators below and not yet released, and the highest that
// figure has been; the headers are not counted.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

// Adds a block and raises the peak if the new total passes it. A failed exchange reloads peak, so
// the loop ends as soon as this thread's total is stored or another thread has stored one as high.
// With 100 live and a peak of 100, a block of 50 makes both 150; releasing it brings only the live
// count back to 100.
void Count(size_t size) {
  const size_t now = liveBytes += size;
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

// Each block carries its size in front so that the count can be taken back exactly.
constexpr size_t kHeader = alignof(std::max_align_t);

// The caller's pointer lies one header past malloc's, and as the header is a full max_align_t long
// the block keeps malloc's alignment.
void* Allocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  // Thrown before the count, so a failed request leaves the totals as they were.
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  Count(size);
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  // The size has to be read before free gives the header back.
  liveBytes -= *static_cast<size_t*>(block);
  std::free(block);
}

// The process's highest resident size so far. It never falls, so a difference of two readings
// shows only growth beyond the earlier peak.
long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

constexpr int kPoints = 1000000;
constexpr double kLinePointsPerSecond =
    static_cast<double>(kBinaryBytesPerSecond) / MlrFrame::kTrackRecordSize;

void BM_MillionPointFlight(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("tarvelo-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path old = fs::current_path();
  // The log is given no folder for its file, so the run moves into an empty one of its own, which
  // can be cleared without touching other files.
  fs::current_path(dir);
  const long rssBefore = MaxRssKb();

  double addSeconds = 0, writeSeconds = 0;
  size_t peak = 0;
  bool ok = true;
  for (auto _ : state) {
    // Starts the peak again from what is live now, so that neither an earlier iteration nor the
    // library's own blocks count towards this one.
    peakBytes = liveBytes.load();
    const size_t base = liveBytes;
    const auto t0 = std::chrono::steady_clock::now();
    {
      TMlrLogData log;
      log.serialNumber = "12345";
      log.now = [] { return int64_t{1715475723}; };
      // 100 events 9,000 s apart reach 891,000 s, inside the 999,999 s that the points span.
      for (int i = 0; i < 100; ++i) {
        MlrWayPoint event;
        event.time = 1715421600 + i * 9000;
        event.latitude = 46.1;
        event.name = "PEV";
        log.AddWayPoint(event);
      }
      MlrTrackPoint point;
      for (int i = 0; i < kPoints; ++i) {
        point.time = 1715421600 + i;
        point.latitude = 46.0 + i * 1.3e-7;
        point.longitude = -7.0 - i * 1.7e-7;
        point.altitude = 500.0 + (i % 20000) * 0.1;
        // A new segment every 50,000 points: 20 in the flight.
        point.startFlag = i % 50000 == 0;
        benchmark::DoNotOptimize(log.AddTrackPoint(point));
      }
      log.FinishTrack();
      const auto t1 = std::chrono::steady_clock::now();
      ok = log.WriteDownloadIgc() && ok;
      const auto t2 = std::chrono::steady_clock::now();
      addSeconds += std::chrono::duration<double>(t1 - t0).count();
      writeSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // The log is gone by here, but the peak does not fall with the live count.
    peak = std::max(peak, peakBytes.load() - base);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
  }
  // Leave the folder before it is removed.
  fs::current_path(old);
  fs::remove_all(dir);
  if (!ok) state.SkipWithError("the IGC file could not be written");

  const double n = static_cast<double>(state.iterations());
  state.counters["add_ms"] = addSeconds / n * 1e3;
  state.counters["write_ms"] = writeSeconds / n * 1e3;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["maxrss_delta_MB"] = static_cast<double>(MaxRssKb() - rssBefore) / 1e3;
  // Points a second over the line's points a second: at 1 s for adding and writing, 1,000,000 /
  // 213.3 is about 4,690 times the line.
  state.counters["x_line_rate"] =
      kPoints / ((addSeconds + writeSeconds) / n) / kLinePointsPerSecond;
}
BENCHMARK(BM_MillionPointFlight)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// These replace the operators for the whole program, libraries included. New and delete must stay
// paired: Release expects the header that Allocate wrote. The sized forms ignore their size, as
// the header already holds it.
void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}
