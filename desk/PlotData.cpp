/*
 * Turns a flight's fixes into figures ready to draw: an altitude line thinned by pixel column, and
 * track lines, gaps, route and scale bar in pixels. MakeFlightPlot comes first: it cuts the
 * segments at the gaps into pieces, and both BarogramData and TrackMapData work from those pieces.
 * Index ranges tie the steps together, since the fixes and their projected pixels share one
 * numbering. For the map a TMapFit is settled before anything is projected, and the route overlay
 * has to use the same fit as the track to line up with it. The functions keep no state between
 * calls; a plot only views the fixes, so their array has to outlive it.
 */
#include "desk/PlotData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// A longitude difference folded into (-180, 180].
double LongitudeDifference(double longitude, double reference) {
  double d = longitude - reference;
  // The usual case, returned without the slower fmod.
  if (d > -180.0 && d <= 180.0) return d;
  // fmod keeps the sign and leaves a value within (-360, 360), so one turn added or taken away is
  // enough. From -179 to 179 is 358 degrees, which becomes -2; exactly -180 becomes 180.
  d = std::fmod(d, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

// The pixels of `range`, without those on the same whole pixel as the one kept before; the
// last one always kept, so the line ends where the track does.
// floor, without a library call for the usual pixels inside the picture.
double WholePixel(double v) {
  // The cast drops the fraction, which equals floor only from zero up: -0.5 would become 0 and
  // share a pixel with 0.5, where floor gives -1. The upper bound keeps the value well within what
  // the integer can hold.
  return v >= 0 && v < 1e9 ? static_cast<double>(static_cast<int64_t>(v)) : std::floor(v);
}

// One pixel for each fix, at the fix's own index, so that a range of fixes is also a range of
// these pixels. The map functions project once and cut all their lines from the result.
std::vector<TPixel> ProjectAll(TFixes fixes, const TMapFit& fit) {
  std::vector<TPixel> all;
  all.reserve(fixes.size());
  for (size_t i = 0; i < fixes.size(); ++i) all.push_back(fit.PixelOf(fixes[i]));
  return all;
}

std::vector<TPixel> ThinPixels(const std::vector<TPixel>& all, TIndexRange range) {
  std::vector<TPixel> pixels;
  // A range may reach beyond the track; it is cut here, and the test for the last pixel below uses
  // the cut end.
  const size_t end = std::min(range.end, all.size());
  double lastX = 0, lastY = 0;
  for (size_t i = range.begin; i < end; ++i) {
    const TPixel& p = all[i];
    const double x = WholePixel(p.x), y = WholePixel(p.y);
    // Only the pixel kept last is compared, so a track that comes back to a pixel later is drawn
    // there again. With x at 10.2, 10.7 and 11.1 on one row, the second is dropped unless it ends
    // the range. The test for an empty list is needed because lastX and lastY start at 0, which is
    // a real pixel.
    if (!pixels.empty() && x == lastX && y == lastY && i + 1 != end) continue;
    // The exact position is kept, not the whole pixel, so the line does not turn into steps.
    pixels.push_back(p);
    lastX = x;
    lastY = y;
  }
  return pixels;
}

// The lines of the parts of the plot's pieces that lie inside any of `runs`.
std::vector<TPixelLine> OverlapLines(const TFlightPlot& plot, const std::vector<TIndexRange>& runs,
                                     const std::vector<TPixel>& all) {
  std::vector<TPixelLine> lines;
  for (size_t p = 0; p < plot.pieces.size(); ++p) {
    const TIndexRange piece = plot.pieces[p];
    for (const TIndexRange& run : runs) {
      // The common part of both ranges: piece [0, 50) and run [40, 70) give [40, 50). A run that
      // crosses a gap comes out as one line on each side of it, because the pieces already end
      // there.
      const TIndexRange part{std::max(piece.begin, run.begin), std::min(piece.end, run.end)};
      if (!part.empty()) lines.push_back({ThinPixels(all, part), plot.pieceSegment[p]});
    }
  }
  return lines;
}

}  // namespace

// ---- Ranges of fixes ------------------------------------------------------------------------

std::vector<TIndexRange> SegmentRanges(const std::vector<TLogSegment>& closed, size_t fixCount) {
  std::vector<TIndexRange> ranges;
  size_t begin = 0;
  for (const TLogSegment& segment : closed) {
    if (begin >= fixCount) break;
    // A negative count is taken as zero before the cast, which would otherwise make it a huge
    // unsigned number.
    const size_t points = segment.points > 0 ? static_cast<size_t>(segment.points) : 0;
    const size_t end = std::min(fixCount, begin + points);
    if (end > begin) ranges.push_back({begin, end});
    begin = end;
  }
  // What the closed segments leave over is one more range. Counts of 100 and 50 in a track of 180
  // fixes give [0, 100), [100, 150) and [150, 180).
  if (begin < fixCount) ranges.push_back({begin, fixCount});
  return ranges;
}

std::vector<TIndexRange> StretchesBetweenGaps(const std::vector<TPlotGap>& gaps, size_t fixCount) {
  std::vector<TIndexRange> stretches;
  size_t begin = 0;
  for (const TPlotGap& gap : gaps) {
    // Relies on the gaps being in ascending order, as FindGaps returns them. Gaps after 3 and 7 in
    // 10 fixes give [0, 3), [3, 7) and [7, 10); a gap that would make an empty stretch or lies
    // past the track is passed over.
    if (gap.after > begin && gap.after <= fixCount) {
      stretches.push_back({begin, gap.after});
      begin = gap.after;
    }
  }
  if (begin < fixCount) stretches.push_back({begin, fixCount});
  return stretches;
}

std::vector<TPlotGap> FindGaps(TFixes fixes, int32_t limitSeconds) {
  std::vector<TPlotGap> gaps;
  for (size_t i = 1; i < fixes.size(); ++i) {
    // Widened to 64 bits, so that the difference of two distant times cannot overflow. An interval
    // of exactly the limit is not yet a gap.
    const int64_t before = fixes[i - 1].time, after = fixes[i].time;
    if (after - before > limitSeconds)
      gaps.push_back({i, static_cast<int32_t>(before), static_cast<int32_t>(after)});
  }
  return gaps;
}

std::vector<TIndexRange> RunsInTime(TFixes fixes, TTimeRange range) {
  std::vector<TIndexRange> runs;
  bool inside = false;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const int32_t t = fixes[i].time;
    const bool in = t >= range.fromSeconds && t <= range.toSeconds;
    // A run opens at the first fix inside after one outside, and the next line moves its end along
    // with each further fix. A track that leaves the range and returns therefore gives two runs.
    if (in && !inside) runs.push_back({i, i + 1});
    if (in) runs.back().end = i + 1;
    inside = in;
  }
  return runs;
}

TIndexRange ChosenRowsRange(const std::vector<TIndexRange>& segments, size_t closedSegments,
                            int topRow, int bottomRow) {
  const size_t closed = std::min(closedSegments, segments.size());
  if (closed == 0 || topRow < 1 || bottomRow < 1) return {};
  const int count = static_cast<int>(closed);
  // The rows may come in either order, and rows past the last closed segment are pulled back to
  // it. With 3 closed segments, rows 5 and 2 become 2 to 3: from the start of segments[1] to the
  // end of segments[2].
  const int top = std::min(std::min(topRow, bottomRow), count);
  const int bottom = std::min(std::max(topRow, bottomRow), count);
  return {segments[static_cast<size_t>(top - 1)].begin,
          segments[static_cast<size_t>(bottom - 1)].end};
}

std::optional<TTimeRange> TimeSpan(TFixes fixes) {
  if (fixes.empty()) return std::nullopt;
  TTimeRange span{fixes[0].time, fixes[0].time};
  for (size_t i = 1; i < fixes.size(); ++i) {
    span.fromSeconds = std::min(span.fromSeconds, fixes[i].time);
    span.toSeconds = std::max(span.toSeconds, fixes[i].time);
  }
  return span;
}

std::optional<size_t> NearestInTime(TFixes fixes, int32_t seconds) {
  if (fixes.empty()) return std::nullopt;
  size_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (size_t i = 0; i < fixes.size(); ++i) {
    // Both times are taken as 64-bit values before subtracting, so the distance cannot overflow.
    // The strict comparison below lets the earlier fix win a tie.
    const int64_t distance = std::llabs(static_cast<int64_t>(fixes[i].time) - seconds);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// ---- Barogram -------------------------------------------------------------------------------

int ColumnOfTime(int32_t seconds, TTimeRange axis, int columns) {
  if (columns <= 0 || seconds < axis.fromSeconds || seconds > axis.toSeconds) return -1;
  // Both ends of the axis count, hence the 1. On an axis from 0 to 99 with 10 columns, second 99
  // gives 99 * 10 / 100 = 9, the last column; without the 1 it would give 10, one past the end. It
  // also keeps an axis of a single second from dividing by zero.
  const int64_t length = static_cast<int64_t>(axis.toSeconds) - axis.fromSeconds + 1;
  return static_cast<int>((static_cast<int64_t>(seconds) - axis.fromSeconds) * columns / length);
}

std::vector<TAltitudeColumn> ThinAltitude(TFixes fixes, TIndexRange range, TTimeRange axis,
                                          int columns) {
  // A width of zero or less gives no columns, and ColumnOfTime then returns -1 for each fix, so
  // nothing is indexed below.
  std::vector<TAltitudeColumn> result(static_cast<size_t>(std::max(columns, 0)));
  const size_t end = std::min(range.end, fixes.size());
  for (size_t i = range.begin; i < end; ++i) {
    const MlrPoint& fix = fixes[i];
    const int column = ColumnOfTime(fix.time, axis, columns);
    if (column < 0) continue;
    TAltitudeColumn& c = result[static_cast<size_t>(column)];
    const double metres = fix.altitude;
    // The first fix of a column sets its figures; starting from the default 0 would pull the
    // lowest altitude down to 0 m.
    if (c.fixes == 0) {
      c.lowestMetres = c.highestMetres = c.firstMetres = metres;
    } else {
      c.lowestMetres = std::min(c.lowestMetres, metres);
      c.highestMetres = std::max(c.highestMetres, metres);
    }
    // Overwritten by each fix, so it ends as the last in track order, which need not be the latest
    // in time.
    c.lastMetres = metres;
    ++c.fixes;
  }
  return result;
}

std::optional<TAltitudeSpan> AltitudeSpan(TFixes fixes) {
  if (fixes.empty()) return std::nullopt;
  TAltitudeSpan span{fixes[0].altitude, fixes[0].altitude};
  for (size_t i = 1; i < fixes.size(); ++i) {
    span.lowestMetres = std::min(span.lowestMetres, fixes[i].altitude);
    span.highestMetres = std::max(span.highestMetres, fixes[i].altitude);
  }
  return span;
}

double RoundStep(double span, int maxSteps, double smallest) {
  // Written as a negation so that a NaN span also takes this way out, before the logarithm.
  if (!(span > 0) || maxSteps < 1) return smallest;
  const double rough = span / maxSteps;
  // The power of ten at or below the rough step, from which 1, 2 and 5 times are tried. A span of
  // 1730 in at most 5 steps is roughly 346 each: 100 and 200 are too small, 500 is taken.
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (;;) {
    for (double factor : {1.0, 2.0, 5.0}) {
      const double step = factor * power;
      if (step >= rough) return std::max(step, smallest);
    }
    // Reached when even 5 times the power is too small: a rough step of 700 passes 500 and ends at
    // 1000.
    power *= 10.0;
  }
}

int32_t TimeStepSeconds(int32_t spanSeconds, int maxSteps) {
  static constexpr int32_t kSteps[] = {60,   120,  300,   600,   900,   1800,
                                       3600, 7200, 10800, 21600, 43200, 86400};
  // The strict comparison leaves room for one more tick, as a span can touch one more round time
  // than it holds whole steps. For 7200 seconds and 6 steps, 900 gives 8 and is refused, 1800
  // gives 4 and is taken.
  for (int32_t step : kSteps)
    if (maxSteps > 0 && spanSeconds / step < maxSteps) return step;
  // Beyond a day: whole days.
  const int32_t days = maxSteps > 0 ? spanSeconds / 86400 / maxSteps + 1 : 1;
  return days * 86400;
}

// ---- Track map ------------------------------------------------------------------------------

TProjection::TProjection(double centreLatitudeDegrees, double centreLongitudeDegrees)
    : latitude_(centreLatitudeDegrees),
      longitude_(centreLongitudeDegrees),
      cosLatitude_(std::cos(centreLatitudeDegrees * kRadiansPerDegree)) {}

TProjection::TProjection(TFixes fixes) {
  if (fixes.empty()) return;
  const double reference = fixes[0].longitude;
  double latitudes = 0, longitudes = 0;
  for (size_t i = 0; i < fixes.size(); ++i) {
    latitudes += fixes[i].latitude;
    // Differences from the first fix are averaged, not the longitudes themselves. For 179.9 and
    // -179.9 the plain mean would be 0, on the far side of the earth; the differences 0 and 0.2
    // put the centre at 180. The centre may pass 180, which LongitudeDifference folds away again.
    longitudes += LongitudeDifference(fixes[i].longitude, reference);
  }
  const double n = static_cast<double>(fixes.size());
  *this = TProjection(latitudes / n, reference + longitudes / n);
}

// A degree of longitude shrinks with the cosine of the latitude: about 111 km at the equator, half
// of that at 60 degrees. The centre's cosine serves for the whole flight, so the error grows with
// the distance north or south of it.
double TProjection::EastMetres(const MlrPoint& fix) const {
  return LongitudeDifference(fix.longitude, longitude_) * kRadiansPerDegree * cosLatitude_ *
         kEarthRadiusMetres;
}

double TProjection::NorthMetres(const MlrPoint& fix) const {
  return (fix.latitude - latitude_) * kRadiansPerDegree * kEarthRadiusMetres;
}

double HaversineMetres(const MlrPoint& a, const MlrPoint& b) {
  const double lat1 = a.latitude * kRadiansPerDegree, lat2 = b.latitude * kRadiansPerDegree;
  const double dLat = lat2 - lat1;
  const double dLon = LongitudeDifference(b.longitude, a.longitude) * kRadiansPerDegree;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can lift the root slightly above 1 for points on opposite sides of the earth, where
  // asin would return NaN.
  return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

double ScaleLengthMetres(double maxMetres) {
  if (!(maxMetres >= 1)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(maxMetres)));
  // Tried from the longest down: for 2600 m the power is 1000, 5000 is too long and 2000 is taken.
  for (double factor : {5.0, 2.0, 1.0})
    if (factor * power <= maxMetres) return factor * power;
  return power;
}

std::string ScaleText(double metres) {
  char text[32];
  if (metres < 1000)
    std::snprintf(text, sizeof text, "%.0f m", metres);
  else
    std::snprintf(text, sizeof text, "%.0f km", metres / 1000);
  return text;
}

// The extent's centre lands in the middle of the picture. North is subtracted because y grows
// downwards.
TPixel TMapFit::PixelOf(const MlrPoint& fix) const {
  return {widthPixels / 2 + (projection.EastMetres(fix) - centreEastMetres) / metresPerPixel,
          heightPixels / 2 - (projection.NorthMetres(fix) - centreNorthMetres) / metresPerPixel};
}

TMapFit FitMap(TFixes fixes, double widthPixels, double heightPixels, double marginPixels) {
  TMapFit fit;
  fit.widthPixels = widthPixels;
  fit.heightPixels = heightPixels;
  fit.projection = TProjection(fixes);
  // Without fixes the scale stays at its default of 1 metre per pixel, so PixelOf can still divide
  // by it.
  if (fixes.empty()) return fit;
  double west = 0, east = 0, south = 0, north = 0;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const double x = fit.projection.EastMetres(fixes[i]);
    const double y = fit.projection.NorthMetres(fixes[i]);
    if (i == 0) {
      west = east = x;
      south = north = y;
    }
    west = std::min(west, x);
    east = std::max(east, x);
    south = std::min(south, y);
    north = std::max(north, y);
  }
  // The middle of the extent, not the projection's origin: the origin is the mean of the fixes,
  // which lies off the middle when the pilot stayed long in one area.
  fit.centreEastMetres = (west + east) / 2;
  fit.centreNorthMetres = (south + north) / 2;
  // At least one pixel of room, so that margins wider than the picture never give a zero or
  // negative divisor.
  const double room = std::max(1.0, std::min(widthPixels, heightPixels) - 2 * marginPixels);
  const double roomX = std::max(1.0, widthPixels - 2 * marginPixels);
  const double roomY = std::max(1.0, heightPixels - 2 * marginPixels);
  // A single fix, or fixes on one spot, still get a scale: a kilometre across.
  const double perPixel = std::max((east - west) / roomX, (north - south) / roomY);
  // The larger figure wins, so that both directions fit. With 576 by 376 pixels of room, a flight
  // 5760 m wide and 3008 m high needs 10 and 8 metres per pixel, and gets 10.
  fit.metresPerPixel = perPixel > 0 ? perPixel : 1000.0 / room;
  return fit;
}

std::optional<size_t> NearestOnMap(TFixes fixes, const TMapFit& fit, TPixel pixel) {
  std::optional<size_t> best;
  double bestSquare = 0;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const TPixel p = fit.PixelOf(fixes[i]);
    // Squared distances order the fixes just as well, without a square root for each one.
    const double square = (p.x - pixel.x) * (p.x - pixel.x) + (p.y - pixel.y) * (p.y - pixel.y);
    if (!best || square < bestSquare) {
      best = i;
      bestSquare = square;
    }
  }
  return best;
}

std::vector<TPixel> ThinToPixels(TFixes fixes, TIndexRange range, const TMapFit& fit) {
  return ThinPixels(ProjectAll(fixes, fit), range);
}

// ---- One flight ------------------------------------------------------------------------------

TFlightPlot MakeFlightPlot(TFixes fixes, std::vector<TIndexRange> segments,
                           std::optional<TTimeRange> window, TIndexRange chosen) {
  TFlightPlot plot;
  plot.fixes = fixes;
  plot.gaps = FindGaps(fixes);
  plot.segments =
      segments.empty() ? StretchesBetweenGaps(plot.gaps, fixes.size()) : std::move(segments);
  // Runs on through all the segments without going back, which works because gaps and segments
  // both ascend.
  size_t g = 0;
  for (size_t s = 0; s < plot.segments.size(); ++s) {
    TIndexRange piece = plot.segments[s];
    while (g < plot.gaps.size() && plot.gaps[g].after <= piece.begin) ++g;
    // A gap exactly at the segment's end makes no cut, as the segment ends there anyway. Segments
    // [0, 100) and [100, 150) with gaps after 40 and 100 give the pieces [0, 40), [40, 100) and
    // [100, 150).
    while (g < plot.gaps.size() && plot.gaps[g].after < piece.end) {
      plot.pieces.push_back({piece.begin, plot.gaps[g].after});
      plot.pieceSegment.push_back(s);
      piece.begin = plot.gaps[g++].after;
    }
    if (!piece.empty()) {
      plot.pieces.push_back(piece);
      plot.pieceSegment.push_back(s);
    }
  }
  plot.span = TimeSpan(fixes);
  plot.altitude = AltitudeSpan(fixes);
  plot.window = window;
  if (window) plot.windowRuns = RunsInTime(fixes, *window);
  // Cut to the track, so that the loop below cannot read past the last fix; a range wholly beyond
  // it becomes empty.
  plot.chosen = {std::min(chosen.begin, fixes.size()), std::min(chosen.end, fixes.size())};
  if (!plot.chosen.empty()) {
    // Every chosen fix is looked at, since the first and last in track order need not be the
    // earliest and latest.
    TTimeRange span{fixes[plot.chosen.begin].time, fixes[plot.chosen.begin].time};
    for (size_t i = plot.chosen.begin; i < plot.chosen.end; ++i) {
      span.fromSeconds = std::min(span.fromSeconds, fixes[i].time);
      span.toSeconds = std::max(span.toSeconds, fixes[i].time);
    }
    plot.chosenSpan = span;
  }
  return plot;
}

TFlightPlot LogPlot(const TMlrLogData& log, std::optional<TTimeRange> window, int topRow,
                    int bottomRow) {
  const TFixes fixes(log.track);
  std::vector<TIndexRange> segments = SegmentRanges(log.segments, fixes.size());
  // Worked out before the segments are moved into the plot. The result holds plain indexes, so the
  // move does not disturb it.
  const TIndexRange chosen = ChosenRowsRange(segments, log.segments.size(), topRow, bottomRow);
  if (segments.empty() && !fixes.empty()) segments.push_back({0, fixes.size()});
  return MakeFlightPlot(fixes, std::move(segments), window, chosen);
}

TBarogramData BarogramData(const TFlightPlot& plot, int columns) {
  TBarogramData data;
  if (!plot.span || !plot.altitude) return data;
  // The pieces share the axis of the whole flight, so the same column means the same time in each
  // of them.
  data.axis = *plot.span;
  data.lowestMetres = plot.altitude->lowestMetres;
  data.highestMetres = plot.altitude->highestMetres;
  data.pieces.reserve(plot.pieces.size());
  for (const TIndexRange& piece : plot.pieces)
    data.pieces.push_back(ThinAltitude(plot.fixes, piece, data.axis, columns));
  return data;
}

TTrackMapData TrackMapData(const TFlightPlot& plot, double widthPixels, double heightPixels) {
  TTrackMapData data;
  data.fit = FitMap(plot.fixes, widthPixels, heightPixels, 12);
  const std::vector<TPixel> all = ProjectAll(plot.fixes, data.fit);
  // A run over the whole track leaves each piece uncut; the window and the chosen rows below cut
  // the same pixels down to their own parts.
  data.pieces = OverlapLines(plot, {{0, all.size()}}, all);
  data.window = OverlapLines(plot, plot.windowRuns, all);
  data.chosen = OverlapLines(plot, {plot.chosen}, all);
  // Each gap lies between two fixes, so `after` is at least 1 and both indexes are within the
  // track.
  for (const TPlotGap& gap : plot.gaps) data.gaps.push_back({all[gap.after - 1], all[gap.after]});
  // The scale bar takes at most a quarter of the picture's width.
  data.scaleMetres = ScaleLengthMetres(widthPixels / 4 * data.fit.metresPerPixel);
  // The bar is rounded in metres first and only then turned into pixels. At 800 pixels wide and 12
  // metres per pixel a quarter is 2400 m, so the bar stands for 2 km and is about 167 pixels long.
  data.scalePixels = data.scaleMetres / data.fit.metresPerPixel;
  data.scaleText = ScaleText(data.scaleMetres);
  return data;
}

namespace {

// Only the position is filled in, which is all that the projection and the fit read.
MlrPoint PointAt(const TGeoPoint& at) {
  MlrPoint point;
  point.latitude = at.latitude;
  point.longitude = at.longitude;
  return point;
}

}  // namespace

TTrackMapData TrackMapData(const TFlightPlot& plot, double widthPixels, double heightPixels,
                           const TRouteGeometry& route) {
  // The fixes and each cylinder's four extremes, fitted together.
  std::vector<MlrPoint> all;
  all.reserve(plot.fixes.size() + route.Route().turnpoints.size() * 4);
  for (size_t i = 0; i < plot.fixes.size(); ++i) all.push_back(plot.fixes[i]);
  // The northern, eastern, southern and western edge points stand for the whole cylinder; with the
  // centre alone, a large cylinder at the border would be cut off.
  for (const TRouteTurnpoint& tp : route.Route().turnpoints)
    for (double azimuth : {0.0, 90.0, 180.0, 270.0})
      all.push_back(PointAt(route.Destination({tp.latitude, tp.longitude}, azimuth, tp.radius_m)));
  TTrackMapData data;
  const TMapFit fit = FitMap(all, widthPixels, heightPixels, 12);
  // Drawn again on the fit that holds the route too.
  const std::vector<TPixel> pixels = ProjectAll(plot.fixes, fit);
  // RouteMapData has to be given this very fit, or the cylinders would not lie over the track.
  data.fit = fit;
  data.pieces = OverlapLines(plot, {{0, pixels.size()}}, pixels);
  data.window = OverlapLines(plot, plot.windowRuns, pixels);
  data.chosen = OverlapLines(plot, {plot.chosen}, pixels);
  for (const TPlotGap& gap : plot.gaps)
    data.gaps.push_back({pixels[gap.after - 1], pixels[gap.after]});
  data.scaleMetres = ScaleLengthMetres(widthPixels / 4 * fit.metresPerPixel);
  data.scalePixels = data.scaleMetres / fit.metresPerPixel;
  data.scaleText = ScaleText(data.scaleMetres);
  return data;
}

TRouteMapData RouteMapData(const TRouteGeometry& route, const TRouteCheck* check,
                           const TMapFit& fit) {
  TRouteMapData data;
  const std::vector<TRouteTurnpoint>& tps = route.Route().turnpoints;
  for (size_t i = 0; i < tps.size(); ++i) {
    TRouteCylinder cylinder;
    cylinder.centre = fit.PixelOf(PointAt({tps[i].latitude, tps[i].longitude}));
    cylinder.radiusPixels = tps[i].radius_m / fit.metresPerPixel;
    cylinder.label = std::to_string(i + 1);
    // Without a check the cylinders stay untagged; with one, a single tag for this turnpoint is
    // enough.
    if (check)
      for (const TRouteTag& tag : check->tags) cylinder.tagged |= tag.turnpoint == i;
    data.cylinders.push_back(cylinder);
  }
  for (const TGeoPoint& at : route.Optimised()) data.optimised.push_back(fit.PixelOf(PointAt(at)));
  // Only a goal of the line kind has ends to draw; otherwise goalLine stays empty.
  if (route.Route().goal == gkLINE)
    data.goalLine = std::make_pair(fit.PixelOf(PointAt(route.GoalLineEnd(-1))),
                                   fit.PixelOf(PointAt(route.GoalLineEnd(1))));
  return data;
}

std::vector<TRouteMark> RouteMarks(const TRouteCheck& check, const TRoute& route, TTimeRange axis,
                                   int columns) {
  std::vector<TRouteMark> marks;
  for (const TRouteTag& tag : check.tags) {
    // The tag of a takeoff at the head of the route gets no mark. The lookup needs each tag to
    // name a turnpoint of this same route, so the check and the route have to belong together.
    if (route.turnpoints[tag.turnpoint].role == trTAKEOFF && tag.turnpoint == 0) continue;
    const int column = ColumnOfTime(tag.time, axis, columns);
    if (column < 0) continue;
    // The first match names the mark: a last turnpoint that is also the ESS reads "Goal". Any
    // other is numbered from 1 as on the map, so index 2 is "TP 3".
    const std::string label = tag.turnpoint == route.turnpoints.size() - 1 ? "Goal"
                              : tag.turnpoint == route.sss                 ? "SSS"
                              : tag.turnpoint == route.ess
                                  ? "ESS"
                                  : "TP " + std::to_string(tag.turnpoint + 1);
    marks.push_back({column, tag.time, label});
  }
  return marks;
}
