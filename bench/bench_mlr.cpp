// Frame parser throughput on a whole track transfer, against the 38400 bit/s line that feeds
// it (10 bits a byte: 3,840 bytes a second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "proto/LineTiming.h"
#include "proto/Mlr.h"
#include "tests/support/Frames.h"
#include "tests/support/Points.h"
#include "types/Gpstime.h"

namespace {

constexpr double kLineBytesPerSecond = kBinaryBytesPerSecond;
constexpr int kTrackPoints = 100000;

// Start frame, frames of 256 records, end frame, as the logger sends a long track.
const std::string& LongTrackTransfer() {
  static const std::string transfer = [] {
    std::vector<MlrTrackPoint> points;
    points.reserve(kTrackPoints);
    for (int i = 0; i < kTrackPoints; ++i) {
      points.push_back(TrackPoint(
          {GpsEpoch + 1400000000 + i, 46.0 + i * 1e-5, 7.0 - i * 1e-5, 1500.0 + (i % 1000) * 0.1},
          i % 5000 == 0, i & 0xFFFF));
    }
    return TrackTransfer(points);
  }();
  return transfer;
}

void SetCounters(benchmark::State& state, size_t bytes) {
  const double perRun = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  // Seconds of line time parsed per second: shown with a "/s" suffix, read as a plain multiple.
  state.counters["x_line_rate"] = benchmark::Counter(perRun / kLineBytesPerSecond,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseTrackTransfer(benchmark::State& state) {
  const std::string& transfer = LongTrackTransfer();
  int packets = 0;
  for (auto _ : state) {
    TMlrPacket parser;
    for (unsigned char b : transfer) packets += parser.ParseChar(b);
    benchmark::DoNotOptimize(parser.errorCount);
  }
  benchmark::DoNotOptimize(packets);
  SetCounters(state, transfer.size());
}
BENCHMARK(BM_ParseTrackTransfer)->Unit(benchmark::kMillisecond);

void BM_ParseAndDecodeTrackTransfer(benchmark::State& state) {
  const std::string& transfer = LongTrackTransfer();
  double sum = 0;
  for (auto _ : state) {
    TMlrPacket parser;
    for (unsigned char b : transfer) {
      if (parser.ParseChar(b) && parser.kind == pkTRKPOINT) {
        const MlrTrackPoint& p = parser.DecodeTrackPoint();
        sum += p.latitude + p.time;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state, transfer.size());
}
BENCHMARK(BM_ParseAndDecodeTrackTransfer)->Unit(benchmark::kMillisecond);

}  // namespace
