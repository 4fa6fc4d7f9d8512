// The flight view offscreen: its two pictures, what they shade and highlight (by the colours
// of their pixels), the mouse, a flight growing as it downloads, and a file's flight.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "logdata/Logdata.h"
#include "support/TempDir.h"
#include "views/FlightRender.h"
#include "views/FlightView.h"

namespace {

constexpr int32_t kT0 = 1714557600;  // 2024-05-01 10:00:00 UTC

// 3,600 fixes from 10:00: segments open at fix 1,200 and 2,400 (start flag after 10 s), a
// 121 s gap without a flag after fix 2,999, in which the glider moves on; 500 m for the first half
// hour, 1,500 m after.
void FeedFlight(TMlrLogData& log, int count = 3600, bool finish = true) {
  for (int i = 0; i < count; ++i) {
    MlrTrackPoint p;
    p.time = kT0 + i + (i >= 1200 ? 10 : 0) + (i >= 2400 ? 10 : 0) + (i >= 3000 ? 120 : 0);
    p.latitude = 46.5 + 0.02 * std::sin(i / 300.0);
    p.longitude = 7.25 + i * 1e-5 + (i >= 3000 ? 0.02 : 0);  // 1.5 km on in the gap
    p.altitude = i < 1800 ? 500 : 1500;
    p.startFlag = i == 1200 || i == 2400;
    log.AddTrackPoint(p);
  }
  if (finish) log.FinishTrack();
}

QImage Picture(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  widget.render(&image);
  return image;
}

// The share of the curve area's pixels in column x that have the colour.
double ColumnShare(const QImage& image, const QRect& curve, int x, const QColor& colour) {
  int hits = 0;
  for (int y = curve.top(); y <= curve.bottom(); ++y)
    hits += image.pixelColor(x, y) == colour ? 1 : 0;
  return static_cast<double>(hits) / curve.height();
}

int CountColour(const QImage& image, const QColor& colour) {
  int hits = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) hits += image.pixelColor(x, y) == colour ? 1 : 0;
  return hits;
}

void Move(QWidget* widget, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

struct ViewFixture : ::testing::Test {
  TMlrLogData log;
  QtFlightView::TChoice choice;
  QtFlightView view;

  void SetUp() override {
    view.resize(900, 260);
    view.show();
    view.FollowLog(log, [this] { return choice; });
  }
  void Choose(int topRow, int bottomRow) {
    choice.topRow = topRow;
    choice.bottomRow = bottomRow;
    view.Sync();
  }
  int X(int32_t seconds) {
    const QRect curve = BarogramCurveArea(view.Barogram->rect());
    return static_cast<int>(std::floor(BarogramX(curve, *view.Model().plot.span, seconds)));
  }
  QRect Curve() { return BarogramCurveArea(view.Barogram->rect()); }
};

TEST_F(ViewFixture, PicturesBearTheirNames) {
  EXPECT_EQ(view.Barogram->accessibleName(), "Barogram");
  EXPECT_EQ(view.TrackMap->accessibleName(), "Track map");
  QAccessibleInterface* barogram = QAccessible::queryAccessibleInterface(view.Barogram);
  ASSERT_NE(barogram, nullptr);
  EXPECT_EQ(barogram->text(QAccessible::Name), "Barogram");
  QAccessibleInterface* map = QAccessible::queryAccessibleInterface(view.TrackMap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->text(QAccessible::Name), "Track map");
}

// The altitude labels fit beside the curve whole, the widest too: a high flight's "10000 m"
// was cut to "0000 m" at the barogram's left edge.
TEST_F(ViewFixture, AltitudeLabelsAreNotCutAtTheLeftEdge) {
  struct Case {
    const char* legend;
    double highMetres;
  };
  for (const Case c : {Case{"a low flight", 1500}, Case{"a wave flight to 10,000 m", 10000},
                       Case{"below the sea", -450}}) {
    SCOPED_TRACE(c.legend);
    TMlrLogData high;
    for (int i = 0; i < 600; ++i) {
      MlrTrackPoint p;
      p.time = kT0 + i;
      p.latitude = 46.5;
      p.longitude = 7.25 + i * 1e-5;
      p.altitude = c.highMetres * i / 599.0;
      high.AddTrackPoint(p);
    }
    high.FinishTrack();
    view.FollowLog(high, [this] { return choice; });
    view.Sync();
    const QImage image = Picture(*view.Barogram);
    // The first two columns hold no text: every pixel there is the background's.
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < image.height(); ++y)
        ASSERT_EQ(image.pixelColor(x, y), image.pixelColor(0, 0)) << x << "," << y;
  }
}

TEST_F(ViewFixture, WindowGapsAndChosenRowsAreShadedOnTheBarogram) {
  FeedFlight(log);
  choice.window = TTimeRange{kT0 + 300, kT0 + 1500};
  Choose(2, 2);  // fixes 1,200 to 2,399: 10:20:10 to 10:40:09
  view.Sync();
  const QImage image = Picture(*view.Barogram);
  const QRect curve = Curve();
  struct Case {
    const char* legend;
    int32_t seconds;
    QColor shade;
  };
  const Case cases[] = {
      {"task window", kT0 + 650, FlightColours::kWindowShade},
      {"chosen rows in the window", kT0 + 1350, FlightColours::kChosenInWindowShade},
      {"chosen rows", kT0 + 1850, FlightColours::kChosenShade},
      {"gap of 121 s", kT0 + 3080, FlightColours::kGapShade},
      {"nothing", kT0 + 100, FlightColours::kBackground},
      {"nothing after the gap", kT0 + 3400, FlightColours::kBackground},
  };
  for (const Case& c : cases) {
    const int x = X(c.seconds);
    EXPECT_GT(ColumnShare(image, curve, x, c.shade), 0.8) << c.legend;
    for (const QColor& other :
         {FlightColours::kWindowShade, FlightColours::kChosenShade, FlightColours::kGapShade})
      if (other != c.shade) {
        EXPECT_EQ(ColumnShare(image, curve, x, other), 0) << c.legend;
      }
  }
  // The segments in turn: blue, orange, blue.
  EXPECT_GT(ColumnShare(image, curve, X(kT0 + 650), FlightColours::kSegment[0]), 0);
  EXPECT_GT(ColumnShare(image, curve, X(kT0 + 1850), FlightColours::kSegment[1]), 0);
  EXPECT_EQ(ColumnShare(image, curve, X(kT0 + 1850), FlightColours::kSegment[0]), 0);
  EXPECT_GT(ColumnShare(image, curve, X(kT0 + 3400), FlightColours::kSegment[0]), 0);
  EXPECT_EQ(ColumnShare(image, curve, X(kT0 + 3080), FlightColours::kSegment[0]), 0)
      << "no line across the gap";

  // No window, no rows: no shading but the gap's.
  choice.window.reset();
  Choose(0, 0);
  const QImage plain = Picture(*view.Barogram);
  EXPECT_EQ(ColumnShare(plain, curve, X(kT0 + 650), FlightColours::kWindowShade), 0);
  EXPECT_EQ(ColumnShare(plain, curve, X(kT0 + 1850), FlightColours::kChosenShade), 0);
  EXPECT_GT(ColumnShare(plain, curve, X(kT0 + 3080), FlightColours::kGapShade), 0.8);
}

TEST_F(ViewFixture, TrackMapShowsTheWindowStrongerAndTheChosenRows) {
  FeedFlight(log);
  const QImage plain = Picture(*view.TrackMap);
  EXPECT_GT(CountColour(plain, FlightColours::kSegment[0]), 100);
  EXPECT_GT(CountColour(plain, FlightColours::kSegment[1]), 100) << "segment 2 in its colour";
  EXPECT_EQ(CountColour(plain, FlightColours::kSegmentFaint[0]), 0);
  EXPECT_EQ(CountColour(plain, FlightColours::kChosenShade), 0);
  EXPECT_GT(CountColour(plain, FlightColours::kGapLine), 5) << "the gap dashed";

  // With a task window over the first segment only: the rest goes faint, the second segment
  // entirely.
  choice.window = TTimeRange{kT0 + 300, kT0 + 900};
  Choose(3, 3);
  view.Sync();
  const QImage marked = Picture(*view.TrackMap);
  EXPECT_GT(CountColour(marked, FlightColours::kSegment[0]), 50);
  EXPECT_EQ(CountColour(marked, FlightColours::kSegment[1]), 0);
  EXPECT_GT(CountColour(marked, FlightColours::kSegmentFaint[0]), 50);
  EXPECT_GT(CountColour(marked, FlightColours::kSegmentFaint[1]), 50);
  EXPECT_GT(CountColour(marked, FlightColours::kChosenShade), 200);
}

TEST_F(ViewFixture, DrawsNoOneAndManyFixes) {
  struct Case {
    const char* legend;
    int fixes;
  };
  for (const Case& c :
       {Case{"no fix", 0}, Case{"one fix", 1}, Case{"two fixes", 2}, Case{"40,000 fixes", 40000}}) {
    log.Clear();
    FeedFlight(log, c.fixes, c.fixes % 2 == 0);
    choice.window = TTimeRange{kT0, kT0 + 10};
    Choose(1, 1);
    EXPECT_EQ(view.Model().plot.fixes.size(), static_cast<size_t>(c.fixes)) << c.legend;
    for (QWidget* picture :
         {static_cast<QWidget*>(view.Barogram), static_cast<QWidget*>(view.TrackMap)}) {
      EXPECT_EQ(CountColour(Picture(*picture), Qt::black), 0) << c.legend << ": drawn whole";
    }
    Move(view.Barogram, view.Barogram->rect().center());
    Move(view.TrackMap, view.TrackMap->rect().center());
  }
  // A tiny picture draws too.
  view.resize(20, 20);
  Picture(*view.Barogram);
  Picture(*view.TrackMap);
}

TEST_F(ViewFixture, ThinnedBarogramKeepsASingleSpike) {
  // One fix of 40,000 climbs 2,000 m above the rest: its column still reaches the top.
  for (int i = 0; i < 40000; ++i) {
    MlrTrackPoint p;
    p.time = kT0 + i;
    p.latitude = 46.5;
    p.longitude = 7.25 + i * 1e-6;
    p.altitude = i == 23456 ? 3000 : 1000;
    log.AddTrackPoint(p);
  }
  log.FinishTrack();
  view.Sync();
  const QImage image = Picture(*view.Barogram);
  const QRect curve = Curve();
  const int x = X(kT0 + 23456);
  int topmost = curve.bottom();
  for (int y = curve.bottom(); y >= curve.top(); --y)
    if (image.pixelColor(x, y) == FlightColours::kSegment[0]) topmost = y;
  EXPECT_LT(topmost, curve.top() + 3);
  EXPECT_EQ(ColumnShare(image, curve, x + 3, FlightColours::kSegment[0]) * curve.height(), 1)
      << "beside it, the flat line only";
}

TEST_F(ViewFixture, MouseShowsTimeAltitudeAndPosition) {
  FeedFlight(log);
  view.Sync();
  Move(view.Barogram, QPointF(X(kT0 + 2000), Curve().center().y()));
  // Fix 1,980 is at 10:33:20 (20 s of blinds before it), 1,500 m.
  const QString text = view.Position->text();
  EXPECT_TRUE(text.startsWith("2024/05/01  10:33:")) << text.toStdString();
  EXPECT_TRUE(text.contains("1500 m")) << text.toStdString();
  EXPECT_TRUE(text.contains("\u00B0 N") && text.contains("\u00B0 E")) << text.toStdString();
  ASSERT_TRUE(view.Model().marked);
  EXPECT_NEAR(log.track[*view.Model().marked].time, kT0 + 2000, 6);

  // On the map, at the last fix.
  const TTrackMapData data =
      TrackMapData(view.Model().plot, view.TrackMap->width(), view.TrackMap->height());
  const TPixel last = data.fit.PixelOf(log.track.back());
  Move(view.TrackMap, QPointF(last.x, last.y));
  EXPECT_EQ(view.Model().marked, log.track.size() - 1);
  EXPECT_TRUE(view.Position->text().startsWith("2024/05/01  11:02:19"))
      << view.Position->text().toStdString();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.TrackMap, &leave);
  EXPECT_TRUE(view.Position->text().isEmpty());
}

TEST_F(ViewFixture, GrowsWithTheDownload) {
  EXPECT_EQ(view.Title->text(), "No track downloaded yet");
  log.serialNumber = "123456";
  // Fixes arrive; the view catches up when it looks, whatever the flight log's arrays did in
  // between (they grow and move).
  for (int step = 1; step <= 8; ++step) {
    log.Clear();
    log.serialNumber = "123456";
    FeedFlight(log, step * 500, false);
    EXPECT_TRUE(view.Sync()) << step;
    EXPECT_FALSE(view.Sync()) << "nothing new: no new plot";
    EXPECT_EQ(view.Model().plot.fixes.size(), static_cast<size_t>(step * 500));
    Picture(*view.Barogram);
    Picture(*view.TrackMap);
  }
  EXPECT_EQ(view.Title->text().toStdString(), "Logger 123456: 4,000 fixes, 3 segments");
  // The growing segment's row stands for the last closed one, as the selection counts it.
  Choose(3, 3);
  EXPECT_EQ(view.Model().plot.chosen, (TIndexRange{1200, 2400}));
  // A picture of the whole view taken before it looked shows one flight in its title too.
  log.Clear();
  log.serialNumber = "654321";
  FeedFlight(log, 100, false);
  const QRect title = view.Title->geometry();
  const QImage first = view.grab().toImage().copy(title);
  EXPECT_EQ(view.Title->text().toStdString(), "Logger 654321: 100 fixes, 1 segment");
  EXPECT_EQ(view.grab().toImage().copy(title), first) << "the first picture had the new title";
  log.Clear();
  log.serialNumber = "123456";
  FeedFlight(log, 4000, false);
  view.Sync();
  // Points arriving after a picture was drawn are drawn at the next look.
  const uint64_t generation = view.Model().generation;
  MlrTrackPoint more = log.track.back();
  more.time += 1;
  log.AddTrackPoint(more);
  Picture(*view.Barogram);
  EXPECT_GT(view.Model().generation, generation);
  EXPECT_EQ(view.Model().plot.fixes.size(), 4001u);
}

TEST_F(ViewFixture, ShowsAFileUntilTheNextDownload) {
  FeedFlight(log, 100);
  std::vector<MlrPoint> file;
  for (int i = 0; i < 300; ++i) {
    MlrPoint p;
    p.time = kT0 + i * (i == 200 ? 100 : 1);
    p.latitude = 45;
    p.longitude = 6 + i * 1e-4;
    p.altitude = 800 + i;
    file.push_back(p);
  }
  log.serialNumber = "123456";
  view.ShowFlight(file, "007T01V1_A_B.igc", TTimeRange{kT0 + 10, kT0 + 20});
  EXPECT_FALSE(view.ShowingLive());
  EXPECT_FALSE(view.LiveButton->isHidden());
  // Said to be a file, and whose flight Save saves meanwhile.
  EXPECT_EQ(view.Title->text(),
            "Viewing 007T01V1_A_B.igc: 300 fixes \u2013 Save is for logger 123456 on the desk");
  EXPECT_EQ(view.Model().plot.fixes.size(), 300u);
  EXPECT_EQ(view.Model().plot.windowRuns, (std::vector<TIndexRange>{{10, 21}}));
  // Fixes of the flight in memory that keep coming do not take the view away from the file.
  MlrTrackPoint more = log.track.back();
  more.time += 1;
  log.AddTrackPoint(more);
  EXPECT_FALSE(view.Sync());
  EXPECT_EQ(view.Model().plot.fixes.size(), 300u);
  // A new download does.
  log.Clear();
  EXPECT_FALSE(view.Sync());
  FeedFlight(log, 10, false);
  EXPECT_TRUE(view.Sync());
  EXPECT_TRUE(view.ShowingLive());
  EXPECT_TRUE(view.LiveButton->isHidden());
  EXPECT_EQ(view.Model().plot.fixes.size(), 10u);

  // And the button goes back at once.
  view.ShowFlight(file, "x.igc", std::nullopt);
  view.LiveButton->click();
  EXPECT_TRUE(view.ShowingLive());
  EXPECT_EQ(view.Model().plot.fixes.size(), 10u);
}

TEST_F(ViewFixture, ShowsIgcFiles) {
  TempDir dir;
  struct Case {
    const char* legend;
    std::string bytes;
    bool read;
    size_t fixes;
    double firstMetres;
  };
  const Case cases[] = {
      {"GNSS altitude",
       "AXXXTEST\r\nHFDTE150724\r\nB1000004630000N00715000EA0050000612\r\n"
       "B1000014630010N00715010EA0050100613\r\nG\r\n",
       true, 2, 612},
      {"no GNSS altitude: the pressure altitude",
       "AXXXTEST\nHFDTE150724\nB1000004630000N00715000EA0050000000\n"
       "B1000014630010N00715010EA0050100000\n",
       true, 2, 500},
      {"a damaged record", "AXXXTEST\r\nHFDTE150724\r\nB10000046300\r\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir::Write(dir / "f.igc", c.bytes);
    EXPECT_EQ(view.ShowFile(QString::fromStdString((dir / "f.igc").string()), std::nullopt), c.read)
        << c.legend;
    EXPECT_FALSE(view.ShowingLive());
    ASSERT_EQ(view.Model().plot.fixes.size(), c.fixes) << c.legend;
    if (c.fixes > 0) {
      EXPECT_EQ(view.Model().plot.fixes[0].altitude, c.firstMetres) << c.legend;
      EXPECT_EQ(view.Model().plot.fixes[0].time, 1721037600) << c.legend;
      EXPECT_EQ(view.Title->text(), "Viewing f.igc: 2 fixes");
    } else {
      EXPECT_TRUE(view.Title->text().startsWith("Viewing f.igc (line 3"))
          << view.Title->text().toStdString();
    }
    Picture(*view.Barogram);
    Picture(*view.TrackMap);
  }
  EXPECT_FALSE(view.ShowFile(QString::fromStdString((dir / "absent.igc").string()), {}));

  // A real flight of another logger: as many fixes as it has B records, counted here.
  const std::filesystem::path flights = FlightsDir();
  if (flights.empty()) GTEST_SKIP() << "no real flights";
  const std::string text = TempDir::Read(flights / "freeflight-xcontest-465.33.igc");
  size_t records = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text[at] == 'B') ++records;
    if (text.find('\n', at) == std::string::npos) break;
  }
  ASSERT_TRUE(
      view.ShowFile(QString::fromStdString((flights / "freeflight-xcontest-465.33.igc").string()),
                    TTimeRange{kT0, kT0 + 10}));
  EXPECT_EQ(view.Model().plot.fixes.size(), records);
  EXPECT_GT(records, 30000u);
  EXPECT_EQ(CountColour(Picture(*view.Barogram), Qt::black), 0);
  EXPECT_GT(CountColour(Picture(*view.TrackMap), FlightColours::kSegmentFaint[0]), 100)
      << "the window lies elsewhere: all the track faint";
}

}  // namespace
