// What the two pictures of a flight draw, worked out without a window toolkit: the barogram
// (altitude against time) thinned to one minimum and maximum per pixel column, so that a long
// flight draws as fast as a short one and no peak is lost; the track on a plain projection
// with a distance scale; the segments, the gaps, the task window and the chosen rows as
// ranges of fixes. The renderers only turn these figures into strokes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desk/Checks.h"
#include "desk/RouteCheck.h"
#include "desk/RouteGeometry.h"
#include "logdata/Logdata.h"
#include "types/LogTypes.h"

// A fix interval longer than the checks' gap limit is a gap: shaded on the barogram, dashed
// on the track.
inline constexpr int32_t kPlotGapSeconds = kCheckLimits.maxGap_s;

// A read-only view of the fixes of any array of records derived from MlrPoint (the flight
// log's track points, a file's fixes). The array must outlive the view and stay unchanged.
class TFixes {
 public:
  TFixes() = default;
  template <class T>
  TFixes(const std::vector<T>& points)  // NOLINT: a view, converted implicitly
      : data_(points.data()), size_(points.size()), at_(&At<T>) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const MlrPoint& operator[](size_t i) const { return at_(data_, i); }

 private:
  template <class T>
  static const MlrPoint& At(const void* data, size_t i) {
    return static_cast<const T*>(data)[i];
  }
  const void* data_ = nullptr;
  size_t size_ = 0;
  const MlrPoint& (*at_)(const void*, size_t) = nullptr;
};

// Both ends included.
struct TTimeRange {
  int32_t fromSeconds = 0;
  int32_t toSeconds = 0;
  bool operator==(const TTimeRange&) const = default;
};

// Fixes [begin, end) in track order.
struct TIndexRange {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return end <= begin; }
  bool operator==(const TIndexRange&) const = default;
};

// More than the gap limit between fix `after - 1` and fix `after`.
struct TPlotGap {
  size_t after = 0;  // index of the first fix after the gap
  int32_t fromSeconds = 0;
  int32_t toSeconds = 0;
  bool operator==(const TPlotGap&) const = default;
};

// ---- Ranges of fixes ------------------------------------------------------------------------

// The fixes of each segment, in order: segment i holds `points` fixes after those of the
// segments before it. Fixes beyond the closed segments belong to the segment still being
// recorded (a download under way); counts beyond the track are cut to it.
std::vector<TIndexRange> SegmentRanges(const std::vector<TLogSegment>& closed, size_t fixCount);

// Stretches of a file's fixes between its gaps (a file does not keep its segments).
std::vector<TIndexRange> StretchesBetweenGaps(const std::vector<TPlotGap>& gaps, size_t fixCount);

// Every interval between consecutive fixes longer than `limitSeconds` (fixes going back in
// time are not gaps).
std::vector<TPlotGap> FindGaps(TFixes fixes, int32_t limitSeconds = kPlotGapSeconds);

// The maximal runs of consecutive fixes whose time lies in the range; one run for a track in
// time order.
std::vector<TIndexRange> RunsInTime(TFixes fixes, TTimeRange range);

// The fixes of SegmentsGrid rows top to bottom as the selection counts them: row r is closed
// segment r, a row beyond the closed segments (the one still being recorded) stands for the
// last closed one; empty when no row or no closed segment is chosen.
TIndexRange ChosenRowsRange(const std::vector<TIndexRange>& segments, size_t closedSegments,
                            int topRow, int bottomRow);

// Earliest and latest fix time (the track need not be in time order); nothing when empty.
std::optional<TTimeRange> TimeSpan(TFixes fixes);

// The fix nearest in time, first of equals; nothing when empty.
std::optional<size_t> NearestInTime(TFixes fixes, int32_t seconds);

// ---- Barogram -------------------------------------------------------------------------------

// The fixes of one pixel column: their lowest and highest altitude, and the first and last
// (in track order), so that a line through first, lowest, highest, last and on to the next
// column's first draws every column's whole extent.
struct TAltitudeColumn {
  int32_t fixes = 0;  // 0: nothing falls into this column
  double lowestMetres = 0;
  double highestMetres = 0;
  double firstMetres = 0;
  double lastMetres = 0;
};

// The column of a time on an axis of `columns` equal parts from axis.from to axis.to; -1
// outside the axis.
int ColumnOfTime(int32_t seconds, TTimeRange axis, int columns);

// The fixes of `range` thinned to `columns` pixel columns of the time axis.
std::vector<TAltitudeColumn> ThinAltitude(TFixes fixes, TIndexRange range, TTimeRange axis,
                                          int columns);

// Lowest and highest altitude of all fixes; nothing when empty.
struct TAltitudeSpan {
  double lowestMetres = 0;
  double highestMetres = 0;
};
std::optional<TAltitudeSpan> AltitudeSpan(TFixes fixes);

// A round step (1, 2 or 5 times a power of ten, in the unit given) so that `span` holds at
// most `maxSteps` of them; at least `smallest`.
double RoundStep(double span, int maxSteps, double smallest = 1.0);

// A round step in seconds for time ticks: 1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours.
int32_t TimeStepSeconds(int32_t spanSeconds, int maxSteps);

// ---- Track map ------------------------------------------------------------------------------

// A plain equirectangular projection around the flight's mean latitude: x east and y north in
// metres from the centre of the flight. Longitudes are taken relative to the first fix, so a
// flight across 180° stays in one piece.
class TProjection {
 public:
  TProjection() = default;
  // Around the mean latitude and longitude of the fixes.
  explicit TProjection(TFixes fixes);
  TProjection(double centreLatitudeDegrees, double centreLongitudeDegrees);

  double EastMetres(const MlrPoint& fix) const;
  double NorthMetres(const MlrPoint& fix) const;
  double CentreLatitudeDegrees() const { return latitude_; }
  double CentreLongitudeDegrees() const { return longitude_; }

 private:
  double latitude_ = 0;
  double longitude_ = 0;
  double cosLatitude_ = 1;
};

inline constexpr double kEarthRadiusMetres = 6371000.0;

// Great-circle distance (haversine, on the mean radius), the reference for the projection.
double HaversineMetres(const MlrPoint& a, const MlrPoint& b);

// The longest round length (1, 2 or 5 times a power of ten metres) not longer than
// `maxMetres`; 1 m at least.
double ScaleLengthMetres(double maxMetres);
// "500 m", "2 km", "20 km".
std::string ScaleText(double metres);

// A pixel position; y grows downwards.
struct TPixel {
  double x = 0;
  double y = 0;
  bool operator==(const TPixel&) const = default;
};

// Fits the flight into a picture of the size given, with a margin, the same metres per pixel
// both ways.
struct TMapFit {
  TProjection projection;
  double metresPerPixel = 1;
  double centreEastMetres = 0;   // at the picture's centre
  double centreNorthMetres = 0;  // at the picture's centre
  double widthPixels = 0;
  double heightPixels = 0;

  TPixel PixelOf(const MlrPoint& fix) const;
};
TMapFit FitMap(TFixes fixes, double widthPixels, double heightPixels, double marginPixels);

// The fix drawn nearest to a pixel, first of equals; nothing when empty.
std::optional<size_t> NearestOnMap(TFixes fixes, const TMapFit& fit, TPixel pixel);

// The pixels of the fixes of `range`, leaving out each fix that falls on the same whole pixel
// as the fix kept before it (the line drawn stays the same to within a pixel).
std::vector<TPixel> ThinToPixels(TFixes fixes, TIndexRange range, const TMapFit& fit);

// ---- One flight, as both pictures see it ------------------------------------------------------

struct TFlightPlot {
  TFixes fixes;
  std::vector<TIndexRange> segments;  // alternate colours
  std::vector<TIndexRange> pieces;    // the segments cut at the gaps: drawn as one line each
  std::vector<size_t> pieceSegment;   // the segment of each piece
  std::vector<TPlotGap> gaps;
  std::optional<TTimeRange> span;
  std::optional<TAltitudeSpan> altitude;
  std::optional<TTimeRange> window;      // the task window, when one is chosen
  std::vector<TIndexRange> windowRuns;   // the fixes inside it
  TIndexRange chosen;                    // the fixes of the chosen rows
  std::optional<TTimeRange> chosenSpan;  // from the first to the last of them
};

// `segments` empty: the fixes are cut into stretches at their gaps.
TFlightPlot MakeFlightPlot(TFixes fixes, std::vector<TIndexRange> segments,
                           std::optional<TTimeRange> window, TIndexRange chosen);

// The plot of the flight log as it stands (a download under way too), with the task window
// and the SegmentsGrid rows chosen (0 for none).
TFlightPlot LogPlot(const TMlrLogData& log, std::optional<TTimeRange> window, int topRow,
                    int bottomRow);

// The barogram of a plot for a drawing area of `columns` pixels: one thinned line per piece.
struct TBarogramData {
  TTimeRange axis;
  double lowestMetres = 0;
  double highestMetres = 0;
  std::vector<std::vector<TAltitudeColumn>> pieces;  // as TFlightPlot::pieces
};
TBarogramData BarogramData(const TFlightPlot& plot, int columns);

// One line of the track map and the segment it belongs to (for its colour).
struct TPixelLine {
  std::vector<TPixel> pixels;
  size_t segment = 0;
};

// The track map of a plot for a picture of the size given.
struct TTrackMapData {
  TMapFit fit;
  std::vector<TPixelLine> pieces;  // as TFlightPlot::pieces
  std::vector<TPixelLine> window;  // the parts inside the task window
  std::vector<TPixelLine> chosen;  // the parts of the chosen rows
  std::vector<std::pair<TPixel, TPixel>> gaps;
  double scaleMetres = 0;
  double scalePixels = 0;
  std::string scaleText;
};
TTrackMapData TrackMapData(const TFlightPlot& plot, double widthPixels, double heightPixels);

// ---- The task's route over the flight ------------------------------------------------------

// The route on the track map: each cylinder (its centre and its radius in pixels, round on the
// plain projection to well within a pixel at a desk's scale), the optimised route through
// them, and the goal line's ends.
struct TRouteCylinder {
  TPixel centre;
  double radiusPixels = 0;
  std::string label;  // "1", "2", ... as the turnpoints are numbered
  bool tagged = false;
};
struct TRouteMapData {
  std::vector<TRouteCylinder> cylinders;
  std::vector<TPixel> optimised;
  std::optional<std::pair<TPixel, TPixel>> goalLine;
};
// The track map of a plot with the route: the picture fits the flight and the whole route.
TTrackMapData TrackMapData(const TFlightPlot& plot, double widthPixels, double heightPixels,
                           const TRouteGeometry& route);
TRouteMapData RouteMapData(const TRouteGeometry& route, const TRouteCheck* check,
                           const TMapFit& fit);

// The tags of a route check on the barogram's time axis: the column of each and its words
// ("SSS", "TP 3", "ESS", "Goal").
struct TRouteMark {
  int column = 0;
  int32_t time = 0;
  std::string label;
};
std::vector<TRouteMark> RouteMarks(const TRouteCheck& check, const TRoute& route, TTimeRange axis,
                                   int columns);
