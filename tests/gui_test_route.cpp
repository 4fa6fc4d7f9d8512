// The route at the window, on the real program in a temporary working folder: File › Import
// route… writes the routes and the Task window page names the task's route; a whole download
// checked against it shows on the banner, the tile's words and the flight view (cylinders on
// the map, tags on the barogram), and so does a file opened from the register or given at
// start, when it is on the task's date; a file imported is checked against it in the log and
// the import dock; the register gives goal, ESS and distance, a download not yet saved
// included; a route that cannot be read is named and nothing is drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "desk/Route.h"
#include "desk/RouteCheck.h"
#include "desk/RouteGeometry.h"
#include "mainform/MainForm.h"
#include "support/MainFormAccess.h"
#include "support/QtFakes.h"
#include "support/RouteFiles.h"
#include "support/TempDir.h"
#include "types/Gpstime.h"
#include "views/FlightRender.h"
#include "views/FlightView.h"
#include "views/RegisterModel.h"
#include "views/RegisterPane.h"
#include "window/QtImport.h"
#include "window/QtImportPane.h"
#include "window/QtMainWindow.h"
#include "window/QtRoute.h"
#include "window/QtStartup.h"
#include "window/QtTransferBanner.h"

namespace fs = std::filesystem;

namespace {

QImage Picture(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  widget.render(&image);
  return image;
}

// The pixels of the colour within the part of the flight view that `part` takes.
int CountColour(QtFlightView& view, QWidget& part, const QColor& colour) {
  const QImage image = Picture(view);
  const QRect area = QRect(part.mapTo(&view, QPoint(0, 0)), part.size()).intersected(image.rect());
  int hits = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      hits += image.pixelColor(x, y) == colour ? 1 : 0;
  return hits;
}

// The flight shown made goal: the tagged cylinders on the map, the tags on the barogram.
void ExpectGoalDrawn(QtFlightView& view) {
  const TFlightModel& model = view.Model();
  ASSERT_TRUE(model.route);
  ASSERT_TRUE(model.routeCheck);
  EXPECT_TRUE(model.routeCheck->goal);
  view.resize(900, 260);
  view.show();
  QApplication::processEvents();
  EXPECT_GT(CountColour(view, *view.TrackMap, FlightColours::kCylinderTagged), 20);
  EXPECT_GT(CountColour(view, *view.Barogram, FlightColours::kRouteTag), 20);
}

struct Desk {
  TempDir dir;
  TRecordedMessages messages;
  std::unique_ptr<ScopedCurrentDir> in;
  std::unique_ptr<TTarvelo> tarvelo;
  QString told;
  bool toldFailure = false;

  Desk() {
    TempDir::Write(dir / "tasks.tsv", "03\t2015/01/01\t01:00:00\t09:00:00\r\n");
    TempDir::Write(dir / "loggers.tsv", "0042\t007\tA B\r\n");
    TempDir::Write(dir / "comp.xml", kNorthCompetition);
    in = std::make_unique<ScopedCurrentDir>(dir.path());
    TStartOptions options;
    options.hasArguments = true;
    options.port = "/dev/null";
    tarvelo =
        std::make_unique<TTarvelo>(options, nullptr, QtMainWindow::FolderChooser{}, &messages);
    tarvelo->Routes().tell = [this](const QString&, const QString& text, bool failed) {
      told = text;
      toldFailure = failed;
    };
  }
  QtMainWindow& Window() { return tarvelo->MainWindow(); }
  // A whole flight from the start north to `toLatitude`, then its check as after a download.
  void Download(double toLatitude) {
    TMainForm& form = Window().Logic();
    TMlrLogData& log = TMainFormTestAccess::Flight(form);
    log.track.clear();
    const int32_t start = static_cast<int32_t>(DaysFromCivil(2015, 1, 1) * 86400) + 2 * 3600;
    for (int i = 0; i <= 540; ++i) {
      MlrTrackPoint p;
      p.time = start + i * 10;
      p.latitude = 46.0 + (toLatitude - 46.0) * i / 540;
      p.longitude = 7.0;
      p.altitude = 1000 + i;
      log.AddTrackPoint(p);
    }
    log.FinishTrack();
    form.CheckDownloadRoute();
    QApplication::processEvents();
  }
};

}  // namespace

TEST(WindowRoute, ImportedRouteShownAndDownloadChecked) {
  Desk desk;
  QtMainWindow& window = desk.Window();
  window.WindowTask->setEditText("03");
  EXPECT_EQ(window.TaskRoute->text(), "no route");
  const double km = TRouteGeometry([&] {
                      std::vector<TCompetitionTask> tasks;
                      TRouteError error;
                      EXPECT_TRUE(ReadCompetitionTasks(kNorthCompetition, tasks, error));
                      return tasks.at(0).route;
                    }())
                        .TaskDistance_m() /
                    1000.0;

  desk.tarvelo->Routes().Import(QString::fromStdString((desk.dir / "comp.xml").string()));
  EXPECT_FALSE(desk.toldFailure) << desk.told.toStdString();
  EXPECT_TRUE(desk.told.contains("Task 03: 3 turnpoints, goal cylinder"))
      << desk.told.toStdString();
  ASSERT_TRUE(fs::is_regular_file(desk.dir / "routes" / "03.xctsk"));
  EXPECT_EQ(window.TaskRoute->text(), QStringLiteral("%1 km").arg(km, 0, 'f', 0));
  EXPECT_TRUE(window.TaskRoute->toolTip().startsWith("Route: 3 turnpoints, goal cylinder"))
      << window.TaskRoute->toolTip().toStdString();

  desk.Download(46.31);
  EXPECT_TRUE(window.TransferBanner->Route().startsWith(QString::fromUtf8("Goal 03:2")))
      << window.TransferBanner->Route().toStdString();
  ExpectGoalDrawn(*window.FlightView);

  desk.Download(46.15);
  EXPECT_TRUE(window.TransferBanner->Route().startsWith("Turnpoint 3 missed: closest "))
      << window.TransferBanner->Route().toStdString();
}

TEST(WindowRoute, UnreadableRouteIsNamedAndNotUsed) {
  Desk desk;
  QtMainWindow& window = desk.Window();
  fs::create_directory(desk.dir / "routes");
  TempDir::Write(desk.dir / "routes" / "03.xctsk", "{\"turnpoints\": [\n{\"radius\": 0}]}");
  window.WindowTask->setEditText("03");
  EXPECT_EQ(window.TaskRoute->text(), "route unreadable");
  EXPECT_TRUE(window.TaskRoute->toolTip().startsWith("Route not used: turnpoints[0].waypoint"))
      << window.TaskRoute->toolTip().toStdString();
  desk.Download(46.31);
  EXPECT_TRUE(window.TransferBanner->Route().isEmpty());
  EXPECT_FALSE(window.FlightView->Model().route);

  // A broken competition file: named with its line, nothing written.
  TempDir::Write(desk.dir / "broken.xml", "<Fs>\n<FsCompetition>\n</Fs>\n");
  desk.tarvelo->Routes().Import(QString::fromStdString((desk.dir / "broken.xml").string()));
  EXPECT_TRUE(desk.toldFailure);
  EXPECT_TRUE(desk.told.startsWith("broken.xml: line 3: not XML")) << desk.told.toStdString();
}

TEST(WindowRoute, FileOpenedIsDrawnWithTheRouteOfItsDate) {
  Desk desk;
  QtMainWindow& window = desk.Window();
  window.WindowTask->setEditText("03");
  desk.tarvelo->Routes().Import(QString::fromStdString((desk.dir / "comp.xml").string()));
  ASSERT_FALSE(desk.toldFailure) << desk.told.toStdString();
  TempDir::Write(desk.dir / "007T03V1_A_B.igc", NorthIgc("010115", 46.31));
  TempDir::Write(desk.dir / "007T03V2_A_B.igc", NorthIgc("020115", 46.31));
  const auto path = [&](const char* name) {
    return QString::fromStdString((desk.dir / name).string());
  };
  const int32_t day = static_cast<int32_t>(DaysFromCivil(2015, 1, 1) * 86400);

  // From the register: checked against the task's route, drawn with its cylinders and tags.
  emit window.RegisterPane->ShowFileRequested(path("007T03V1_A_B.igc"), day + 3600, day + 9 * 3600,
                                              true);
  QApplication::processEvents();
  ASSERT_FALSE(window.FlightView->ShowingLive());
  ExpectGoalDrawn(*window.FlightView);
  QtFlightView& view = *window.FlightView;

  // A flight of another day is not the task's: no route on it.
  window.ShowFlightFile(path("007T03V2_A_B.igc"), std::nullopt);
  EXPECT_FALSE(window.FlightView->Model().route);
  window.FlightView->resize(900, 260);
  QApplication::processEvents();
  EXPECT_EQ(CountColour(view, *view.TrackMap, FlightColours::kCylinderTagged), 0);

  // Another task chosen, without a route: none either.
  window.WindowTask->setEditText("04");
  window.ShowFlightFile(path("007T03V1_A_B.igc"), std::nullopt);
  EXPECT_FALSE(window.FlightView->Model().route);
}

TEST(WindowRoute, AFileImportedIsCheckedAgainstTheRoute) {
  Desk desk;
  QtMainWindow& window = desk.Window();
  window.WindowTask->setEditText("03");
  desk.tarvelo->Routes().Import(QString::fromStdString((desk.dir / "comp.xml").string()));
  ASSERT_FALSE(desk.toldFailure) << desk.told.toStdString();
  fs::create_directory(desk.dir / "phone");
  TempDir::Write(desk.dir / "phone" / "north.igc", NorthIgc("010115", 46.15));
  QtImporter& importer = desk.tarvelo->Importer();
  importer.chooseCompetitor = [](const QString&, const QStringList&) { return 0; };
  window.askCompetitor = [](const TCompetitorEntry& proposal) {
    TCompetitorEntry given = proposal;
    given.id = "007";
    return std::optional<TCompetitorEntry>(given);
  };
  importer.Import({QString::fromStdString((desk.dir / "phone" / "north.igc").string())}, ogMENU);
  QElapsedTimer clock;
  clock.start();
  while ((importer.ImportPane->rowCount() == 0 || !importer.Idle()) && clock.elapsed() < 20000)
    QTest::qWait(10);
  const QString log = window.LogLines().join("\n");
  ASSERT_EQ(importer.ImportPane->rowCount(), 1) << log.toStdString();
  EXPECT_TRUE(log.contains("  Route of task 03: Turnpoint 3 missed: closest "))
      << log.toStdString();
  const QString result = importer.ImportPane->item(0, QtImportPane::icRESULT)->text();
  EXPECT_TRUE(result.contains("; Turnpoint 3 missed: closest ")) << result.toStdString();
}

// The register in the window: the goal, ESS and distance columns only for a task with a route,
// and for a flight downloaded and not yet saved too.
TEST(WindowRoute, TheRegisterShowsTheRouteOfADownloadNotYetSaved) {
  Desk desk;
  QtMainWindow& window = desk.Window();
  TempDir::Write(desk.dir / "0042-20150101-040000.igc", NorthIgc("010115", 46.31));
  QtRegisterPane& pane = *window.RegisterPane;
  window.WindowTask->setEditText("03");
  pane.SetTask("03");
  ASSERT_TRUE(pane.WaitForRegister());
  EXPECT_EQ(pane.Counts->text().toStdString(), "Task 03: 0 saved, 1 downloaded, 0 missing");
  for (int c : {QtRegisterModel::rcGOAL, QtRegisterModel::rcESS, QtRegisterModel::rcDISTANCE})
    EXPECT_TRUE(pane.Table->isColumnHidden(c));

  desk.tarvelo->Routes().Import(QString::fromStdString((desk.dir / "comp.xml").string()));
  ASSERT_FALSE(desk.toldFailure) << desk.told.toStdString();
  pane.Refresh();
  ASSERT_TRUE(pane.WaitForRegister());
  const QtRegisterModel& model = pane.Model();
  ASSERT_EQ(model.rowCount(), 1);
  const auto cell = [&](int column) {
    return model.data(model.index(0, column), Qt::DisplayRole).toString().toStdString();
  };
  EXPECT_EQ(cell(QtRegisterModel::rcSTATE), "downloaded");
  EXPECT_EQ(cell(QtRegisterModel::rcGOAL), "goal");
  EXPECT_EQ(cell(QtRegisterModel::rcESS).rfind("03:2", 0), 0u) << cell(QtRegisterModel::rcESS);
  EXPECT_NE(cell(QtRegisterModel::rcDISTANCE).find(" km"), std::string::npos);
  for (int c : {QtRegisterModel::rcGOAL, QtRegisterModel::rcESS, QtRegisterModel::rcDISTANCE})
    EXPECT_FALSE(pane.Table->isColumnHidden(c));
  EXPECT_TRUE(
      model.data(model.index(0, 0), Qt::ToolTipRole).toString().contains("route: Goal 03:2"));
}
