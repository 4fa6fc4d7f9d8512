// The window watching several ports, against several logger simulators on pseudo-terminals:
// the real window (offscreen), the real serial ports, the real files. Each port downloads on
// its own and writes what one port alone writes; a fault on one leaves the others whole; a tile
// shows its port's logger in the controls, and Save acts on that one; the view does not move
// away from a choice when another port ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/Register.h"
#include "dialogs/DialogMessages.h"
#include "support/SimQProcess.h"
#include "support/TempDir.h"
#include "views/QtPortTiles.h"
#include "views/RegisterPane.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace {

constexpr int kPoints = 600;
constexpr int64_t kFrozenNow = 1714557600 + 7200;  // the clock of the files' names and L records

struct Quiet : IDialogMessages {
  void Error(const std::string&) override {}
  bool Confirm(const std::string&) override { return true; }
  void Inform(const std::string& text) override { told.push_back(text); }
  std::vector<std::string> told;
};

// One made-up flight per logger, its own seed and serial number.
QStringList LoggerArgs(int k, const QStringList& faults = {}) {
  return QStringList{"--generate", QString::number(kPoints),        "--seed",   QString::number(k),
                     "--serial",   QStringLiteral("PD00%1").arg(k), "--no-pace"} +
         faults;
}

const char kLoggers[] =
    "PD001\t041\tBea First\r\nPD002\t042\tAnn Pilot\r\nPD003\t043\tCy Third\r\n";

bool RunUntil(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 120000);
}

// The program on the terminals of `sims`, in `dir`, its files' clock frozen.
std::unique_ptr<TTarvelo> StartOn(const std::vector<std::unique_ptr<Simulator>>& sims,
                                  IDialogMessages& messages) {
  TStartOptions options;
  options.hasArguments = true;
  options.port = sims.front()->Tty();
  for (size_t i = 1; i < sims.size(); ++i) options.morePorts << sims[i]->Tty();
  auto app = std::make_unique<TTarvelo>(options, nullptr, QtMainWindow::FolderChooser{}, &messages);
  TPortDesk& desk = app->MainWindow().Desk();
  for (size_t i = 0; i < desk.Count(); ++i) desk.Logic(i).SetNow([] { return kFrozenNow; });
  return app;
}

bool Whole(TMainForm& logic) {
  return logic.State() == stDONE && logic.Flight().track.size() == static_cast<size_t>(kPoints);
}

class PortDeskWindow : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  Quiet messages;
  std::vector<std::unique_ptr<Simulator>> sims;
  std::unique_ptr<TTarvelo> app;

  void SetUp() override {
    if (!kSimPath) GTEST_SKIP() << "no logger simulator on this system";
    TempDir::Write(dir / "loggers.tsv", kLoggers);
    // The made-up flights fall on the 2nd, 3rd and 4th of March (by their seeds): one window over
    // the three days.
    TempDir::Write(dir / "tasks.tsv", "01\t2024/03/02\t00:00:00\t71:59:59\r\n");
  }
  void TearDown() override {
    if (HasFailure() && app)
      std::fprintf(stderr, "---- shown port's log\n%s\n",
                   qPrintable(Window().LogLines().join('\n')));
    app.reset();
  }
  void Start(const std::vector<QStringList>& loggers) {
    for (const QStringList& args : loggers) {
      sims.push_back(std::make_unique<Simulator>());
      ASSERT_TRUE(sims.back()->Start(args));
    }
    app = StartOn(sims, messages);
  }
  QtMainWindow& Window() { return app->MainWindow(); }
  TPortDesk& Desk() { return Window().Desk(); }
  // The strip has drawn `count` tiles, each in `look`.
  bool TilesDrawn(int count, TTileState look) {
    return RunUntil([&] {
      if (Window().PortTiles->Count() != count) return false;
      for (int i = 0; i < count; ++i)
        if (Window().PortTiles->Tile(i)->Shown().state != look) return false;
      return true;
    });
  }

  // The automatic file of a single-port download of logger `k`, in a folder of its own.
  std::pair<std::string, std::string> AloneFile(int k) {
    TempDir alone;
    ScopedCurrentDir into(alone.path());
    TempDir::Write(alone.path() / "loggers.tsv", kLoggers);
    TempDir::Write(alone.path() / "tasks.tsv", "");
    std::vector<std::unique_ptr<Simulator>> one;
    one.push_back(std::make_unique<Simulator>());
    if (!one.back()->Start(LoggerArgs(k))) return {};
    Quiet quiet;
    std::unique_ptr<TTarvelo> single = StartOn(one, quiet);
    EXPECT_TRUE(single->MainWindow().PortTiles->isHidden());  // one port: no strip
    if (!RunUntil([&] { return Whole(single->MainWindow().Logic()); })) return {};
    const std::string name = single->MainWindow().Logic().Flight().downloadFileName;
    return {name, TempDir::Read(alone.path() / name)};
  }
};

TEST_F(PortDeskWindow, ThreeLoggersOnThreePortsEachWriteWhatOnePortAloneWrites) {
  Start({LoggerArgs(1), LoggerArgs(2), LoggerArgs(3)});
  ASSERT_EQ(Desk().Count(), 3u);
  ASSERT_TRUE(RunUntil(
      [&] { return Whole(Desk().Logic(0)) && Whole(Desk().Logic(1)) && Whole(Desk().Logic(2)); }));
  ASSERT_TRUE(TilesDrawn(3, TTileState::tsCOMPLETE));  // at the next turn
  EXPECT_FALSE(Window().PortTiles->isHidden());
  ASSERT_EQ(Window().PortTiles->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QtPortTileButton::TShown& tile = Window().PortTiles->Tile(i)->Shown();
    EXPECT_EQ(tile.port, sims[static_cast<size_t>(i)]->Tty());
    EXPECT_EQ(tile.state, TTileState::tsCOMPLETE);
    EXPECT_EQ(tile.competitor.left(3), QStringLiteral("04%1").arg(i + 1));
  }
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string name = Desk().Logic(static_cast<size_t>(k - 1)).Flight().downloadFileName;
    const auto [aloneName, aloneBytes] = AloneFile(k);
    ASSERT_FALSE(aloneBytes.empty());
    EXPECT_EQ(name, aloneName);
    EXPECT_TRUE(TempDir::Read(dir / name) == aloneBytes) << name;
  }
}

TEST_F(PortDeskWindow, ATileShowsItsLoggerAndSaveActsOnIt) {
  Start({LoggerArgs(1), LoggerArgs(2), LoggerArgs(3)});
  ASSERT_TRUE(RunUntil(
      [&] { return Whole(Desk().Logic(0)) && Whole(Desk().Logic(1)) && Whole(Desk().Logic(2)); }));
  ASSERT_TRUE(TilesDrawn(3, TTileState::tsCOMPLETE));
  for (int i : {2, 0, 1}) {
    SCOPED_TRACE(i);
    QTest::mouseClick(Window().PortTiles->Tile(i), Qt::LeftButton);
    ASSERT_EQ(Desk().Shown(), static_cast<size_t>(i));
    TMainForm& logic = Desk().Logic(static_cast<size_t>(i));
    EXPECT_EQ(Window().LoggerSN->text(), QStringLiteral("PD00%1").arg(i + 1));
    EXPECT_EQ(Window().CompetNo->text(), QStringLiteral("04%1").arg(i + 1));
    EXPECT_EQ(Window().SegmentsGrid->rowCount(), static_cast<int>(logic.Flight().segments.size()));
    EXPECT_EQ(Window().InfoPanel->text(), " Download complete. You may save track...");
    EXPECT_EQ(&Window().Logic(), &logic);
    EXPECT_TRUE(RunUntil([&] { return Window().PortTiles->Tile(i)->Shown().shown; }));
  }
  // Port 2 (PD002, 042) shown: its first segment saved for task 01, and no one else's.
  Window().SegmentsGrid->selectRow(0);
  Window().Logic().SegmentsGridMouseUp(1, 1);
  ASSERT_TRUE(Window().ManSave->isEnabled());
  Window().ManSave->click();
  EXPECT_FALSE(SavedVersions(".", "042", "01").empty());
  EXPECT_TRUE(SavedVersions(".", "041", "01").empty());
  EXPECT_TRUE(SavedVersions(".", "043", "01").empty());
}

TEST_F(PortDeskWindow, TheRegisterCountsEveryPortsWork) {
  Start({LoggerArgs(1), LoggerArgs(2), LoggerArgs(3)});
  Window().WindowTask->setEditText("01");
  Desk().WindowTaskChange();
  ASSERT_NE(Window().RegisterPane, nullptr);
  const auto counts = [&] { return Window().RegisterPane->Counts->text().toStdString(); };
  ASSERT_TRUE(RunUntil(
      [&] { return Whole(Desk().Logic(0)) && Whole(Desk().Logic(1)) && Whole(Desk().Logic(2)); }));
  ASSERT_TRUE(RunUntil([&] { return counts().starts_with("Task 01: 0 saved, 3 downloaded"); }))
      << counts();
  // Saved from two ports in turn: the register follows each.
  for (int i : {2, 0}) {
    QTest::mouseClick(Window().PortTiles->Tile(i), Qt::LeftButton);
    ASSERT_TRUE(Window().TimeSave->isEnabled());
    Window().TimeSave->click();
  }
  EXPECT_TRUE(RunUntil([&] { return counts().starts_with("Task 01: 2 saved, 1 downloaded"); }))
      << counts();
  EXPECT_FALSE(SavedVersions(".", "041", "01").empty());
  EXPECT_FALSE(SavedVersions(".", "043", "01").empty());
}

TEST_F(PortDeskWindow, OnePortsFaultLeavesTheOthersWhole) {
  struct Case {
    const char* name;
    QStringList faults;
    TPortPhase phase;  // the faulty port's
  };
  const Case cases[] = {
      {"stall", {"--dead-after", "200"}, TPortPhase::ppFAILED},
      {"damage", {"--damage", "0:1,2"}, TPortPhase::ppINCOMPLETE},
      // Lost in the middle of the track: the download failed (the port's path is gone, so
      // nothing opens again to make it a port problem).
      {"hang-up", {"--hangup-after", "200"}, TPortPhase::ppFAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    sims.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".igc") std::filesystem::remove(entry.path());
    Start({LoggerArgs(1), LoggerArgs(2, c.faults), LoggerArgs(3)});
    ASSERT_TRUE(RunUntil([&] {
      return Whole(Desk().Logic(0)) && Whole(Desk().Logic(2)) &&
             Desk().View(1).Tile().state.phase == c.phase;
    })) << "the faulty port is "
        << PortPhaseName(Desk().View(1).Tile().state.phase);
    EXPECT_NE(Desk().View(1).Tile().look, TTileState::tsCOMPLETE);
    for (size_t i : {size_t{0}, size_t{2}}) {
      const std::string igc = TempDir::Read(dir / Desk().Logic(i).Flight().downloadFileName);
      EXPECT_EQ(std::count(igc.begin(), igc.end(), '\n') > kPoints, true);
      EXPECT_EQ(igc.find("incomplete"), std::string::npos);
      EXPECT_EQ(Desk().View(i).Tile().look, TTileState::tsCOMPLETE);
    }
  }
}

TEST_F(PortDeskWindow, AnotherPortsVerdictDoesNotMoveTheViewFromAChoice) {
  Start({LoggerArgs(1)});
  ASSERT_TRUE(RunUntil([&] { return Whole(Window().Logic()); }));
  // Rows chosen on port 1: port 2's logger comes and ends; the view stays.
  Window().SegmentsGrid->selectRow(0);
  Window().Logic().SegmentsGridMouseUp(1, 1);
  sims.push_back(std::make_unique<Simulator>());
  ASSERT_TRUE(sims.back()->Start(LoggerArgs(2)));
  Window().AddPort(sims.back()->Tty());
  ASSERT_TRUE(RunUntil([&] { return Whole(Desk().Logic(1)); }));
  // The window has drawn port 2's verdict, and stayed.
  ASSERT_TRUE(RunUntil(
      [&] { return Window().PortTiles->Tile(1)->Shown().state == TTileState::tsCOMPLETE; }));
  EXPECT_EQ(Desk().Shown(), 0u);
  EXPECT_EQ(Window().LoggerSN->text(), "PD001");
  EXPECT_EQ(Window().SegmentsGrid->selectedRanges().size(), 1);
  EXPECT_FALSE(Window().PortTiles->isHidden());
  // The choice given up, the next logger's port comes into view by itself.
  Window().Logic().ClearSelection();
  sims.push_back(std::make_unique<Simulator>());
  ASSERT_TRUE(sims.back()->Start(LoggerArgs(3)));
  Window().AddPort(sims.back()->Tty());
  ASSERT_TRUE(RunUntil([&] { return Desk().Shown() == 2u; }));
  ASSERT_TRUE(RunUntil([&] { return Whole(Desk().Logic(2)); }));
  EXPECT_EQ(Window().LoggerSN->text(), "PD003");
}

// ---- Each phase on its tile and the banner ------------------------------------------------------

// What the official sees of port 2 (shown by a click on its tile) in each phase its download
// goes through: the tile's colour and words, the banner's look and headline. Words and colours
// come from the port's state, so the status line may say what it likes.
TEST_F(PortDeskWindow, EachPhaseHasItsTileAndBanner) {
  struct Seen {
    const char* legend;
    std::function<bool()> reached;  // waited for
    TTileState look;
    const char* words;  // the tile's words begin so
    TBannerLook banner;
  };
  const auto tile = [&] { return Desk().View(1).Tile(); };
  const auto phase = [&] { return tile().state.phase; };
  const auto check = [&](const Seen& seen) {
    SCOPED_TRACE(seen.legend);
    ASSERT_TRUE(RunUntil(seen.reached));
    // The tiles are drawn at the next turn.
    EXPECT_TRUE(RunUntil([&] { return Window().PortTiles->Tile(1)->Shown().state == seen.look; }));
    const QtPortTileButton::TShown& shown = Window().PortTiles->Tile(1)->Shown();
    EXPECT_EQ(shown.state, seen.look) << kTileStateNames[static_cast<size_t>(shown.state)];
    EXPECT_TRUE(shown.words.startsWith(QString::fromUtf8(seen.words))) << shown.words.toStdString();
    EXPECT_EQ(Window().TransferBanner->Look(), seen.banner)
        << kBannerLooks[Window().TransferBanner->Look()].name;
    EXPECT_EQ(Window().InfoPanel->Look(), seen.banner);
  };
  // A logger whose track transfers all lose a frame: three rounds, then it waits.
  Start({LoggerArgs(1), LoggerArgs(2, {"--damage", "0:1"})});
  Window().WindowTask->setEditText("01");
  Desk().WindowTaskChange();
  ASSERT_TRUE(RunUntil([&] { return Window().PortTiles->Count() == 2; }));
  QTest::mouseClick(Window().PortTiles->Tile(1), Qt::LeftButton);
  ASSERT_EQ(Desk().Shown(), 1u);
  check({"round 2 of 3",
         [&] { return phase() == TPortPhase::ppDOWNLOADING && tile().state.round == 2; },
         TTileState::tsTRANSFERRING, "Round 2 of 3", blPROGRESS});
  EXPECT_TRUE(Window().TransferBanner->Detail().startsWith("Round 2 of 3") ||
              Window().TransferBanner->Headline() == "Downloading")
      << Window().TransferBanner->Detail().toStdString();
  check({"incomplete after the third round",
         [&] { return phase() == TPortPhase::ppINCOMPLETE && !tile().state.heldAgain; },
         TTileState::tsATTENTION, "Incomplete: ", blINCOMPLETE});
  // Saved all the same, as the official confirms: amber, never the green of a whole flight.
  ASSERT_TRUE(Window().TimeSave->isEnabled());
  Window().TimeSave->click();
  check({"saved incomplete",
         [&] {
           const TPortTile shown = tile();  // a copy: the save points into it
           const TPortSave* save = shown.state.LastSave();
           return save && save->kind == TPortSaveKind::psSAVED_INCOMPLETE;
         },
         TTileState::tsSAVED_INCOMPLETE, "Incomplete, saved as 042T01V1", blSAVEDINCOMPLETE});
  EXPECT_NE(TempDir::Read(dir / "journal.tsv").find("\tsaved incomplete\t"), std::string::npos);

  // Port 1's logger, whole, then unplugged: calm, and nothing red in the window.
  QTest::mouseClick(Window().PortTiles->Tile(0), Qt::LeftButton);
  ASSERT_EQ(Desk().Shown(), 0u);
  ASSERT_TRUE(RunUntil([&] { return Whole(Desk().Logic(0)); }));
  EXPECT_TRUE(RunUntil(
      [&] { return Window().PortTiles->Tile(0)->Shown().state == TTileState::tsCOMPLETE; }));
  EXPECT_TRUE(Window().PortTiles->Tile(0)->Shown().words.startsWith(
      QString::fromUtf8("Complete \u2013 safe to unplug")));
  EXPECT_EQ(Window().TransferBanner->Look(), blCOMPLETE);
  sims[0].reset();  // unplugged
  ASSERT_TRUE(
      RunUntil([&] { return Desk().View(0).Tile().state.phase == TPortPhase::ppUNPLUGGED; }));
  EXPECT_TRUE(
      RunUntil([&] { return Window().PortTiles->Tile(0)->Shown().state == TTileState::tsREADY; }));
  const QtPortTileButton::TShown& calm = Window().PortTiles->Tile(0)->Shown();
  EXPECT_EQ(calm.state, TTileState::tsREADY);
  EXPECT_EQ(calm.words, QString::fromUtf8("Unplugged \u2013 ready for the next pilot"));
  EXPECT_EQ(Window().TransferBanner->Look(), blUNPLUGGED);
  EXPECT_EQ(Window().InfoPanel->Look(), blUNPLUGGED);
  EXPECT_TRUE(Window().StatusReason->isHidden() || Window().StatusReason->text().isEmpty());
}

// ---- The ports chosen -------------------------------------------------------------------------

// The simulators' terminals as the system would list USB adapters.
std::vector<TPortFound> AsUsbAdapters(const std::vector<std::unique_ptr<Simulator>>& sims) {
  std::vector<TPortFound> found;
  for (const auto& sim : sims) found.push_back({sim->Tty(), "USB serial", 0x067b, 0x2303});
  return found;
}

TEST_F(PortDeskWindow, PortsTickedInTheDialogAreWatchedAndOneUnderADownloadStays) {
  Start({LoggerArgs(1)});
  // The second logger stops sending in the middle of its track: its download runs on until
  // the stall is noticed.
  sims.push_back(std::make_unique<Simulator>());
  ASSERT_TRUE(sims.back()->Start(LoggerArgs(2, {"--dead-after", "300"})));
  Window().findPorts = [this] { return AsUsbAdapters(sims); };
  // The official opens "Ports…", ticks every port listed and presses OK.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QtPortsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (int row = 0; row < dialog->PortList->topLevelItemCount(); ++row)
      dialog->PortList->topLevelItem(row)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
  });
  Window().PortsAction->trigger();
  ASSERT_EQ(Desk().Count(), 2u);
  EXPECT_EQ(Window().WatchedPorts(), QStringList({sims[0]->Tty(), sims[1]->Tty()}));
  ASSERT_TRUE(RunUntil(
      [&] { return Whole(Desk().Logic(0)) && Desk().Logic(1).Flight().track.size() >= 256; }));
  ASSERT_TRUE(TMainForm::Downloading(Desk().Logic(1).State()));

  // A third port chosen alone: the first goes, the second stays while its download runs, and
  // the official is told why.
  sims.push_back(std::make_unique<Simulator>());
  ASSERT_TRUE(sims.back()->Start(LoggerArgs(3)));
  Window().ApplyPorts({{sims[2]->Tty().toStdString()}, false});
  EXPECT_EQ(Window().WatchedPorts(), QStringList({sims[1]->Tty(), sims[2]->Tty()}));
  ASSERT_EQ(messages.told.size(), 1u);
  EXPECT_NE(messages.told[0].find(sims[1]->Tty().toStdString() + ": a download runs on"),
            std::string::npos)
      << messages.told[0];
  // The third port's logger (the second tile now) is downloaded.
  ASSERT_TRUE(RunUntil([&] { return Whole(Desk().Logic(1)); }));
}

TEST_F(PortDeskWindow, EveryUsbSerialPortTakesAdaptersAsTheyAppear) {
  Start({LoggerArgs(1)});
  Window().findPorts = [this] { return AsUsbAdapters(sims); };
  Window().ApplyPorts({{}, true});
  EXPECT_TRUE(Window().PortsChoice().everyUsb);
  EXPECT_EQ(Desk().Count(), 1u);
  // An adapter plugged in: within a second it is watched, and its logger downloaded.
  sims.push_back(std::make_unique<Simulator>());
  ASSERT_TRUE(sims.back()->Start(LoggerArgs(2)));
  ASSERT_TRUE(RunUntil([&] { return Desk().Count() == 2u; }));
  EXPECT_EQ(Window().WatchedPorts().last(), sims[1]->Tty());
  ASSERT_TRUE(RunUntil([&] { return Whole(Desk().Logic(1)); }));
  // Turned off again: the ports ticked before it, and no more adapters taken.
  Window().ApplyPorts({{sims[0]->Tty().toStdString()}, false});
  EXPECT_EQ(Window().WatchedPorts(), QStringList({sims[0]->Tty()}));
  sims.push_back(std::make_unique<Simulator>());
  ASSERT_TRUE(sims.back()->Start(LoggerArgs(3)));
  // Nothing may come of it: two looks for adapters are given the time to take it, and do not.
  QTest::qWait(2 * QtMainWindow::kUsbPollMs);
  EXPECT_EQ(Desk().Count(), 1u);
}

// With TARVELO_GUIDE_SHOTS set to a folder, the window with three ports is pictured there
// (several-ports.png): two loggers whole, one incomplete, the first shown.
TEST_F(PortDeskWindow, GuidePictureOfThreePorts) {
  const char* shots = std::getenv("TARVELO_GUIDE_SHOTS");
  if (!shots || !*shots) GTEST_SKIP() << "TARVELO_GUIDE_SHOTS names no folder";
  Start({LoggerArgs(1), LoggerArgs(2, {"--damage", "0:1"}), LoggerArgs(3)});
  ASSERT_TRUE(RunUntil([&] {
    return Whole(Desk().Logic(0)) && Whole(Desk().Logic(2)) &&
           Desk().View(1).Tile().state.phase == TPortPhase::ppINCOMPLETE;
  }));
  Window().ShowPort(0);
  Window().WindowTask->setEditText("01");
  Desk().WindowTaskChange();
  Window().FlightDock->hide();
  if (Window().RegisterDock) Window().RegisterDock->hide();
  Window().show();
  Window().resize(1000, 640);
  QTest::qWait(300);  // the picture: the window settled at its size, as an official sees it
  const QString file = QDir(QString::fromLocal8Bit(shots)).filePath("several-ports.png");
  ASSERT_TRUE(Window().grab().save(file, "PNG")) << file.toStdString();
}

}  // namespace
