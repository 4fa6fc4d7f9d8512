// The figures behind the barogram and the track map, against cases worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "desk/PlotData.h"
#include "logdata/Logdata.h"

namespace {

MlrPoint Fix(int32_t time, double altitude, double latitude = 46.5, double longitude = 7.25) {
  MlrPoint p;
  p.time = time;
  p.altitude = altitude;
  p.latitude = latitude;
  p.longitude = longitude;
  return p;
}

std::vector<MlrPoint> AtTimes(const std::vector<int32_t>& times) {
  std::vector<MlrPoint> fixes;
  for (int32_t t : times) fixes.push_back(Fix(t, 0));
  return fixes;
}

TLogSegment Segment(int32_t points) {
  TLogSegment s;
  s.points = points;
  return s;
}

// ---- Ranges of fixes ------------------------------------------------------------------------

TEST(PlotRanges, SegmentsFollowTheirPointCounts) {
  struct Case {
    const char* legend;
    std::vector<int32_t> closed;  // points of each closed segment
    size_t fixes;
    std::vector<TIndexRange> expected;
  };
  const Case cases[] = {
      {"finished track: the closed segments are all", {3, 2, 3}, 8, {{0, 3}, {3, 5}, {5, 8}}},
      {"download under way: the rest is the growing segment", {3, 2}, 8, {{0, 3}, {3, 5}, {5, 8}}},
      {"first segment still growing", {}, 4, {{0, 4}}},
      {"counts beyond the track are cut to it", {3, 9, 4}, 5, {{0, 3}, {3, 5}}},
      {"no track", {2}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<TLogSegment> closed;
    for (int32_t points : c.closed) closed.push_back(Segment(points));
    EXPECT_EQ(SegmentRanges(closed, c.fixes), c.expected) << c.legend;
  }
}

TEST(PlotRanges, GapsAreLongerThanFiftySeconds) {
  // 58 s is a gap; exactly 50 s is not; 51 s is; going back in time is not.
  const auto fixes = AtTimes({0, 1, 2, 60, 61, 111, 162, 100});
  const std::vector<TPlotGap> expected = {{3, 2, 60}, {6, 111, 162}};
  EXPECT_EQ(FindGaps(fixes), expected);
  EXPECT_EQ(StretchesBetweenGaps(expected, fixes.size()),
            (std::vector<TIndexRange>{{0, 3}, {3, 6}, {6, 8}}));
  EXPECT_TRUE(FindGaps(AtTimes({5})).empty());
}

TEST(PlotRanges, WindowRunsAndChosenRows) {
  EXPECT_EQ(RunsInTime(AtTimes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), {3, 6}),
            (std::vector<TIndexRange>{{3, 7}}));
  // A track out of time order: each stretch inside the window is a run of its own.
  EXPECT_EQ(RunsInTime(AtTimes({0, 5, 1, 5}), {4, 6}), (std::vector<TIndexRange>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(RunsInTime(AtTimes({0, 1}), {5, 6}).empty());

  const std::vector<TIndexRange> segments = {{0, 3}, {3, 5}, {5, 8}};
  EXPECT_EQ(ChosenRowsRange(segments, 3, 2, 3), (TIndexRange{3, 8}));
  EXPECT_EQ(ChosenRowsRange(segments, 3, 3, 2), (TIndexRange{3, 8})) << "rows in either order";
  EXPECT_EQ(ChosenRowsRange(segments, 3, 4, 4), (TIndexRange{5, 8})) << "beyond: the last one";
  EXPECT_TRUE(ChosenRowsRange(segments, 3, 0, 0).empty()) << "no row chosen";
  EXPECT_TRUE(ChosenRowsRange({}, 0, 1, 1).empty()) << "no segment yet";
  // A download under way: two closed segments, the third still growing; its row stands for
  // the second, as the selection counts it.
  EXPECT_EQ(ChosenRowsRange(segments, 2, 3, 3), (TIndexRange{3, 5}));
  EXPECT_TRUE(ChosenRowsRange(segments, 0, 1, 1).empty()) << "no closed segment yet";
}

TEST(PlotRanges, PiecesAreSegmentsCutAtGaps) {
  // Segment 1 holds a 100 s gap after its third fix; segment 2 opens after a 60 s gap.
  const auto fixes = AtTimes({0, 1, 2, 102, 103, 163, 164, 165});
  const TFlightPlot plot = MakeFlightPlot(fixes, {{0, 5}, {5, 8}}, std::nullopt, {});
  EXPECT_EQ(plot.pieces, (std::vector<TIndexRange>{{0, 3}, {3, 5}, {5, 8}}));
  EXPECT_EQ(plot.pieceSegment, (std::vector<size_t>{0, 0, 1}));
  EXPECT_EQ(plot.gaps.size(), 2u);
  EXPECT_EQ(plot.span, (TTimeRange{0, 165}));

  // A file keeps no segments: its stretches between the gaps stand for them.
  const TFlightPlot file = MakeFlightPlot(fixes, {}, TTimeRange{100, 163}, {});
  EXPECT_EQ(file.segments, (std::vector<TIndexRange>{{0, 3}, {3, 5}, {5, 8}}));
  EXPECT_EQ(file.windowRuns, (std::vector<TIndexRange>{{3, 6}}));
  EXPECT_FALSE(file.chosenSpan);

  const TFlightPlot chosen = MakeFlightPlot(fixes, {{0, 5}, {5, 8}}, std::nullopt, {5, 8});
  EXPECT_EQ(chosen.chosenSpan, (TTimeRange{163, 165}));
}

TEST(PlotRanges, EmptyFlight) {
  const std::vector<MlrPoint> none;
  const TFlightPlot plot = MakeFlightPlot(none, {}, TTimeRange{0, 10}, {0, 3});
  EXPECT_TRUE(plot.pieces.empty());
  EXPECT_FALSE(plot.span);
  EXPECT_TRUE(plot.chosen.empty());
  EXPECT_FALSE(NearestInTime(none, 5));
  EXPECT_TRUE(BarogramData(plot, 100).pieces.empty());
  const TTrackMapData map = TrackMapData(plot, 200, 100);
  EXPECT_TRUE(map.pieces.empty());
  EXPECT_GT(map.scalePixels, 0);
}

// The flight log's own track points are read through the same view.
TEST(PlotRanges, ReadsTheFlightLogsTrack) {
  TMlrLogData log;
  for (int32_t t : {100, 101, 102}) {
    MlrTrackPoint p;
    p.time = t;
    p.altitude = t * 2.0;
    log.AddTrackPoint(p);
  }
  const TFixes fixes(log.track);
  ASSERT_EQ(fixes.size(), 3u);
  EXPECT_EQ(fixes[2].time, 102);
  EXPECT_EQ(fixes[1].altitude, 202.0);
  EXPECT_EQ(SegmentRanges(log.segments, fixes.size()), (std::vector<TIndexRange>{{0, 3}}));
  EXPECT_EQ(NearestInTime(fixes, 150), 2u);
}

// ---- Barogram -------------------------------------------------------------------------------

TEST(PlotBarogram, ColumnsOfTime) {
  const TTimeRange axis{1000, 1999};  // 1000 s on 100 columns: 10 s each
  EXPECT_EQ(ColumnOfTime(1000, axis, 100), 0);
  EXPECT_EQ(ColumnOfTime(1009, axis, 100), 0);
  EXPECT_EQ(ColumnOfTime(1010, axis, 100), 1);
  EXPECT_EQ(ColumnOfTime(1999, axis, 100), 99);
  EXPECT_EQ(ColumnOfTime(2000, axis, 100), -1);
  EXPECT_EQ(ColumnOfTime(999, axis, 100), -1);
  EXPECT_EQ(ColumnOfTime(1000, {1000, 1000}, 5), 0) << "one fix on the axis";
  EXPECT_EQ(ColumnOfTime(1000, axis, 0), -1);
}

TEST(PlotBarogram, EachColumnKeepsItsLowestHighestFirstAndLast) {
  // Ten seconds on five columns: two fixes each.
  std::vector<MlrPoint> fixes;
  const double metres[] = {100, 300, 200, 50, 400, 400, 10, 20, 30, 5};
  for (int32_t t = 0; t < 10; ++t) fixes.push_back(Fix(t, metres[t]));
  const auto columns = ThinAltitude(fixes, {0, 10}, {0, 9}, 5);
  struct Expected {
    double lowest, highest, first, last;
  };
  const Expected expected[] = {{100, 300, 100, 300},
                               {50, 200, 200, 50},
                               {400, 400, 400, 400},
                               {10, 20, 10, 20},
                               {5, 30, 30, 5}};
  ASSERT_EQ(columns.size(), 5u);
  for (size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(columns[c].fixes, 2) << c;
    EXPECT_EQ(columns[c].lowestMetres, expected[c].lowest) << c;
    EXPECT_EQ(columns[c].highestMetres, expected[c].highest) << c;
    EXPECT_EQ(columns[c].firstMetres, expected[c].first) << c;
    EXPECT_EQ(columns[c].lastMetres, expected[c].last) << c;
  }
  // Only the range asked for; fixes outside the axis are left out.
  const auto part = ThinAltitude(fixes, {4, 10}, {0, 9}, 5);
  EXPECT_EQ(part[0].fixes + part[1].fixes, 0);
  EXPECT_EQ(part[2].fixes, 2);
  EXPECT_EQ(ThinAltitude(fixes, {0, 10}, {4, 5}, 2)[0].fixes, 1);
}

TEST(PlotBarogram, LongFlightLosesNoExtreme) {
  // 40,000 fixes with a spike here and there onto 731 columns: each fix lies within its
  // column's extent, and each column's extremes are fixes of that column.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> climb(-3, 3);
  std::vector<MlrPoint> fixes;
  double metres = 1000;
  for (int32_t t = 0; t < 40000; ++t) {
    metres = std::max(0.0, metres + climb(random));
    fixes.push_back(Fix(t * 1 + (t > 20000 ? 300 : 0), t % 997 == 0 ? metres + 2000 : metres));
  }
  const TTimeRange axis = *TimeSpan(fixes);
  const int n = 731;
  const auto columns = ThinAltitude(fixes, {0, fixes.size()}, axis, n);
  std::vector<bool> lowSeen(n), highSeen(n);
  for (const MlrPoint& fix : fixes) {
    const int c = ColumnOfTime(fix.time, axis, n);
    ASSERT_GE(c, 0);
    const TAltitudeColumn& column = columns[static_cast<size_t>(c)];
    ASSERT_GE(fix.altitude, column.lowestMetres);
    ASSERT_LE(fix.altitude, column.highestMetres);
    lowSeen[c] = lowSeen[c] || fix.altitude == column.lowestMetres;
    highSeen[c] = highSeen[c] || fix.altitude == column.highestMetres;
  }
  int filled = 0;
  for (int c = 0; c < n; ++c) {
    if (columns[static_cast<size_t>(c)].fixes == 0) continue;
    ++filled;
    EXPECT_TRUE(lowSeen[c] && highSeen[c]) << c;
  }
  EXPECT_GT(filled, n - 10) << "the 300 s hole leaves only a few columns empty";
}

TEST(PlotBarogram, RoundSteps) {
  EXPECT_EQ(RoundStep(1000, 5), 200);
  EXPECT_EQ(RoundStep(730, 5), 200);
  EXPECT_EQ(RoundStep(3100, 6), 1000);
  EXPECT_EQ(RoundStep(40, 4), 10);
  EXPECT_EQ(RoundStep(0, 5), 1) << "a flat flight";
  EXPECT_EQ(RoundStep(3, 5, 10), 10) << "never finer than asked";
  EXPECT_EQ(TimeStepSeconds(18000, 6), 3600) << "five hours";
  EXPECT_EQ(TimeStepSeconds(600, 6), 120) << "ten minutes";
  EXPECT_EQ(TimeStepSeconds(59, 6), 60) << "less than a minute";
  EXPECT_EQ(TimeStepSeconds(10 * 86400, 5), 3 * 86400) << "days";
}

// ---- Track map ------------------------------------------------------------------------------

TEST(PlotMap, ProjectionByHand) {
  // One degree of latitude on the mean radius: 6371000 * pi / 180 = 111194.93 m; one of
  // longitude at 60 degrees north is half of it.
  const TProjection at60(60, 10);
  EXPECT_NEAR(at60.NorthMetres(Fix(0, 0, 61, 10)), 111194.93, 0.01);
  EXPECT_NEAR(at60.EastMetres(Fix(0, 0, 60, 11)), 55597.46, 0.01);
  EXPECT_NEAR(at60.EastMetres(Fix(0, 0, 60, 9)), -55597.46, 0.01);
  // Across 180 degrees the short way round.
  const TProjection date(0, 179.99);
  EXPECT_NEAR(date.EastMetres(Fix(0, 0, 0, -179.99)), 0.02 * 111194.93, 0.01);
  // Around the fixes' mean: latitudes 46 and 47, longitudes 179.5 and -179.5 (mean 180).
  const std::vector<MlrPoint> two = {Fix(0, 0, 46, 179.5), Fix(1, 0, 47, -179.5)};
  const TProjection mean{TFixes(two)};
  EXPECT_DOUBLE_EQ(mean.CentreLatitudeDegrees(), 46.5);
  EXPECT_NEAR(mean.CentreLongitudeDegrees(), 180.0, 1e-9);
}

TEST(PlotMap, ProjectedDistancesAgreeWithHaversine) {
  // Distances of a task area (up to some 50 km) around 46.5 N: the plain projection stays
  // within 0.3 % of the great circle.
  struct Case {
    const char* legend;
    MlrPoint a, b;
    double haversineMetres;  // worked out separately
  };
  const Case cases[] = {
      {"0.1 degree north", Fix(0, 0, 46.45, 7.25), Fix(0, 0, 46.55, 7.25), 11119.49},
      {"0.1 degree east", Fix(0, 0, 46.5, 7.2), Fix(0, 0, 46.5, 7.3), 7654.15},
      {"diagonal 0.3 by 0.4 degrees", Fix(0, 0, 46.35, 7.05), Fix(0, 0, 46.65, 7.45), 45278.62},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(HaversineMetres(c.a, c.b), c.haversineMetres, 0.5) << c.legend;
    const std::vector<MlrPoint> pair = {c.a, c.b};
    const TProjection p{TFixes(pair)};
    const double dx = p.EastMetres(c.b) - p.EastMetres(c.a);
    const double dy = p.NorthMetres(c.b) - p.NorthMetres(c.a);
    EXPECT_NEAR(std::hypot(dx, dy), c.haversineMetres, c.haversineMetres * 0.003) << c.legend;
  }
}

TEST(PlotMap, ScaleLengthsAreRound) {
  struct Case {
    double maxMetres, length;
    const char* text;
  };
  const Case cases[] = {{0.5, 1, "1 m"},           {1, 1, "1 m"},           {7, 5, "5 m"},
                        {19.9, 10, "10 m"},        {20, 20, "20 m"},        {99, 50, "50 m"},
                        {740, 500, "500 m"},       {1234, 1000, "1 km"},    {2500, 2000, "2 km"},
                        {7600, 5000, "5 km"},      {12000, 10000, "10 km"}, {49999, 20000, "20 km"},
                        {250000, 200000, "200 km"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleLengthMetres(c.maxMetres), c.length) << c.maxMetres;
    EXPECT_EQ(ScaleText(c.length), c.text) << c.maxMetres;
  }
}

TEST(PlotMap, FitsTheFlightIntoThePicture) {
  // 1 km from west to east at 46.5 N (0.013054 degrees of longitude) in a picture 112 pixels
  // across with a margin of 6: 100 pixels of room, so 10 m a pixel.
  const double degrees = 1000.0 / (111194.93 * std::cos(46.5 * 3.14159265358979 / 180));
  const std::vector<MlrPoint> fixes = {Fix(0, 0, 46.5, 7.25), Fix(1, 0, 46.5, 7.25 + degrees)};
  const TMapFit fit = FitMap(fixes, 112, 80, 6);
  EXPECT_NEAR(fit.metresPerPixel, 10.0, 0.01);
  EXPECT_NEAR(fit.PixelOf(fixes[0]).x, 6, 0.01);
  EXPECT_NEAR(fit.PixelOf(fixes[1]).x, 106, 0.01);
  EXPECT_NEAR(fit.PixelOf(fixes[0]).y, 40, 0.01);
  // North is up.
  EXPECT_LT(fit.PixelOf(Fix(0, 0, 46.501, 7.25)).y, 40);

  // The scale takes at most a quarter of the width: 28 px of 10 m, so 200 m on 20 px.
  const TTrackMapData map = TrackMapData(MakeFlightPlot(fixes, {}, std::nullopt, {}), 112, 80);
  EXPECT_EQ(map.scaleText, "200 m");
  EXPECT_NEAR(map.scalePixels, 200 / map.fit.metresPerPixel, 1e-9);

  // A single fix still has a scale: a kilometre across the picture's room.
  const std::vector<MlrPoint> one = {Fix(0, 500)};
  EXPECT_NEAR(FitMap(one, 112, 112, 6).metresPerPixel, 10.0, 1e-9);
}

TEST(PlotMap, ThinningDropsFixesOnTheSamePixel) {
  // 10 m a pixel; fixes 1 m apart east: ten of them share each pixel.
  const double metre = 1.0 / (111194.93 * std::cos(46.5 * 3.14159265358979 / 180));
  std::vector<MlrPoint> fixes;
  for (int i = 0; i <= 1000; ++i) fixes.push_back(Fix(i, 0, 46.5, 7.25 + i * metre));
  const TMapFit fit = FitMap(fixes, 112, 112, 6);
  const auto pixels = ThinToPixels(fixes, {0, fixes.size()}, fit);
  EXPECT_GE(pixels.size(), 100u);
  EXPECT_LE(pixels.size(), 103u);
  EXPECT_EQ(pixels.front(), fit.PixelOf(fixes.front()));
  EXPECT_EQ(pixels.back(), fit.PixelOf(fixes.back())) << "the line ends where the track does";
  for (size_t i = 1; i + 1 < pixels.size(); ++i)
    EXPECT_NE(std::floor(pixels[i].x), std::floor(pixels[i - 1].x)) << i;
}

TEST(PlotMap, WindowAndChosenPartsFollowThePieces) {
  // Two segments; a gap of 100 s inside the first; window from 2 to 104; rows: segment 2.
  std::vector<MlrPoint> fixes;
  for (int32_t t : {0, 1, 2, 102, 103, 104, 105}) fixes.push_back(Fix(t, 0, 46.5 + t * 1e-4, 7.25));
  const TFlightPlot plot = MakeFlightPlot(fixes, {{0, 5}, {5, 7}}, TTimeRange{2, 104}, {5, 7});
  const TTrackMapData map = TrackMapData(plot, 300, 300);
  ASSERT_EQ(map.pieces.size(), 3u);
  ASSERT_EQ(map.window.size(), 3u) << "the window's fixes, cut at the gap and the segment";
  EXPECT_EQ(map.window[0].pixels.size(), 1u);
  EXPECT_EQ(map.window[1].pixels.size(), 2u);
  EXPECT_EQ(map.window[2].pixels.size(), 1u);
  EXPECT_EQ(map.window[2].segment, 1u);
  ASSERT_EQ(map.chosen.size(), 1u);
  EXPECT_EQ(map.chosen[0].pixels.size(), 2u);
  EXPECT_EQ(map.chosen[0].segment, 1u);
  EXPECT_EQ(NearestOnMap(fixes, map.fit, map.fit.PixelOf(fixes[4])), 4u);
  ASSERT_EQ(map.gaps.size(), 1u);
  EXPECT_EQ(map.gaps[0].first, map.fit.PixelOf(fixes[2]));
  EXPECT_EQ(map.gaps[0].second, map.fit.PixelOf(fixes[3]));
}

}  // namespace
