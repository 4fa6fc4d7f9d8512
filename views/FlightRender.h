// Draws the two pictures of a flight from the figures of desk/PlotData: stateless, handed
// everything they draw, so the widgets, the tests and the benchmark draw alike into a window
// or an image.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <optional>

#include "desk/PlotData.h"

// The colours, named once; the tests look for them in the pictures.
namespace FlightColours {
inline const QColor kBackground(255, 255, 255);
inline const QColor kFrame(140, 140, 140);
inline const QColor kGrid(228, 228, 228);
inline const QColor kText(70, 70, 70);
inline const QColor kSegment[2] = {QColor(20, 90, 200), QColor(215, 100, 0)};
// The track outside the task window, when one is chosen.
inline const QColor kSegmentFaint[2] = {QColor(150, 180, 230), QColor(240, 190, 140)};
inline const QColor kWindowShade(214, 240, 214);
inline const QColor kGapShade(222, 222, 222);
inline const QColor kChosenShade(255, 232, 120);
inline const QColor kChosenInWindowShade(222, 236, 140);  // both at once
inline const QColor kGapLine(120, 120, 120);
inline const QColor kMark(220, 0, 40);
// The task's route: its cylinders (tagged ones greener), the optimised route, the tags.
inline const QColor kCylinder(150, 60, 170);
inline const QColor kCylinderTagged(30, 150, 70);
inline const QColor kRouteLine(150, 60, 170);
inline const QColor kRouteTag(0, 110, 60);
}  // namespace FlightColours

// The part of the barogram's area that the curve takes (the rest holds the axes' labels).
QRect BarogramCurveArea(const QRect& area);

// The x of the left edge of a time's column on the barogram's curve area.
double BarogramX(const QRect& curve, const TTimeRange& axis, int64_t seconds);

void DrawBarogram(QPainter& painter, const QRect& area, const TFlightPlot& plot,
                  const TBarogramData& data, std::optional<size_t> marked);

// The track map's data is worked out for the size of `area`.
void DrawTrackMap(QPainter& painter, const QRect& area, const TFlightPlot& plot,
                  const TTrackMapData& data, std::optional<size_t> marked);

// The route under the track: cylinders with their numbers, the optimised route dashed, the
// goal line.
void DrawRouteMap(QPainter& painter, const QRect& area, const TRouteMapData& data);
// The tags on the barogram: a line at each with its words at the top.
void DrawRouteMarks(QPainter& painter, const QRect& area, const std::vector<TRouteMark>& marks);
