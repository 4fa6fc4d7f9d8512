/*
 * Paints a flight as a barogram (altitude over time) and as a track map, and lays a task's route
 * over either. The plot and pixel data arrive prepared; the code here only turns them into
 * strokes, shading and labels, back to front, since later strokes cover earlier ones. The barogram
 * and its route marks share one curve rectangle, computed from the same area. The route functions
 * fill no background, so they have to run after the drawing they belong to. Each public drawing
 * function saves the painter and restores it on every way out.
 */
#include "views/FlightRender.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "types/Gpstime.h"

namespace {

constexpr int kLeftLabels = 62;    // altitude labels, "-10000 m" whole
constexpr int kBottomLabels = 16;  // time labels
// Altitude labels are 16 pixels high and centred on their grid line, so the topmost reaches above
// the curve into this margin.
constexpr int kTopMargin = 9;
constexpr int kRightMargin = 8;

// Time of day only, without a date: a range that runs past midnight goes from 23:59 to 00:00.
QString ClockText(int64_t seconds, bool withSeconds) {
  const TUtcFields f = UtcFields(seconds);
  return withSeconds ? QString::asprintf("%02d:%02d:%02d", f.hour, f.minute, f.second)
                     : QString::asprintf("%02d:%02d", f.hour, f.minute);
}

// The altitude axis: round bounds around the flight's lowest and highest fix.
struct TAltitudeAxis {
  double lowMetres = 0;
  double highMetres = 1;
  double stepMetres = 1;
};

// Widens the flight's range to whole steps, allowing about one step per 28 pixels of height, at
// least 1 and at most 8. With a step of 500 m, a flight between 430 m and 1720 m gets an axis from
// 0 m to 2000 m.
TAltitudeAxis AltitudeAxis(const TBarogramData& data, int heightPixels) {
  TAltitudeAxis axis;
  const int maxSteps = std::clamp(heightPixels / 28, 1, 8);
  axis.stepMetres = RoundStep(data.highestMetres - data.lowestMetres, maxSteps, 10);
  axis.lowMetres = std::floor(data.lowestMetres / axis.stepMetres) * axis.stepMetres;
  axis.highMetres = std::ceil(data.highestMetres / axis.stepMetres) * axis.stepMetres;
  // A flight at one constant altitude that is itself a multiple of the step gives equal bounds;
  // the extra step keeps BarogramY from dividing by zero.
  if (axis.highMetres <= axis.lowMetres) axis.highMetres = axis.lowMetres + axis.stepMetres;
  return axis;
}

// The lowest altitude of the axis two pixels above the frame's bottom line, the highest two
// below its top line.
double BarogramY(const QRect& curve, const TAltitudeAxis& axis, double metres) {
  // QRect's bottom() is top + height - 1, hence height - 5 for two free pixels at each end: with
  // top 0 and height 105, the lowest altitude falls at 102 and the highest at 2.
  return curve.bottom() - 2 -
         (metres - axis.lowMetres) / (axis.highMetres - axis.lowMetres) * (curve.height() - 5);
}

// Shades the seconds `from` to `to`, both included, cut to the curve. A range that is reversed or
// wholly off the axis draws nothing, and the callers rely on that instead of testing first.
void ShadeTimes(QPainter& painter, const QRect& curve, const TTimeRange& axis, int64_t from,
                int64_t to, const QColor& colour) {
  const double left = std::max<double>(curve.left(), BarogramX(curve, axis, from));
  // The last second is shaded over its full width, so the edge is where the next second begins;
  // right() + 1 is likewise the edge behind the last pixel column.
  const double right = std::min<double>(curve.right() + 1, BarogramX(curve, axis, to + 1));
  if (right <= left) return;
  painter.fillRect(QRectF(left, curve.top(), right - left, curve.height()), colour);
}

QPolygonF Polygon(const std::vector<TPixel>& pixels, const QPointF& origin) {
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(pixels.size()));
  for (const TPixel& p : pixels) polygon.append(QPointF(origin.x() + p.x, origin.y() + p.y));
  return polygon;
}

// Leaves its pen set in the painter; both callers restore the painter straight afterwards.
void DrawNoFlight(QPainter& painter, const QRect& area, const QString& text) {
  painter.setPen(FlightColours::kText);
  painter.drawText(area, Qt::AlignCenter, text);
}

}  // namespace

// The area less its margins: 400 by 200 pixels leave a curve of 330 by 175. A very small area
// gives a negative size, which DrawBarogram tests for before it draws.
QRect BarogramCurveArea(const QRect& area) {
  return area.adjusted(kLeftLabels, kTopMargin, -kRightMargin, -kBottomLabels);
}

// Gives the left edge of a second's share of the width. Both ends of the axis count, hence the +
// 1: on an axis from 0 to 99 over 200 pixels, second 50 lies 100 pixels from the left and second
// 100 exactly at the right edge. Working in double keeps the difference and the + 1 from
// overflowing an integer.
double BarogramX(const QRect& curve, const TTimeRange& axis, int64_t seconds) {
  const double length = static_cast<double>(axis.toSeconds) - axis.fromSeconds + 1;
  return curve.left() + (static_cast<double>(seconds) - axis.fromSeconds) * curve.width() / length;
}

void DrawBarogram(QPainter& painter, const QRect& area, const TFlightPlot& plot,
                  const TBarogramData& data, std::optional<size_t> marked) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(area, FlightColours::kBackground);
  const QRect curve = BarogramCurveArea(area);
  // Settles the cases with nothing to scale before any axis is computed; the restore has to be
  // repeated here because of the early return.
  if (!plot.span || curve.width() < 2 || curve.height() < 2) {
    DrawNoFlight(painter, area, QStringLiteral("No track"));
    painter.restore();
    return;
  }
  const TTimeRange& axis = data.axis;
  const TAltitudeAxis heights = AltitudeAxis(data, curve.height());

  // Shading, back to front: task window, chosen rows (and where they meet), gaps.
  if (plot.window)
    ShadeTimes(painter, curve, axis, plot.window->fromSeconds, plot.window->toSeconds,
               FlightColours::kWindowShade);
  if (plot.chosenSpan) {
    const TTimeRange chosen = *plot.chosenSpan;
    ShadeTimes(painter, curve, axis, chosen.fromSeconds, chosen.toSeconds,
               FlightColours::kChosenShade);
    // The overlap runs from the later start to the earlier end. When the two ranges do not meet,
    // the start lies behind the end and ShadeTimes draws nothing.
    if (plot.window)
      ShadeTimes(painter, curve, axis, std::max(chosen.fromSeconds, plot.window->fromSeconds),
                 std::min(chosen.toSeconds, plot.window->toSeconds),
                 FlightColours::kChosenInWindowShade);
  }
  // The fixes on either side of a gap stay unshaded: a gap from 100 to 130 is shaded from 101 to
  // 129, and one between neighbouring seconds not at all.
  for (const TPlotGap& gap : plot.gaps)
    ShadeTimes(painter, curve, axis, gap.fromSeconds + 1, gap.toSeconds - 1,
               FlightColours::kGapShade);

  // Grid and labels.
  const QFontMetrics metrics = painter.fontMetrics();
  painter.setPen(FlightColours::kGrid);
  // Repeated adding may carry `m` slightly past the highest altitude; the half metre of tolerance
  // keeps the top line from being lost to that rounding.
  for (double m = heights.lowMetres; m <= heights.highMetres + 0.5; m += heights.stepMetres) {
    // A coordinate ending in .5 is the middle of a pixel row, so the line falls on one row instead
    // of between two.
    const double y = std::round(BarogramY(curve, heights, m)) - 0.5;
    painter.setPen(FlightColours::kGrid);
    painter.drawLine(QPointF(curve.left(), y), QPointF(curve.right(), y));
    painter.setPen(FlightColours::kText);
    painter.drawText(QRectF(area.left(), y - 8, kLeftLabels - 4, 16),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 m").arg(m, 0, 'f', 0));
  }
  const int32_t span = axis.toSeconds - axis.fromSeconds;
  // The 14 extra pixels keep neighbouring labels apart. The width also limits the number of steps:
  // 600 pixels with labels of 44 allow 13.
  const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00")) + 14;
  const int32_t step = TimeStepSeconds(span, std::max(1, curve.width() / labelWidth));
  // Starts at the first multiple of the step that is not before the axis: from 36610 with a step
  // of 600 it is 37200, or 10:20. The 64-bit count cannot overflow when it steps past the end.
  for (int64_t t = (static_cast<int64_t>(axis.fromSeconds) + step - 1) / step * step;
       t <= axis.toSeconds; t += step) {
    const double x = std::round(BarogramX(curve, axis, t)) + 0.5;
    painter.setPen(FlightColours::kGrid);
    painter.drawLine(QPointF(x, curve.top()), QPointF(x, curve.bottom()));
    painter.setPen(FlightColours::kText);
    painter.drawText(QRectF(x - labelWidth / 2.0, curve.bottom() + 2, labelWidth, kBottomLabels),
                     Qt::AlignHCenter | Qt::AlignTop, ClockText(t, false));
  }

  // The curve: per column its first, lowest, highest and last fix, on to the next column.
  painter.setClipRect(curve);
  QPolygonF line;
  // Each piece is a line of its own, so the curve is not joined across the break between two
  // pieces.
  for (size_t p = 0; p < data.pieces.size(); ++p) {
    const std::vector<TAltitudeColumn>& columns = data.pieces[p];
    line.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      const TAltitudeColumn& column = columns[c];
      // The index is the pixel column, so an empty column is skipped but still counted, and the
      // line runs straight on to the next column with fixes.
      if (column.fixes == 0) continue;
      const double x = curve.left() + static_cast<double>(c) + 0.5;
      line.append(QPointF(x, BarogramY(curve, heights, column.firstMetres)));
      if (column.fixes > 1) {
        // The order of the two extremes keeps the stroke from doubling back more than needed. A
        // column with first 1000, highest 1050, lowest 880 and last 900 is drawn in that order.
        // Beginning and ending with the real first and last fix makes the joins to the
        // neighbouring columns right.
        const bool fallsFirst = column.lastMetres <= column.firstMetres;
        const double a = fallsFirst ? column.highestMetres : column.lowestMetres;
        const double b = fallsFirst ? column.lowestMetres : column.highestMetres;
        line.append(QPointF(x, BarogramY(curve, heights, a)));
        line.append(QPointF(x, BarogramY(curve, heights, b)));
        line.append(QPointF(x, BarogramY(curve, heights, column.lastMetres)));
      }
    }
    // `pieceSegment` is read with the index of `data.pieces`, so the two must have been built from
    // the same flight and match in length. Neighbouring segments alternate between two colours.
    painter.setPen(QPen(FlightColours::kSegment[plot.pieceSegment[p] % 2], 1));
    // A polyline needs two points to show anything, so a lone fix is drawn as a point; a piece
    // without fixes draws nothing.
    if (line.size() == 1)
      painter.drawPoint(line.front());
    else
      painter.drawPolyline(line);
  }

  // An index beyond the fixes is ignored. The clip to the curve still holds here, so a mark near
  // the border does not spill over the labels.
  if (marked && *marked < plot.fixes.size()) {
    const MlrPoint& fix = plot.fixes[*marked];
    const double x = std::round(BarogramX(curve, axis, fix.time)) + 0.5;
    painter.setPen(QPen(FlightColours::kMark, 1, Qt::DashLine));
    painter.drawLine(QPointF(x, curve.top()), QPointF(x, curve.bottom()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(FlightColours::kMark, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(x, BarogramY(curve, heights, fix.altitude)), 3.5, 3.5);
  }
  painter.setClipping(false);

  // Such a window leaves no shading at all, so the text tells the reader why none is seen.
  if (plot.window &&
      (plot.window->toSeconds < axis.fromSeconds || plot.window->fromSeconds > axis.toSeconds)) {
    painter.setPen(FlightColours::kText);
    painter.drawText(curve.adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignHCenter,
                     QStringLiteral("Task window %1 to %2 lies outside the track")
                         .arg(ClockText(plot.window->fromSeconds, true),
                              ClockText(plot.window->toSeconds, true)));
  }
  painter.setPen(FlightColours::kFrame);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the rectangle's width and height, hence the - 1
  // that keeps it within the curve.
  painter.drawRect(curve.adjusted(0, 0, -1, -1));
  painter.restore();
}

void DrawTrackMap(QPainter& painter, const QRect& area, const TFlightPlot& plot,
                  const TTrackMapData& data, std::optional<size_t> marked) {
  painter.save();
  painter.fillRect(area, FlightColours::kBackground);
  painter.setClipRect(area);
  // Also guards the first and last fix read below for the start and end signs.
  if (plot.fixes.empty()) {
    DrawNoFlight(painter, area, QStringLiteral("No track"));
    painter.restore();
    return;
  }
  // The prepared pixels count from the corner of the area, so the origin is added to each point
  // drawn.
  const QPointF origin = area.topLeft();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);

  // The chosen rows under the track, as a broad band.
  for (const TPixelLine& line : data.chosen) {
    painter.setPen(
        QPen(FlightColours::kChosenShade, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPolygonF polygon = Polygon(line.pixels, origin);
    // A single chosen fix has no length to stroke; the round cap of the broad pen turns its point
    // into a visible dot.
    if (polygon.size() == 1)
      painter.drawPoint(polygon.front());
    else
      painter.drawPolyline(polygon);
  }

  // The track; with a task window, faint outside it and strong inside.
  const bool window = plot.window.has_value();
  for (const TPixelLine& line : data.pieces) {
    const QColor colour = window ? FlightColours::kSegmentFaint[line.segment % 2]
                                 : FlightColours::kSegment[line.segment % 2];
    painter.setPen(QPen(colour, 1));
    painter.drawPolyline(Polygon(line.pixels, origin));
  }
  // Drawn after the faint track and twice as wide, so that it covers the faint line beneath.
  for (const TPixelLine& line : data.window) {
    painter.setPen(QPen(FlightColours::kSegment[line.segment % 2], 2));
    painter.drawPolyline(Polygon(line.pixels, origin));
  }
  painter.setPen(QPen(FlightColours::kGapLine, 1, Qt::DashLine));
  for (const auto& [from, to] : data.gaps)
    painter.drawLine(QPointF(origin.x() + from.x, origin.y() + from.y),
                     QPointF(origin.x() + to.x, origin.y() + to.y));

  // Start (circle) and end (square) of the track.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(FlightColours::kText, 1.5));
  const TPixel first = data.fit.PixelOf(plot.fixes[0]);
  const TPixel last = data.fit.PixelOf(plot.fixes[plot.fixes.size() - 1]);
  // The brush is still off, so the signs are hollow and the track shows through. With a single
  // fix, circle and square share one centre.
  painter.drawEllipse(QPointF(origin.x() + first.x, origin.y() + first.y), 4, 4);
  painter.drawRect(QRectF(origin.x() + last.x - 3.5, origin.y() + last.y - 3.5, 7, 7));

  if (marked && *marked < plot.fixes.size()) {
    const TPixel p = data.fit.PixelOf(plot.fixes[*marked]);
    painter.setPen(QPen(FlightColours::kMark, 2));
    painter.drawEllipse(QPointF(origin.x() + p.x, origin.y() + p.y), 4.5, 4.5);
  }

  // Distance scale, bottom left; north up, top right.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double sx = area.left() + 10, sy = area.bottom() - 10;
  painter.setPen(QPen(FlightColours::kText, 1));
  painter.drawLine(QPointF(sx, sy), QPointF(sx + data.scalePixels, sy));
  painter.drawLine(QPointF(sx, sy - 4), QPointF(sx, sy));
  painter.drawLine(QPointF(sx + data.scalePixels, sy - 4), QPointF(sx + data.scalePixels, sy));
  // The label gets at least 60 pixels, so that a short bar does not cut its text.
  painter.drawText(QRectF(sx, sy - 20, std::max(60.0, data.scalePixels), 16),
                   Qt::AlignLeft | Qt::AlignBottom, QString::fromStdString(data.scaleText));
  // The arrow is fixed and reads nothing from the data; it is right only while the map's fit puts
  // north at the top.
  const double nx = area.right() - 14, ny = area.top() + 8;
  painter.drawLine(QPointF(nx, ny + 18), QPointF(nx, ny + 4));
  painter.drawLine(QPointF(nx - 3, ny + 8), QPointF(nx, ny + 4));
  painter.drawLine(QPointF(nx + 3, ny + 8), QPointF(nx, ny + 4));
  painter.drawText(QRectF(nx - 8, ny + 18, 16, 14), Qt::AlignCenter, QStringLiteral("N"));
  painter.setPen(FlightColours::kFrame);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  painter.restore();
}

// Cylinders come first, then the optimised route, then the goal line, so that the lines stay
// visible over the fills. The pixels count from the corner of `area` and line up with the track
// only when both were computed with the same fit.
void DrawRouteMap(QPainter& painter, const QRect& area, const TRouteMapData& data) {
  painter.save();
  painter.setClipRect(area);
  // Plain strokes, in their own colours to the pixel.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const TRouteCylinder& cylinder : data.cylinders) {
    const QColor colour =
        cylinder.tagged ? FlightColours::kCylinderTagged : FlightColours::kCylinder;
    QColor fill = colour;
    // About a ninth of full opacity, so that the track and overlapping cylinders remain visible
    // through the fill.
    fill.setAlpha(28);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(fill);
    const QPointF centre(area.left() + cylinder.centre.x, area.top() + cylinder.centre.y);
    painter.drawEllipse(centre, cylinder.radiusPixels, cylinder.radiusPixels);
    painter.setPen(colour);
    painter.drawText(centre + QPointF(3, -3), QString::fromStdString(cylinder.label));
  }
  painter.setBrush(Qt::NoBrush);
  QPen dashed(FlightColours::kRouteLine, 1.5, Qt::DashLine);
  painter.setPen(dashed);
  // Starting at 1 pairs each point with the one before it: four points give three legs, and none
  // or one give no line.
  for (size_t i = 1; i < data.optimised.size(); ++i)
    painter.drawLine(
        QPointF(area.left() + data.optimised[i - 1].x, area.top() + data.optimised[i - 1].y),
        QPointF(area.left() + data.optimised[i].x, area.top() + data.optimised[i].y));
  if (data.goalLine) {
    painter.setPen(QPen(FlightColours::kRouteLine, 3));
    painter.drawLine(
        QPointF(area.left() + data.goalLine->first.x, area.top() + data.goalLine->first.y),
        QPointF(area.left() + data.goalLine->second.x, area.top() + data.goalLine->second.y));
  }
  painter.restore();
}

// Takes the whole barogram area, not the curve, and must get the same one as DrawBarogram. The
// columns are counted from the curve's left edge, as in the altitude columns, and are drawn at the
// same half pixel.
void DrawRouteMarks(QPainter& painter, const QRect& area, const std::vector<TRouteMark>& marks) {
  const QRect curve = BarogramCurveArea(area);
  painter.save();
  painter.setPen(QPen(FlightColours::kRouteTag, 1, Qt::DashLine));
  const QFontMetrics metrics(painter.font());
  for (const TRouteMark& mark : marks) {
    const double x = curve.left() + mark.column + 0.5;
    painter.drawLine(QPointF(x, curve.top()), QPointF(x, curve.bottom()));
    // This form of drawText places the baseline, so the ascent is added to keep the letters below
    // the curve's top edge.
    painter.drawText(QPointF(x + 2, curve.top() + metrics.ascent()),
                     QString::fromStdString(mark.label));
  }
  painter.restore();
}
