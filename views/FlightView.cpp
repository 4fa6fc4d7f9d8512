/*
 * Shows one flight as two linked pictures, taken either from the log in memory or from fixes read
 * out of a file. QtFlightView owns the model; the two picture widgets hold a reference to it and
 * call Sync before they use the model for painting or mouse moves. Sync compares a small
 * fingerprint of the log with the one last built from, and Rebuild then makes a new plot and
 * raises the generation, which tells each picture that its cached data is stale. A mouse move in
 * either picture goes through Mark, which repaints both without raising the generation.
 */
#include "views/FlightView.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "desk/IgcReader.h"
#include "types/Gpstime.h"
#include "views/FlightRender.h"

namespace {

// Beyond this many pixels from the track the mouse marks no fix on the map.
constexpr double kMarkReachPixels = 40;

// The size is passed on, so a zero byte does not cut the text short, and in Latin-1 every byte is
// some character, so the conversion cannot fail.
QString L1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The sign becomes the letter: -33.5 with 'N' and 'S' gives 33.50000° S. Zero takes the positive
// letter.
QString Degrees(double value, char positive, char negative) {
  return QStringLiteral("%1\u00B0 %2")
      .arg(std::fabs(value), 0, 'f', 5)
      .arg(QLatin1Char(value < 0 ? negative : positive));
}

}  // namespace

// ---- Barogram -----------------------------------------------------------------------------

QtBarogram::QtBarogram(QtFlightView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("Barogram");
  setAccessibleName("Barogram");
  setAccessibleDescription("Altitude against time");
  // Without tracking, Qt sends move events only while a button is held down, and hovering would
  // mark nothing.
  setMouseTracking(true);
  // Qt no longer clears the widget before painting, so the drawing has to cover the whole
  // rectangle or old pixels stay.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QtBarogram::paintEvent(QPaintEvent*) {
  view_.Sync();
  const TFlightModel& model = view_.Model();
  const int columns = std::max(0, BarogramCurveArea(rect()).width());
  // The data depends on the plot and on the number of pixel columns, so a new mark alone reuses
  // it. The starting values, UINT64_MAX and -1, match no real state, which makes the first paint
  // build it.
  if (dataGeneration_ != model.generation || dataColumns_ != columns) {
    data_ = BarogramData(model.plot, columns);
    dataGeneration_ = model.generation;
    dataColumns_ = columns;
  }
  QPainter painter(this);
  DrawBarogram(painter, rect(), model.plot, data_, model.marked);
  // The tags are placed by time along the same columns as the curve, so they need the route, its
  // check and a time span; without the span there is no axis to dereference.
  if (model.route && model.routeCheck && model.plot.span)
    DrawRouteMarks(painter, rect(),
                   RouteMarks(*model.routeCheck, model.route->Route(), *model.plot.span, columns));
}

void QtBarogram::mouseMoveEvent(QMouseEvent* event) {
  view_.Sync();
  const TFlightModel& model = view_.Model();
  const QRect curve = BarogramCurveArea(rect());
  if (!model.plot.span || curve.width() <= 0) return view_.Mark(std::nullopt);
  const TTimeRange axis = *model.plot.span;
  // Both end seconds belong to the axis, hence the 1. The cast comes first so that the subtraction
  // is done in double and cannot overflow an int.
  const double length = static_cast<double>(axis.toSeconds) - axis.fromSeconds + 1;
  // QRect's right() is left + width - 1, so after clamping the fraction stays below 1 and the
  // second stays on the axis. With an axis of 1000 to 1599 (length 600), a curve 300 wide starting
  // at 50 and the mouse at 110, the result is 1000 + 60 * 600 / 300 = 1120.
  const double x = std::clamp<double>(event->position().x(), curve.left(), curve.right());
  const auto seconds = static_cast<int32_t>(
      axis.fromSeconds + std::floor((x - curve.left()) * length / curve.width()));
  view_.Mark(NearestInTime(model.plot.fixes, seconds));
}

void QtBarogram::leaveEvent(QEvent*) {
  view_.Mark(std::nullopt);
}

// ---- Track map ----------------------------------------------------------------------------

QtTrackMap::QtTrackMap(QtFlightView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("TrackMap");
  setAccessibleName("Track map");
  setAccessibleDescription("Positions of the track on a plain projection, north up");
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Call Sync first, since this only compares with the model as it stands. The fit depends on the
// widget's size as well as on the plot, so either change works out the track and the route again,
// together and with one fit.
const TTrackMapData& QtTrackMap::Data() {
  const TFlightModel& model = view_.Model();
  if (dataGeneration_ != model.generation || dataSize_ != size()) {
    if (model.route) {
      data_ = TrackMapData(model.plot, width(), height(), *model.route);
      routeData_ =
          RouteMapData(*model.route, model.routeCheck ? &*model.routeCheck : nullptr, data_.fit);
    } else {
      data_ = TrackMapData(model.plot, width(), height());
      // Emptied, so that the route of an earlier plot does not linger beside the new track.
      routeData_ = TRouteMapData();
    }
    dataGeneration_ = model.generation;
    dataSize_ = size();
  }
  return data_;
}

void QtTrackMap::paintEvent(QPaintEvent*) {
  view_.Sync();
  const TTrackMapData& data = Data();
  QPainter painter(this);
  DrawTrackMap(painter, rect(), view_.Model().plot, data, view_.Model().marked);
  if (view_.Model().route) DrawRouteMap(painter, rect(), routeData_);
}

void QtTrackMap::mouseMoveEvent(QMouseEvent* event) {
  view_.Sync();
  // The same fit as the painted picture uses; after a resize it is worked out here if the mouse
  // comes before the paint.
  const TTrackMapData& data = Data();
  const TFixes& fixes = view_.Model().plot.fixes;
  const TPixel at{event->position().x(), event->position().y()};
  const std::optional<size_t> nearest = NearestOnMap(fixes, data.fit, at);
  if (nearest) {
    const TPixel p = data.fit.PixelOf(fixes[*nearest]);
    // The reach is a circle: a mouse 30 pixels across and 30 down from the nearest fix is about 42
    // away, beyond 40, and clears the mark.
    if (std::hypot(p.x - at.x, p.y - at.y) > kMarkReachPixels) return view_.Mark(std::nullopt);
  }
  view_.Mark(nearest);
}

void QtTrackMap::leaveEvent(QEvent*) {
  view_.Mark(std::nullopt);
}

// ---- The view -----------------------------------------------------------------------------

QtFlightView::QtFlightView(QWidget* parent) : QWidget(parent) {
  setObjectName("FlightView");
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  Title = new QLabel(this);
  Title->setObjectName("FlightTitle");
  Title->setTextFormat(Qt::PlainText);
  LiveButton = new QPushButton("Show the download", this);
  LiveButton->setObjectName("FlightLiveButton");
  LiveButton->setToolTip("Show the flight downloaded last instead of the file");
  // Inside a dialog, an auto-default button could be pressed by the Enter key meant for something
  // else.
  LiveButton->setAutoDefault(false);
  LiveButton->hide();
  top->addWidget(Title, 1);
  top->addWidget(LiveButton);
  rows->addLayout(top);

  Pictures = new QSplitter(Qt::Horizontal, this);
  Pictures->setObjectName("FlightPictures");
  Pictures->setChildrenCollapsible(false);
  Barogram = new QtBarogram(*this, Pictures);
  TrackMap = new QtTrackMap(*this, Pictures);
  Pictures->addWidget(Barogram);
  Pictures->addWidget(TrackMap);
  Pictures->setStretchFactor(0, 3);
  Pictures->setStretchFactor(1, 2);
  Pictures->setSizes({600, 400});
  rows->addWidget(Pictures, 1);

  Position = new QLabel(this);
  Position->setObjectName("FlightPosition");
  Position->setTextFormat(Qt::PlainText);
  Position->setToolTip("Time, altitude and position of the fix under the mouse");
  rows->addWidget(Position);

  connect(LiveButton, &QPushButton::clicked, this, [this] { ShowLive(); });
  // Only the interval is set here; the timer runs from showEvent to hideEvent.
  look_.setInterval(kLookMs);
  connect(&look_, &QTimer::timeout, this, [this] { Sync(); });
  ShowTitle();
}

QtFlightView::~QtFlightView() = default;

void QtFlightView::FollowLog(const TMlrLogData& log, ChoiceSource choice) {
  // Only the address is kept, so the log must outlive its use here. Clearing builtOnce_ makes the
  // next live Sync rebuild even if the new log's fingerprint equals the old one.
  log_ = &log;
  choice_ = std::move(choice);
  builtOnce_ = false;
  Sync();
}

void QtFlightView::FollowForm(const TMainForm& form) {
  // The lambda holds the form by reference and is called at every live look, so the form must
  // outlive the view or the next FollowLog.
  FollowLog(form.Flight(), [&form] {
    TChoice choice;
    if (const auto window = form.TaskWindowTimes())
      choice.window = TTimeRange{window->first, window->second};
    choice.topRow = form.ManTop();
    choice.bottomRow = form.ManBottom();
    return choice;
  });
}

void QtFlightView::ShowFlight(std::vector<MlrPoint> fixes, const QString& title,
                              std::optional<TTimeRange> window) {
  live_ = false;
  fileFixes_ = std::move(fixes);
  fileTitle_ = title;
  fileWindow_ = window;
  // The count at this moment is the baseline for Sync. With 500 fixes in the log, growth to 600
  // leaves the file on show, while a drop below 500 counts as a new download. An empty log has
  // nothing to drop from, so its first fix is enough.
  liveFixesSeen_ = log_ ? log_->track.size() : 0;
  newDownload_ = liveFixesSeen_ == 0;
  Rebuild();
}

bool QtFlightView::ShowFile(const QString& path, std::optional<TTimeRange> window) {
  TIgcFlight flight;
  TIgcError error;
  const QString name = QFileInfo(path).fileName();
  std::vector<MlrPoint> fixes;
  const bool read = ReadIgcFile(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                rmWHOLE, flight, error);
  // Against the route given, when the flight is on its task's date.
  fileRoute_.reset();
  fileCheck_.reset();
  if (read && fileRouteGiven_) {
    TRouteCheck check = CheckFlightRoute(flight, *fileRouteGiven_);
    // With any other verdict both members stay empty and the file is drawn without a route. This
    // has to be settled before ShowFlight, whose Rebuild copies them into the model.
    if (check.verdict == rvCHECKED) {
      fileRoute_ = fileRouteGiven_;
      fileCheck_ = std::move(check);
    }
  }
  if (read) {
    // Some loggers write no GNSS altitude (zeros) and only the pressure altitude: the barogram
    // then shows that.
    bool gnss = false;
    // One fix with a nonzero GNSS altitude decides for the whole flight, so the curve never mixes
    // the two kinds of altitude.
    for (const TIgcFix& fix : flight.fixes) gnss = gnss || fix.gnssAltitude_m != 0;
    fixes.reserve(flight.fixes.size());
    for (const TIgcFix& fix : flight.fixes) {
      // A fix stamped off the time line (a clock's glitch) would draw the line back in time.
      if (fix.outOfLine) continue;
      MlrPoint p;
      p.time = fix.time;
      p.latitude = fix.latitude;
      p.longitude = fix.longitude;
      p.altitude = gnss ? fix.gnssAltitude_m : fix.pressureAltitude_m;
      fixes.push_back(p);
    }
  }
  // Also done when reading failed: the fixes are then empty, the pictures go blank and the title
  // carries the reason.
  ShowFlight(std::move(fixes), read ? name : name + QStringLiteral(" (") + L1(error.Text()) + ")",
             window);
  return read;
}

void QtFlightView::SetRoute(std::shared_ptr<const TRouteGeometry> route,
                            std::optional<TRouteCheck> check) {
  liveRoute_ = std::move(route);
  liveCheck_ = std::move(check);
  // The route is not part of TSource, so Sync would not notice the change. While a file is shown
  // the route is only stored, and is drawn once the view is live again.
  if (live_) Rebuild();
}

void QtFlightView::SetFileRoute(std::shared_ptr<const TRouteGeometry> route) {
  // Takes effect at the next ShowFile; the file on show keeps the route it was checked against.
  fileRouteGiven_ = std::move(route);
}

void QtFlightView::ShowLive() {
  live_ = true;
  fileFixes_.clear();
  fileFixes_.shrink_to_fit();
  // The log may be just as it was when last built from; without this Sync would find it equal and
  // leave the file's plot in place, whose fixes have just been dropped.
  builtOnce_ = false;
  Sync();
}

QtFlightView::TSource QtFlightView::LiveSource() const {
  TSource source;
  if (choice_) source.choice = choice_();
  if (!log_) return source;
  // The plot reads the log's array in place, so a moved array needs a new plot even when the
  // counts are equal. The first and last times tell apart flights of equal length in the same
  // storage.
  source.data = log_->track.data();
  source.fixes = log_->track.size();
  source.segments = log_->segments.size();
  if (!log_->track.empty()) {
    source.firstTime = log_->track.front().time;
    source.lastTime = log_->track.back().time;
  }
  return source;
}

bool QtFlightView::Sync() {
  if (!live_) {
    // A new download (the flight log emptied, or filling from empty) brings the view back.
    const size_t fixes = log_ ? log_->track.size() : 0;
    if (fixes < liveFixesSeen_) newDownload_ = true;
    liveFixesSeen_ = fixes;
    // An emptied log is not enough: the file stays until the new download has its first fix, so
    // the view does not switch to an empty picture.
    if (!newDownload_ || fixes == 0) return false;
    newDownload_ = false;
    live_ = true;
    builtOnce_ = false;
  }
  const TSource source = LiveSource();
  if (builtOnce_ && source == built_) return false;
  // Stored before Rebuild, which takes the window and the chosen rows from built_.
  built_ = source;
  builtOnce_ = true;
  Rebuild();
  return true;
}

void QtFlightView::Rebuild() {
  if (live_) {
    // Static because the plot goes on reading the log after this call; a local one would leave it
    // pointing at nothing.
    static const TMlrLogData kNoLog;
    model_.plot = LogPlot(log_ ? *log_ : kNoLog, built_.choice.window, built_.choice.topRow,
                          built_.choice.bottomRow);
  } else {
    model_.plot = MakeFlightPlot(fileFixes_, {}, fileWindow_, {});
  }
  model_.route = live_ ? liveRoute_ : fileRoute_;
  model_.routeCheck = live_ ? liveCheck_ : fileCheck_;
  ++model_.generation;
  // The mark is an index. It survives while a flight grows, but a shorter flight may no longer
  // have that fix.
  if (model_.marked && *model_.marked >= model_.plot.fixes.size()) model_.marked.reset();
  ShowTitle();
  Position->setText(PositionText());
  // When Sync was called from a paint, this asks for one more; that one finds the source
  // unchanged, so the repainting ends there.
  Barogram->update();
  TrackMap->update();
}

void QtFlightView::ShowTitle() {
  LiveButton->setVisible(!live_);
  const size_t fixes = model_.plot.fixes.size();
  const QString count = QStringLiteral("%L1 %2").arg(fixes).arg(fixes == 1 ? "fix" : "fixes");
  if (!live_) {
    // A file, not the logger on the desk: Identification and Save stay with that logger.
    const QString desk = log_ ? L1(log_->serialNumber) : QString();
    // Both texts go in with a single arg call, so a "%2" inside a file's name is not taken for a
    // place to fill.
    Title->setText(QStringLiteral("Viewing %1: %2").arg(fileTitle_, count) +
                   (desk.isEmpty()
                        ? QString()
                        : QStringLiteral(" \u2013 Save is for logger %1 on the desk").arg(desk)));
  } else if (fixes == 0) {
    Title->setText(QStringLiteral("No track downloaded yet"));
  } else {
    const QString serial = log_ ? L1(log_->serialNumber) : QString();
    const size_t segments = model_.plot.segments.size();
    Title->setText(QStringLiteral("Logger %1: %2, %L3 %4")
                       .arg(serial, count)
                       .arg(segments)
                       .arg(segments == 1 ? "segment" : "segments"));
  }
}

void QtFlightView::Mark(std::optional<size_t> fix) {
  // Mouse moves come in quick succession and often land on the same fix, which then costs no
  // repaint.
  if (fix == model_.marked) return;
  model_.marked = fix;
  Position->setText(PositionText());
  Barogram->update();
  TrackMap->update();
}

QString QtFlightView::PositionText() const {
  if (!model_.marked || *model_.marked >= model_.plot.fixes.size()) return QString();
  const MlrPoint& fix = model_.plot.fixes[*model_.marked];
  const TUtcFields f = UtcFields(fix.time);
  return QStringLiteral("%1 UTC   %2 m   %3   %4")
      .arg(QString::asprintf("%04d/%02d/%02d  %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                             f.minute, f.second))
      .arg(fix.altitude, 0, 'f', 0)
      .arg(Degrees(fix.latitude, 'N', 'S'), Degrees(fix.longitude, 'E', 'W'));
}

void QtFlightView::paintEvent(QPaintEvent* event) {
  // Before the title and the pictures paint, so that all of them show the same flight.
  Sync();
  QWidget::paintEvent(event);
}

void QtFlightView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  look_.start();
  // Looks at once, since the timer's first tick is a whole interval away and the log may have
  // changed while hidden.
  Sync();
}

void QtFlightView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  look_.stop();
}
