// The register pane in the real window (offscreen): it follows the task chosen on the Task
// window page, sees a download by the simulated logger and a file saved by another desk while
// it is open, colours, sorts, filters and exports, asks the flight view for a saved file, and
// the dock's state outlives the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desk/Journal.h"
#include "desk/Reports.h"
#include "dialogs/DialogMessages.h"
#include "logdata/Logdata.h"
#include "support/QtFakes.h"
#include "support/TempDir.h"
#include "views/JournalModel.h"
#include "views/RegisterModel.h"
#include "views/RegisterPane.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

#if defined(TARVELO_SIM_PATH)
#include "support/SimProcess.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int32_t kJuly15 = 1089849600;  // 2004-07-15 00:00:00 UTC

using NoMessages = TRecordedMessages;

constexpr auto S = Latin1Bytes;

// Another desk's save into the same folder: `points` fixes from 10:00, a hole when `hole`.
std::string SaveElsewhere(const fs::path& folder, const std::string& id, const std::string& names,
                          int points, bool hole = false) {
  ScopedCurrentDir in(folder);
  TMlrLogData log;
  log.serialNumber = "0000";
  for (int i = 0; i < points; ++i) {
    MlrTrackPoint p;
    p.time = kJuly15 + 36000 + i + (hole && i >= points / 2 ? 300 : 0);
    p.latitude = 45.0;
    p.longitude = 6.0;
    p.altitude = 900;
    log.AddTrackPoint(p);
  }
  log.FinishTrack();
  log.competitorId = id;
  log.pilotNames = names;
  log.taskNumber = "01";
  EXPECT_TRUE(log.SaveIgc(log.track.front().time, log.track.back().time));
  return log.fileName;
}

struct Desk {
  TempDir dir;
  fs::path work = dir / "work";
  NoMessages messages;
  std::unique_ptr<ScopedCurrentDir> in;
  std::unique_ptr<TTarvelo> tarvelo;

  // `evening`: the folder of a whole evening around the lists (scripts/evening).
  explicit Desk(const std::string& loggers, const QString& port = "/dev/null",
                bool evening = false) {
    fs::create_directory(work);
    TempDir::Write(work / "tasks.tsv",
                   "01\t2004/07/15\t09:00:00\t17:30:00\r\n02\t2004/07/16\t09:00:00\t17:30:00\r\n");
    TempDir::Write(work / "loggers.tsv", loggers);
    if (evening) {
      const std::string script =
          std::string("'" TARVELO_SOURCE_DIR "/scripts/evening' '") + work.string() + "'";
      EXPECT_EQ(std::system(script.c_str()), 0);
    }
    in = std::make_unique<ScopedCurrentDir>(work);
    Start(port);
  }
  void Start(const QString& port = "/dev/null") {
    TStartOptions options;
    options.hasArguments = true;
    options.port = port;
    tarvelo =
        std::make_unique<TTarvelo>(options, nullptr, QtMainWindow::FolderChooser{}, &messages);
  }
  QtMainWindow& Window() { return tarvelo->MainWindow(); }
  QtRegisterPane& Pane() { return *Window().RegisterPane; }
  // The task chosen, and (unless `wait` is false) its register shown once the folder is read.
  void ChooseTask(const QString& task, bool wait = true) {
    QComboBox& combo = *Window().WindowTask;
    const int index = combo.findText(task);
    ASSERT_GE(index, 0);
    combo.setCurrentIndex(index);
    emit combo.activated(index);
    if (wait) {
      ASSERT_TRUE(Pane().WaitForRegister());
    }
  }
};

const char kLoggers[] = "123456\t042\tAnna Example\r\n0043\t043\tBo Test\r\n0044\t044\tCy Test\r\n";

}  // namespace

TEST(RegisterPane, FollowsTheTaskAndSeesAFileSavedWhileItIsOpen) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Desk desk(kLoggers);
  QtMainWindow& window = desk.Window();
  window.show();
  ASSERT_NE(window.RegisterDock, nullptr);
  EXPECT_TRUE(window.RegisterDock->isVisible());
  EXPECT_EQ(S(desk.Pane().Counts->text()), "No task chosen");

  // The window goes on at once; the register follows when the folder has been read.
  desk.ChooseTask("01", false);
  EXPECT_EQ(S(desk.Pane().Counts->text()), "Task 01: reading the folder...");
  EXPECT_EQ(desk.Pane().Table->model()->rowCount(), 0);
  ASSERT_TRUE(desk.Pane().WaitForRegister());
  EXPECT_EQ(S(desk.Pane().Counts->text()), "Task 01: 0 saved, 0 downloaded, 3 missing");
  EXPECT_EQ(desk.Pane().Table->model()->rowCount(), 3);

  // Another desk saves 043 with a hole, then 044 cleanly; no rescan asked for.
  SaveElsewhere(desk.work, "043", "Bo Test", 3600, true);
  SaveElsewhere(desk.work, "044", "Cy Test", 3600);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Pane().Counts->text().startsWith("Task 01: 2 saved"); }, 10000))
      << S(desk.Pane().Counts->text());
  QtRegisterModel& model = desk.Pane().Model();
  ASSERT_EQ(model.rowCount(), 3);
  const TRegisterEntry* bo = model.Entry(1);
  ASSERT_NE(bo, nullptr);
  EXPECT_EQ(S(model.data(model.index(1, QtRegisterModel::rcSTATE), Qt::DisplayRole).toString()),
            "saved, with warnings");
  EXPECT_EQ(S(model.data(model.index(1, QtRegisterModel::rcWARNINGS), Qt::DisplayRole).toString()),
            "no fix for 0:05:01, from 10:29:59 to 10:35:00");
  EXPECT_EQ(S(model.data(model.index(2, QtRegisterModel::rcSTATE), Qt::DisplayRole).toString()),
            "saved");
  // Each state its own colour.
  const auto colour = [&](int row) {
    return model.data(model.index(row, 0), Qt::BackgroundRole).value<QColor>();
  };
  EXPECT_NE(colour(0), colour(1));
  EXPECT_NE(colour(1), colour(2));
  EXPECT_NE(colour(0), colour(2));

  // The other task has its own register.
  desk.ChooseTask("02");
  EXPECT_EQ(S(desk.Pane().Counts->text()), "Task 02: 0 saved, 0 downloaded, 3 missing");
}

TEST(RegisterPane, SortsFiltersExportsAndShowsASavedFile) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Desk desk(kLoggers);
  SaveElsewhere(desk.work, "044", "Cy Test", 3600);
  SaveElsewhere(desk.work, "043", "Bo Test", 30);
  desk.Window().show();
  desk.ChooseTask("01");
  QtRegisterPane& pane = desk.Pane();
  QTableView& table = *pane.Table;
  const auto idAt = [&](int row) {
    return S(table.model()->index(row, QtRegisterModel::rcID).data().toString());
  };
  // Sorted by id, then by state: missing, then saved with warnings, then saved.
  EXPECT_EQ(idAt(0), "042");
  table.sortByColumn(QtRegisterModel::rcSTATE, Qt::AscendingOrder);
  EXPECT_EQ(idAt(0), "042");
  EXPECT_EQ(idAt(1), "043");
  EXPECT_EQ(idAt(2), "044");
  table.sortByColumn(QtRegisterModel::rcSTATE, Qt::DescendingOrder);
  EXPECT_EQ(idAt(0), "044") << S(
      pane.Proxy->index(0, 0).data(QtRegisterModel::kSortRole).toString());

  QTest::mouseClick(pane.MissingOnly, Qt::LeftButton);
  ASSERT_EQ(table.model()->rowCount(), 1);
  EXPECT_EQ(idAt(0), "042");
  QTest::mouseClick(pane.MissingOnly, Qt::LeftButton);
  EXPECT_EQ(table.model()->rowCount(), 3);

  // CSV: the file chosen gets the register, as the command line writes it.
  const fs::path csv = desk.dir / "register.csv";
  QString proposed;
  pane.chooseCsvFile = [&](const QString& offered) {
    proposed = offered;
    return QString::fromStdString(csv.string());
  };
  QTest::mouseClick(pane.ExportButton, Qt::LeftButton);
  EXPECT_TRUE(proposed.endsWith("register-task-01.csv")) << S(proposed);
  EXPECT_EQ(TempDir::Read(csv), RegisterCsvHeader() + RegisterCsvRows(pane.Model().Register()));
  EXPECT_NE(TempDir::Read(csv).find("01,044,Cy Test,0044,saved,044T01V1_Cy_Test.igc"),
            std::string::npos);
  // A folder that is not there: the pane says so.
  pane.chooseCsvFile = [](const QString&) { return QString("/nonexistent/register.csv"); };
  QTest::mouseClick(pane.ExportButton, Qt::LeftButton);
  EXPECT_EQ(S(pane.Counts->text()), "/nonexistent/register.csv couldn't be written");

  // A double-click on a saved row asks for its newest file with the task window; a missing
  // row asks nothing.
  std::vector<QString> shown;
  int32_t from = 0, to = 0;
  QObject::connect(&pane, &QtRegisterPane::ShowFileRequested,
                   [&](const QString& path, int32_t f, int32_t t, bool readable) {
                     shown.push_back(path);
                     from = f;
                     to = t;
                     EXPECT_TRUE(readable);
                   });
  table.sortByColumn(QtRegisterModel::rcID, Qt::AscendingOrder);
  const auto doubleClick = [&](int row) {
    const QPoint centre = table.visualRect(table.model()->index(row, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, centre);
  };
  doubleClick(0);
  EXPECT_TRUE(shown.empty());
  doubleClick(2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(fs::path(shown[0].toStdString()), fs::absolute(desk.work / "044T01V1_Cy_Test.igc"));
  EXPECT_EQ(from, kJuly15 + 9 * 3600);
  EXPECT_EQ(to, kJuly15 + 17 * 3600 + 1800);
}

// A logger's download written into the folder: `points` fixes from 10:00, at `transfer`.
void DownloadElsewhere(const fs::path& folder, const std::string& serial, int points,
                       int32_t transfer) {
  ScopedCurrentDir in(folder);
  TMlrLogData log;
  log.serialNumber = serial;
  log.now = [transfer] { return transfer; };
  for (int i = 0; i < points; ++i) {
    MlrTrackPoint p;
    p.time = kJuly15 + 36000 + i;
    p.latitude = 45.0;
    p.longitude = 6.0;
    p.altitude = 900;
    log.AddTrackPoint(p);
  }
  log.FinishTrack();
  ASSERT_TRUE(log.WriteDownloadIgc());
}

// Anna carries two loggers: one row with both flights and their cover, counted once; the
// round's reason for not saving the second stands beside her saved flight and in the CSV.
TEST(RegisterPane, ACompetitorWithTwoLoggersIsOneRowWithEachFlightsCover) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Desk desk(std::string(kLoggers) + "777777\t042\tAnna Example\r\n");
  DownloadElsewhere(desk.work, "123456", 3060, kJuly15 + 18 * 3600);        // 10:00 to 10:50:59
  DownloadElsewhere(desk.work, "777777", 30600, kJuly15 + 18 * 3600 + 60);  // to 18:29:59
  SaveElsewhere(desk.work, "042", "Anna Example", 3060);
  desk.Window().show();
  desk.ChooseTask("01");
  QtRegisterPane& pane = desk.Pane();
  EXPECT_EQ(S(pane.Counts->text()), "Task 01: 1 saved, 0 downloaded, 2 missing");
  QtRegisterModel& model = pane.Model();
  ASSERT_EQ(model.rowCount(), 3);
  const auto cell = [&](int column) {
    return S(model.data(model.index(0, column), Qt::DisplayRole).toString());
  };
  EXPECT_EQ(cell(QtRegisterModel::rcSERIAL), "123456 777777");
  // The window runs 09:00:00 to 17:30:00: 30,600 s, of which 3,059 s and 27,000 s are covered.
  EXPECT_EQ(cell(QtRegisterModel::rcFLIGHTS), "123456 9 %, 777777 88 %");
  EXPECT_EQ(cell(QtRegisterModel::rcAUTOMATIC), "777777-20040715-180100.igc");
  const QString tip = model.data(model.index(0, 0), Qt::ToolTipRole).toString();
  EXPECT_TRUE(
      tip.contains("777777: 10:00:00 to 18:29:59, 88 % of the window "
                   "(777777-20040715-180100.igc)"))
      << S(tip);

  const std::string why =
      "not saved automatically: 042 is already saved for task 01 (042T01V1_Anna_Example.igc): "
      "press Save to keep this flight instead, it covers 99 % of the window";
  pane.SetAutoSaveNote("777777", why);
  ASSERT_TRUE(pane.WaitForRegister());
  EXPECT_EQ(cell(QtRegisterModel::rcWARNINGS), why);
  const fs::path csv = desk.dir / "register.csv";
  ASSERT_TRUE(pane.ExportCsv(QString::fromStdString(csv.string())));
  EXPECT_NE(TempDir::Read(csv).find(",\"" + why + "\","), std::string::npos) << TempDir::Read(csv);

  // A version saved after the note: the note is done with.
  SaveElsewhere(desk.work, "042", "Anna Example", 30600);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return cell(QtRegisterModel::rcSAVED).find("2 versions") != std::string::npos; },
      10000));
  EXPECT_EQ(cell(QtRegisterModel::rcWARNINGS), "");
}

TEST(RegisterPane, ClosedDockStaysClosedAtTheNextStart) {
  QSettings("Tarvelo", "Tarvelo").clear();
  Desk desk(kLoggers);
  desk.Window().show();
  ASSERT_TRUE(desk.Window().RegisterDock->isVisible());
  desk.Window().RegisterDock->close();
  desk.Window().close();
  desk.tarvelo.reset();
  desk.Start();
  desk.Window().show();
  EXPECT_FALSE(desk.Window().RegisterDock->isVisible());
  // The View menu brings it back.
  desk.Window().RegisterDock->toggleViewAction()->trigger();
  EXPECT_TRUE(desk.Window().RegisterDock->isVisible());
  QSettings("Tarvelo", "Tarvelo").clear();
}

#if defined(TARVELO_SIM_PATH)
namespace {

// The simulated logger's flight: 120 fixes a second apart from 10:00:00 on 2004/07/15; with
// a hole, the last 60 come two minutes late.
std::string SimFlight(bool hole) {
  std::string igc = "AXXXSIM\r\nHFDTE150704\r\n";
  for (int i = 0; i < 120; ++i) {
    const int t = i + (hole && i >= 60 ? 120 : 0);
    char line[64];
    std::snprintf(line, sizeof line, "B10%02d%02d4500000N00701875EA0050000500\r\n", t / 60, t % 60);
    igc += line;
  }
  return igc;
}

}  // namespace

TEST(RegisterPane, ADownloadFromTheSimulatedLoggerMakesItsCompetitorDownloaded) {
  QSettings("Tarvelo", "Tarvelo").clear();
  TempDir flights;
  TempDir::Write(flights / "flight.igc", SimFlight(false));
  TSimProcess sim({"--igc", (flights / "flight.igc").string(), "--serial", "123456"});
  ASSERT_FALSE(sim.path().empty());
  Desk desk(kLoggers, QString::fromStdString(sim.path()));
  desk.Window().show();
  desk.ChooseTask("01");
  EXPECT_EQ(S(desk.Pane().Counts->text()), "Task 01: 0 saved, 0 downloaded, 3 missing");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Window().InfoPanel->text().startsWith(" Download complete"); }, 60000))
      << S(desk.Window().InfoPanel->text());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Pane().Counts->text().startsWith("Task 01: 0 saved, 1 downloaded"); },
      10000))
      << S(desk.Pane().Counts->text());
  const TRegisterEntry* anna = desk.Pane().Model().Entry(0);
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(anna->state, csDOWNLOADED);
  ASSERT_EQ(anna->automatic.size(), 1u);
  EXPECT_EQ(anna->automatic[0].substr(0, 7), "123456-");
  // The download is the journal's newest line.
  QtJournalModel& journal = desk.Pane().JournalModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return journal.rowCount() == 1; }, 10000));
  EXPECT_EQ(S(journal.data(journal.index(0, QtJournalModel::jcVERDICT)).toString()), "complete");
  EXPECT_EQ(S(journal.data(journal.index(0, QtJournalModel::jcFILES)).toString()),
            anna->automatic[0]);
}

// With TARVELO_GUIDE_SHOTS set to a folder, the round is pictured there on an evening of 100
// competitors, for the guide (under a real display, in the program's own font size).
const char* GuideShots() {
  const char* dir = std::getenv("TARVELO_GUIDE_SHOTS");
  return dir && *dir ? dir : nullptr;
}

TEST(RegisterPane, TheAutomaticRoundSavesAWholeCleanDownloadWithNoClick) {
  QSettings("Tarvelo", "Tarvelo").clear();
  if (GuideShots()) {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
  }
  TempDir flights;
  TempDir::Write(flights / "flight.igc", SimFlight(false));
  TSimProcess sim({"--igc", (flights / "flight.igc").string(), "--serial", "123456"});
  ASSERT_FALSE(sim.path().empty());
  Desk desk(kLoggers, QString::fromStdString(sim.path()), GuideShots() != nullptr);
  bool asked = false;
  desk.Window().confirmWarnings = [&](const std::vector<std::string>&) { return asked = true; };
  desk.Window().show();
  desk.ChooseTask("01");
  QTest::mouseClick(desk.Pane().AutoSaveBox, Qt::LeftButton);
  ASSERT_TRUE(desk.Window().Logic().AutoSaveOn());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Window().LogLines().filter("saved automatically as").size() == 1; }, 60000))
      << S(desk.Window().InfoPanel->text());
  if (GuideShots()) {
    // The register at its widest; the flight view (a still logger) left out.
    desk.Window().FlightDock->hide();
    desk.Window().ShowRegisterBeside(QSize(1600, 760));
    desk.Pane().Refresh();
    desk.Pane().WaitForRegister();
    // Anna's row, just saved, in sight.
    QTableView& table = *desk.Pane().Table;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
      const QModelIndex id = table.model()->index(row, QtRegisterModel::rcID);
      if (id.data().toString() != "042") continue;
      table.selectRow(row);
      table.scrollTo(id, QAbstractItemView::PositionAtCenter);
    }
    QApplication::processEvents();
    desk.Window().grab().save(QString::fromLocal8Bit(GuideShots()) + "/automatic-round.png");
    return;
  }
  EXPECT_TRUE(desk.Window().LogLines().contains(
      "Logger 123456 saved automatically as 042T01V1_Anna_Example.igc"));
  EXPECT_EQ(S(desk.Window().InfoPanel->text()), " 042T01V1_Anna_Example.igc saved");
  // The verdict across the desk: saved, unplug.
  EXPECT_EQ(S(desk.Window().TransferBanner->Detail()),
            "Saved as 042T01V1_Anna_Example.igc: unplug the logger");
  EXPECT_TRUE(fs::exists(desk.work / "042T01V1_Anna_Example.igc"));
  EXPECT_FALSE(asked);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Pane().Counts->text().startsWith("Task 01: 1 saved"); }, 10000));
  EXPECT_EQ(S(desk.Pane().Counts->text()), "Task 01: 1 saved, 0 downloaded, 2 missing");
  // The logger stays plugged in: it is identified again, not saved again.
  const auto requests = [&] { return desk.Window().LogLines().count("Requesting ID"); };
  const auto before = requests();
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests() >= before + 2; }, 30000));
  EXPECT_FALSE(fs::exists(desk.work / "042T01V2_Anna_Example.igc"));
}

TEST(RegisterPane, WarningsStopTheRoundAndAreAskedAboutBeforeASave) {
  QSettings("Tarvelo", "Tarvelo").clear();
  TempDir flights;
  TempDir::Write(flights / "flight.igc", SimFlight(true));
  TSimProcess sim({"--igc", (flights / "flight.igc").string(), "--serial", "123456"});
  ASSERT_FALSE(sim.path().empty());
  Desk desk(kLoggers, QString::fromStdString(sim.path()));
  std::vector<std::string> shown;
  bool answer = false;
  desk.Window().confirmWarnings = [&](const std::vector<std::string>& warnings) {
    shown = warnings;
    return answer;
  };
  QtMainWindow& window = desk.Window();
  window.show();
  desk.ChooseTask("01");
  QTest::mouseClick(desk.Pane().AutoSaveBox, Qt::LeftButton);
  const std::string why = "not saved automatically: no fix for 0:02:01, from 10:00:59 to 10:03:00";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.LogLines().contains(QString::fromStdString("Logger 123456 " + why)); },
      60000))
      << S(window.LogLines().join('\n').right(2000));
  // The status line says why the flight waits for the official, as the banner does, in its
  // amber: never the green of a flight that was saved.
  EXPECT_EQ(S(window.InfoPanel->text()), " Download complete, " + why);
  EXPECT_EQ(window.TransferBanner->Look(), blNOTSAVED);
  EXPECT_EQ(window.InfoPanel->Look(), blNOTSAVED);
  EXPECT_EQ(window.TransferBanner->Detail(), window.InfoPanel->text().trimmed());
  EXPECT_TRUE(shown.empty());  // the round asks nothing
  // The register says why, beside the competitor.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Pane().Counts->text().startsWith("Task 01: 0 saved, 1 downloaded"); },
      10000));
  QtRegisterModel& model = desk.Pane().Model();
  EXPECT_EQ(S(model.data(model.index(0, QtRegisterModel::rcWARNINGS), Qt::DisplayRole).toString()),
            why);

  // The official's own Save shows the warnings and asks: Cancel saves nothing, Save saves.
  window.SelectionControl->setCurrentWidget(window.TabTask);
  ASSERT_TRUE(window.TimeSave->isEnabled());
  QTest::mouseClick(window.TimeSave, Qt::LeftButton);
  EXPECT_EQ(shown, std::vector<std::string>{"no fix for 0:02:01, from 10:00:59 to 10:03:00"});
  EXPECT_EQ(S(window.InfoPanel->text()), " Nothing saved: the flight's warnings were not accepted");
  EXPECT_FALSE(fs::exists(desk.work / "042T01V1_Anna_Example.igc"));
  answer = true;
  QTest::mouseClick(window.TimeSave, Qt::LeftButton);
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T01V1_Anna_Example.igc saved");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return desk.Pane().Counts->text().startsWith("Task 01: 1 saved"); }, 10000));
  EXPECT_EQ(S(model.data(model.index(0, QtRegisterModel::rcSTATE), Qt::DisplayRole).toString()),
            "saved, with warnings");
}
#endif

// The journal tab: the evening's downloads and saves, the newest first, a damaged line shown
// as such, lines appended by other desks arriving at the top without the rest being read
// again, a journal replaced by a shorter one read anew, and this desk's failure to write it.
TEST(RegisterPane, TheJournalTabShowsTheEveningNewestFirst) {
  QSettings("Tarvelo", "Tarvelo").clear();
  TJournalEntry first;
  first.time = "2004-07-15T18:00:00Z";
  first.what = "download";
  first.port = "/dev/ttyUSB0";
  first.serial = "123456";
  first.id = "042";
  first.names = "Anna Example";
  first.points = 3600;
  first.verdict = "complete";
  first.files = {"123456-20040715-180000.igc"};
  TJournalEntry second = first;
  second.time = "2004-07-15T18:00:04Z";
  second.what = "save";
  second.task = "01";
  second.verdict = "saved";
  second.files = {"042T01V1_Anna_Example.igc"};
  Desk desk(kLoggers);
  TempDir::Write(
      desk.work / kJournalFileName,
      JournalHeader() + JournalLine(first) + JournalLine(second) + "a line of another program\n");
  desk.Window().show();
  QtRegisterPane& pane = desk.Pane();
  pane.Refresh();
  ASSERT_EQ(pane.Tabs->count(), 2);
  EXPECT_EQ(S(pane.Tabs->tabText(0)), "Register");
  EXPECT_EQ(S(pane.Tabs->tabText(1)), "Journal");
  QtJournalModel& model = pane.JournalModel();
  const auto cell = [&](int row, int column) {
    return S(model.data(model.index(row, column), Qt::DisplayRole).toString());
  };
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(cell(0, QtJournalModel::jcTIME), "line 4");
  EXPECT_EQ(cell(0, QtJournalModel::jcVERDICT), "not an entry");
  EXPECT_EQ(cell(0, QtJournalModel::jcREASON), "1 field, 11 expected: a line of another program");
  EXPECT_EQ(cell(1, QtJournalModel::jcTIME), "2004-07-15 18:00:04");
  EXPECT_EQ(cell(1, QtJournalModel::jcWHAT), "save");
  EXPECT_EQ(cell(1, QtJournalModel::jcTASK), "01");
  EXPECT_EQ(cell(1, QtJournalModel::jcFILES), "042T01V1_Anna_Example.igc");
  EXPECT_EQ(cell(2, QtJournalModel::jcNAMES), "Anna Example");
  EXPECT_EQ(cell(2, QtJournalModel::jcPOINTS), "3600");
  EXPECT_EQ(cell(2, QtJournalModel::jcVERDICT), "complete");
  EXPECT_EQ(S(pane.JournalStatus->text()), "3 entries in journal.tsv, the newest first");
  // Failures in another colour than success.
  TJournalEntry failed = first;
  failed.time = "2004-07-15T18:10:00Z";
  failed.serial = "0043";
  failed.verdict = "failed";
  failed.points = 0;
  failed.files.clear();
  failed.reason = "Download stopped: no data from the logger for 5 seconds";

  // Another desk appends: the line arrives at the top by itself, the rows below stay.
  std::string error;
  ASSERT_TRUE(AppendJournal(desk.work / kJournalFileName, failed, error)) << error;
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 4; }, 10000));
  EXPECT_EQ(cell(0, QtJournalModel::jcSERIAL), "0043");
  EXPECT_EQ(cell(0, QtJournalModel::jcREASON), failed.reason);
  EXPECT_EQ(cell(3, QtJournalModel::jcVERDICT), "complete");
  const auto background = [&](int row) {
    return model.data(model.index(row, QtJournalModel::jcVERDICT), Qt::BackgroundRole)
        .value<QColor>();
  };
  EXPECT_NE(background(0), background(3));
  EXPECT_NE(background(0), background(2));

  // An evening of thousands of lines.
  std::string many;
  for (int i = 0; i < 3000; ++i) {
    TJournalEntry e = first;
    e.points = i;
    many += JournalLine(e);
  }
  TempDir::Write(desk.work / kJournalFileName, TempDir::Read(desk.work / kJournalFileName) + many);
  pane.Refresh();
  ASSERT_EQ(model.rowCount(), 3004);
  EXPECT_EQ(cell(0, QtJournalModel::jcPOINTS), "2999");
  EXPECT_EQ(cell(3000, QtJournalModel::jcSERIAL), "0043");

  // This desk could not write it: said on the tab, until lines arrive again.
  desk.Window().ShowJournalProblem(
      "The journal was not written: can't open journal.tsv: "
      "Read-only file system");
  EXPECT_TRUE(pane.JournalStatus->text().startsWith(
      "The journal was not written: can't open journal.tsv: Read-only file system\n"))
      << S(pane.JournalStatus->text());
  EXPECT_FALSE(pane.Tabs->tabIcon(1).isNull());
  ASSERT_TRUE(AppendJournal(desk.work / kJournalFileName, first, error)) << error;
  pane.Refresh();
  EXPECT_EQ(S(pane.JournalStatus->text()), "3005 entries in journal.tsv, the newest first");
  EXPECT_TRUE(pane.Tabs->tabIcon(1).isNull());

  // Another evening's journal in its place: read anew.
  TempDir::Write(desk.work / kJournalFileName, JournalHeader() + JournalLine(failed));
  pane.Refresh();
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(cell(0, QtJournalModel::jcSERIAL), "0043");
  // And none at all.
  fs::remove(desk.work / kJournalFileName);
  pane.Refresh();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(S(pane.JournalStatus->text()),
            "No journal yet: nothing downloaded or saved in this folder");
}

// A folder whose journal or list is a name that is no file: the window opens at once and says
// which file and why; it neither waits for a pipe's writer nor reads a device without end.
TEST(RegisterPane, AFolderWithNamesThatAreNoFileOpensWithItsMessages) {
  const struct {
    const char* legend;
    const char* name;
    void (*make)(const fs::path&);
    const char* journalStatus;  // begins the journal tab's status line; "" when not about it
    const char* error;          // shown at start; "" for none
  } cases[] = {
      {"journal a pipe", kJournalFileName,
       [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "can't read ", ""},
      {"journal at /dev/zero", kJournalFileName,
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, "can't read ", ""},
      {"loggers a loop of links", "loggers.tsv",
       [](const fs::path& file) {
         fs::create_symlink("loggers.loop", file);
         fs::create_symlink("loggers.tsv", file.parent_path() / "loggers.loop");
       },
       "", "Can't read Loggers file"},
  };
  const std::map<std::string, std::string> why = {
      {"journal a pipe", "it is a pipe, not a file"},
      {"journal at /dev/zero", "it is a device, not a file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    QSettings("Tarvelo", "Tarvelo").clear();
    Desk desk(kLoggers);
    desk.tarvelo.reset();
    fs::remove(desk.work / c.name);
    c.make(desk.work / c.name);
    desk.messages.errors.clear();
    desk.Start();
    desk.Window().show();
    desk.Pane().Refresh();
    EXPECT_TRUE(desk.Window().isVisible());
    const std::string status = S(desk.Pane().JournalStatus->text());
    if (*c.journalStatus) {
      EXPECT_EQ(status.rfind(c.journalStatus, 0), 0u) << status;
      EXPECT_NE(status.find(why.at(c.legend)), std::string::npos) << status;
    }
    if (*c.error) {
      ASSERT_FALSE(desk.messages.errors.empty());
      EXPECT_NE(desk.messages.errors.front().find(c.error), std::string::npos)
          << desk.messages.errors.front();
    }
  }
}
