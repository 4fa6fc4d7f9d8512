// Sentence framing throughput against the 4800 bit/s line (480 bytes/s) it serves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "proto/LineTiming.h"
#include "proto/Nmea.h"
#include "tests/support/Frames.h"

namespace {

constexpr double kLineBytesPerSecond = kSentenceBytesPerSecond;

// What a logger sends once a second, plus an identification reply now and then.
std::string Stream() {
  std::string second;
  second += Sentence("GPZDA,201530.00,04,07,2002,00,00");
  second += Sentence("GPRMC,201530.00,A,4807.038,N,01131.000,E,022.4,084.4,040702,003.1,W");
  second += Sentence("GPGGA,201530.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  std::string stream;
  // Sixteen seconds of three sentences each, with the reply after seconds 0, 4, 8 and 12: 52
  // sentences.
  for (int i = 0; i < 16; ++i) {
    stream += second;
    if (i % 4 == 0) stream += Sentence("PMLR,IDGPS,1,SPORTSTRACK,0,1234567,V1.20,PRO");
  }
  return stream;
}

void BM_NmeaParseChar(benchmark::State& state) {
  // Built before the loop, so that only the parsing is timed.
  const std::string stream = Stream();
  TNmeaPacket packet;
  int64_t accepted = 0;
  for (auto _ : state) {
    for (unsigned char b : stream) accepted += packet.ParseChar(b);
    benchmark::DoNotOptimize(accepted);
  }
  // A parser that refused every sentence would still show a rate, and a misleading one.
  if (accepted == 0) state.SkipWithError("no sentence accepted");
  const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // The bytes of all iterations over 480 give seconds of line time, and kIsRate divides those by
  // the seconds measured: 48,000 bytes in 0.01 s are 100 s of line, a multiple of 10,000.
  state.counters["x_line_rate"] =
      benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NmeaParseChar);

}  // namespace
