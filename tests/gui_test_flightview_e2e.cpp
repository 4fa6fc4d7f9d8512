// The flight view in the real main window (offscreen) during and after a download from the
// logger simulator on a pseudo-terminal: it grows as the track arrives, shows the task window
// and the rows chosen, and its dock is closed, remembered and brought back.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <memory>
#include <sstream>
#include <string>

#include "support/MainFormAccess.h"
#include "support/SimProcess.h"
#include "support/SimQProcess.h"
#include "support/TempDir.h"
#include "views/FlightRender.h"
#include "views/FlightView.h"
#include "views/RegisterPane.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace {

const std::vector<std::string> kFlight = {"--generate", "1500",     "--seed",
                                          "3",          "--serial", "VIEW01"};

// The date, start and finish of the flight's second recording, as the simulator describes it:
//   recording 2 2024/03/08  10:22:51 2024/03/08  10:32:12 418
std::vector<std::string> SecondRecording() {
  QProcess sim;
  QStringList arguments;
  for (const std::string& a : kFlight) arguments << QString::fromStdString(a);
  sim.start(kSimPath, arguments << "--describe");
  sim.waitForFinished(10000);
  std::istringstream lines(sim.readAllStandardOutput().toStdString());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, number, date, start, finishDate, finish;
    words >> kind >> number >> date >> start >> finishDate >> finish;
    if (kind == "recording" && number == "2") return {date, start, finish};
  }
  return {};
}

int CountColour(const QImage& image, const QColor& colour) {
  int hits = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) hits += image.pixelColor(x, y) == colour ? 1 : 0;
  return hits;
}

QImage Picture(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  widget.render(&image);
  return image;
}

bool RunUntil(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 120000);  // a hang guard, not a measure of speed
}

class FlightViewInWindow : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTarvelo> app;

  void SetUp() override {
    if (!kSimPath) GTEST_SKIP() << "no logger simulator on this system";
    const std::vector<std::string> task = SecondRecording();
    ASSERT_EQ(task.size(), 3u);
    TempDir::Write(dir / "loggers.tsv", "VIEW01\t007\tVera View\r\n");
    TempDir::Write(dir / "tasks.tsv", "01\t" + task[0] + "\t" + task[1] + "\t" + task[2] + "\r\n");
    sim = std::make_unique<TSimProcess>(kFlight);
    ASSERT_FALSE(sim->path().empty());
    TStartOptions options;
    options.hasArguments = true;
    options.port = QString::fromStdString(sim->path());
    app = std::make_unique<TTarvelo>(options);
    Window().show();
  }
  void TearDown() override { app.reset(); }
  QtMainWindow& Window() { return app->MainWindow(); }
  TMainForm& Logic() { return Window().Logic(); }
  QtFlightView& View() { return *Window().FlightView; }
};

TEST_F(FlightViewInWindow, FollowsTheDownloadAndTheChoices) {
  // The two pictures, found by their names in the main window.
  int named = 0;
  for (QWidget* widget : Window().findChildren<QWidget*>()) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    const QString name = a ? a->text(QAccessible::Name) : QString();
    named += name == "Barogram" || name == "Track map";
  }
  EXPECT_EQ(named, 2);
  EXPECT_TRUE(Window().FlightDock->isVisible());
  EXPECT_EQ(Window().FlightDock->widget(), &View());

  // It grows while the track arrives, on its own.
  ASSERT_TRUE(RunUntil(
      [&] { return Logic().State() == stTRK && View().Model().plot.fixes.size() >= 100; }));
  EXPECT_LT(View().Model().plot.fixes.size(), 1500u);
  ASSERT_TRUE(RunUntil([&] { return Logic().State() == stDONE; }));
  ASSERT_TRUE(RunUntil([&] { return View().Model().plot.fixes.size() == 1500; }));
  EXPECT_EQ(View().Model().plot.segments.size(), Logic().Flight().segments.size());
  EXPECT_EQ(View().Title->text(), "Logger VIEW01: 1,500 fixes, 3 segments");
  EXPECT_EQ(CountColour(Picture(*View().Barogram), FlightColours::kWindowShade), 0);

  // Task 01 chosen: its window, as the page worked it out.
  Window().WindowTask->setEditText("01");
  Logic().WindowTaskChange();
  ASSERT_TRUE(Logic().TaskWindowTimes());
  View().Sync();
  EXPECT_EQ(View().Model().plot.window,
            (TTimeRange{Logic().TaskWindowTimes()->first, Logic().TaskWindowTimes()->second}));
  EXPECT_GT(CountColour(Picture(*View().Barogram), FlightColours::kWindowShade), 1000);
  EXPECT_GT(CountColour(Picture(*View().TrackMap), FlightColours::kSegmentFaint[0]), 10);

  // Rows chosen: segment 3, whose fixes follow those of the first two.
  Window().SegmentsGrid->selectRow(2);
  Logic().SegmentsGridMouseUp(3, 3);
  View().Sync();
  const size_t before = static_cast<size_t>(Logic().Flight().segments[0].points +
                                            Logic().Flight().segments[1].points);
  EXPECT_EQ(View().Model().plot.chosen, (TIndexRange{before, 1500}));
  EXPECT_GT(CountColour(Picture(*View().Barogram), FlightColours::kChosenShade), 1000);
  EXPECT_GT(CountColour(Picture(*View().TrackMap), FlightColours::kChosenShade), 100);

  // No task: no window; a forced download: no rows, no track.
  Window().WindowTask->setEditText("--");
  Logic().WindowTaskChange();
  Window().DownloadButton->click();
  View().Sync();
  EXPECT_FALSE(View().Model().plot.window);
  EXPECT_TRUE(View().Model().plot.chosen.empty());
}

TEST_F(FlightViewInWindow, ASavedFileAskedForInTheRegisterShowsInTheFlightView) {
  TempDir::Write(dir / "007T01V1_Vera_View.igc",
                 "AXXXTEST\r\nHFDTE080324\r\nB1000004630000N00715000EA0050000612\r\n"
                 "B1000014630010N00715010EA0050100613\r\nG\r\n");
  Window().FlightDock->close();
  ASSERT_NE(Window().RegisterPane, nullptr);
  emit Window().RegisterPane->ShowFileRequested(
      QString::fromStdString((dir / "007T01V1_Vera_View.igc").string()), 100, 200, true);
  EXPECT_TRUE(Window().FlightDock->isVisible());
  EXPECT_FALSE(View().ShowingLive());
  EXPECT_TRUE(View().Title->text().startsWith("Viewing 007T01V1_Vera_View.igc: 2 fixes"))
      << View().Title->text().toStdString();
  EXPECT_EQ(View().Model().plot.window, (TTimeRange{100, 200}));
  // Without a readable task window: none shown.
  emit Window().RegisterPane->ShowFileRequested(
      QString::fromStdString((dir / "007T01V1_Vera_View.igc").string()), 0, 0, false);
  EXPECT_FALSE(View().Model().plot.window);
}

TEST_F(FlightViewInWindow, DockIsClosedRememberedAndBroughtBack) {
  const QString settingsFile = QString::fromStdString((dir / "layout.ini").string());
  Window().FlightDock->close();
  EXPECT_FALSE(Window().FlightDock->isVisible());
  {
    QSettings settings(settingsFile, QSettings::IniFormat);
    Window().SaveLayout(settings);
  }
  // The next start opens it closed; F9 brings it back.
  QtMainWindow next;
  next.show();
  EXPECT_TRUE(next.FlightDock->isVisible()) << "shown the first time";
  {
    QSettings settings(settingsFile, QSettings::IniFormat);
    next.RestoreLayout(settings);
  }
  EXPECT_FALSE(next.FlightDock->isVisible());
  next.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&next));
  QTest::keyClick(&next, Qt::Key_F9);
  EXPECT_TRUE(next.FlightDock->isVisible());
  // And the window's controls keep their size beside it.
  EXPECT_EQ(next.minimumSize(), QSize(716, 485));
  EXPECT_EQ(next.LeftPanel->width(), 189);
  EXPECT_GE(next.centralWidget()->height(), 485 - 1);
}

}  // namespace
