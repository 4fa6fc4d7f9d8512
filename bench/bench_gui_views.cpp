// The flight view's redraw of a 40,000-fix flight (eleven hours at one fix a second) into an
// offscreen image, against the 16 ms of one frame at 60 Hz: the barogram and the track map
// each, both together as the view redraws them, the plot rebuilt when the flight changes, and
// as a baseline the barogram drawn without thinning, one line through every fix. Then the
// share of the desk's time the view's redraws take while a track arrives at the line's pace.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "desk/PlotData.h"
#include "logdata/Logdata.h"
#include "views/FlightRender.h"
#include "views/FlightView.h"

namespace {

constexpr double kFrameMs = 16.0;
constexpr int kFixes = 40000;
const QSize kBarogramSize(900, 300);
const QSize kMapSize(500, 300);

// A made-up cross-country flight: climbs in circles, glides on, three segments, one gap.
const std::vector<MlrPoint>& Flight() {
  static const std::vector<MlrPoint> fixes = [] {
    std::vector<MlrPoint> f;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.6);
    double lat = 46.5, lon = 7.25, alt = 1200, heading = 0;
    int32_t t = 1714557600;
    for (int i = 0; i < kFixes; ++i) {
      const bool climbing = (i / 400) % 3 == 0;
      heading += climbing ? 0.25 : noise(random) * 0.02;
      const double step = climbing ? 8.0 : 12.0;  // metres a second
      lat += step * std::cos(heading) / 111195.0;
      lon += step * std::sin(heading) / (111195.0 * std::cos(lat * 3.14159265 / 180));
      alt = std::max(200.0, alt + (climbing ? 2.0 : -1.0) + noise(random));
      t += (i == 15000 || i == 30000) ? 20 : (i == 22000 ? 180 : 1);
      MlrPoint p;
      p.time = t;
      p.latitude = lat;
      p.longitude = lon;
      p.altitude = alt;
      f.push_back(p);
    }
    return f;
  }();
  return fixes;
}

TFlightPlot Plot() {
  const auto& f = Flight();
  return MakeFlightPlot(f, {{0, 15000}, {15000, 30000}, {30000, f.size()}},
                        TTimeRange{f[5000].time, f[25000].time}, {15000, 30000});
}

// Runs the body once an iteration, timed; reports the milliseconds of one and their share of
// a frame.
template <class Body>
void Frames(benchmark::State& state, Body body) {
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    totalMs += elapsed.count() * 1e3;
  }
  const double ms = totalMs / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["ms"] = ms;
  state.counters["of_frame"] = ms / kFrameMs;
}

void DrawBarogramOnce(QImage& image, const TFlightPlot& plot) {
  const QRect area(QPoint(0, 0), image.size());
  const TBarogramData data = BarogramData(plot, BarogramCurveArea(area).width());
  QPainter painter(&image);
  DrawBarogram(painter, area, plot, data, std::nullopt);
}

void DrawMapOnce(QImage& image, const TFlightPlot& plot) {
  const QRect area(QPoint(0, 0), image.size());
  const TTrackMapData data = TrackMapData(plot, area.width(), area.height());
  QPainter painter(&image);
  DrawTrackMap(painter, area, plot, data, std::nullopt);
}

void BM_Barogram(benchmark::State& state) {
  const TFlightPlot plot = Plot();
  QImage image(kBarogramSize, QImage::Format_ARGB32_Premultiplied);
  Frames(state, [&] { DrawBarogramOnce(image, plot); });
}
BENCHMARK(BM_Barogram)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TrackMap(benchmark::State& state) {
  const TFlightPlot plot = Plot();
  QImage image(kMapSize, QImage::Format_ARGB32_Premultiplied);
  Frames(state, [&] { DrawMapOnce(image, plot); });
}
BENCHMARK(BM_TrackMap)->Unit(benchmark::kMillisecond)->UseManualTime();

// What a redraw of the whole view costs: both pictures, their figures worked out anew.
void BM_WholeView(benchmark::State& state) {
  const TFlightPlot plot = Plot();
  QImage barogram(kBarogramSize, QImage::Format_ARGB32_Premultiplied);
  QImage map(kMapSize, QImage::Format_ARGB32_Premultiplied);
  Frames(state, [&] {
    DrawBarogramOnce(barogram, plot);
    DrawMapOnce(map, plot);
  });
}
BENCHMARK(BM_WholeView)->Unit(benchmark::kMillisecond)->UseManualTime();

// And when the flight changed (new fixes, other rows chosen): the plot built again too.
void BM_WholeViewWithNewPlot(benchmark::State& state) {
  QImage barogram(kBarogramSize, QImage::Format_ARGB32_Premultiplied);
  QImage map(kMapSize, QImage::Format_ARGB32_Premultiplied);
  Frames(state, [&] {
    const TFlightPlot plot = Plot();
    DrawBarogramOnce(barogram, plot);
    DrawMapOnce(map, plot);
  });
}
BENCHMARK(BM_WholeViewWithNewPlot)->Unit(benchmark::kMillisecond)->UseManualTime();

// Baseline: the barogram's curve as one polyline through all 40,000 fixes.
void BM_BarogramUnthinned(benchmark::State& state) {
  const auto& f = Flight();
  QImage image(kBarogramSize, QImage::Format_ARGB32_Premultiplied);
  const QRect curve = BarogramCurveArea(QRect(QPoint(0, 0), image.size()));
  const TTimeRange axis{f.front().time, f.back().time};
  Frames(state, [&] {
    QPainter painter(&image);
    painter.fillRect(image.rect(), FlightColours::kBackground);
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(f.size()));
    for (const MlrPoint& p : f)
      line.append(QPointF(BarogramX(curve, axis, p.time),
                          curve.bottom() - (p.altitude - 200) * curve.height() / 3000));
    painter.setPen(QPen(FlightColours::kSegment[0], 1));
    painter.drawPolyline(line);
  });
}
BENCHMARK(BM_BarogramUnthinned)->Unit(benchmark::kMillisecond)->UseManualTime();

// During a download at the line's pace (38400 bit/s, 18 bytes a track point: some 213 points a
// second) a frame of 256 track points arrives every 1.2 s, and the view, which looks every
// 100 ms, redraws once after each. The flight log is fed frame by frame up to 40,000 points, the
// whole view redrawn after each frame: the time the redraws take against the time the line
// takes for those points is the share of the desk's time the view costs during a download.
void BM_RedrawsDuringALineRateDownload(benchmark::State& state) {
  const auto& f = Flight();
  constexpr double kLinePointsPerSecond = 38400.0 / 10.0 / 18.0;
  constexpr size_t kFramePoints = 256;
  double redrawSeconds = 0;
  int redraws = 0;
  for (auto _ : state) {
    TMlrLogData log;
    QtFlightView view;
    view.resize(716, 250);
    view.FollowLog(log, [] { return QtFlightView::TChoice{}; });
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    redrawSeconds = 0;
    redraws = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      MlrTrackPoint p;
      static_cast<MlrPoint&>(p) = f[i];
      p.startFlag = i == 15000 || i == 30000;
      log.AddTrackPoint(p);
      if ((i + 1) % kFramePoints != 0 && i + 1 != f.size()) continue;
      const auto before = std::chrono::steady_clock::now();
      view.render(&image);
      redrawSeconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
      ++redraws;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double lineSeconds = static_cast<double>(f.size()) / kLinePointsPerSecond;
  state.counters["redraws"] = redraws;
  state.counters["ms_per_redraw"] = redrawSeconds * 1e3 / redraws;
  state.counters["share_of_line_time"] = redrawSeconds / lineSeconds;
}
BENCHMARK(BM_RedrawsDuringALineRateDownload)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // TARVELO_BENCH_PICTURES=DIR keeps one picture of each, to look at.
  if (const QString dir = qEnvironmentVariable("TARVELO_BENCH_PICTURES"); !dir.isEmpty()) {
    const TFlightPlot plot = Plot();
    QImage barogram(kBarogramSize, QImage::Format_ARGB32_Premultiplied);
    QImage map(kMapSize, QImage::Format_ARGB32_Premultiplied);
    DrawBarogramOnce(barogram, plot);
    DrawMapOnce(map, plot);
    barogram.save(dir + "/bench-barogram.png");
    map.save(dir + "/bench-trackmap.png");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
