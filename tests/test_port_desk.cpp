// The desk watching several ports, on fakes: each port's logic downloads on its own, the window
// shows one port and gets another's controls, table, log and verdict back when the official
// picks its tile, the view moves by itself only when nothing is under way, the task chosen is
// the desk's, and each tile says where its port stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desk/Journal.h"
#include "desk/Register.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "mainform/MainForm.h"
#include "mainform/PortDesk.h"
#include "support/Fakes.h"
#include "support/Frames.h"
#include "support/Points.h"
#include "support/TempDir.h"

namespace {

const std::string kZda = Sentence("GPZDA,100000.00,01,05,2024,00,00");
std::string IdSentence(const std::string& serial) {
  return Sentence("PMLR,IDGPS,1,FAI,x," + serial + ",2.05,PRO");
}

constexpr int32_t T0 = 1714557600;  // 2024-05-01 10:00:00 UTC

// A short flight that raises no warning: 120 fixes a second apart in two segments.
std::vector<MlrTrackPoint> Track(int fixes = 120) {
  std::vector<MlrTrackPoint> track;
  for (int i = 0; i < fixes; ++i)
    track.push_back(TrackPoint({T0 + i, 47.0 + i * 1e-5, 8.0, 1000.0 + i * 0.1},
                               i == 0 || i == fixes / 2 ? 1 : 0, i));
  return track;
}
const std::vector<MlrWayPoint> kEvents = {PilotEvent({T0 + 5, 47.0, 8.0, 1000.0}, "START")};

// The window of the desk: a fake that can be made to do something while it asks.
struct DeskWindow : FakeView {
  std::function<void()> whileAsking;
  bool confirmAnswer = true;
  std::vector<std::string> autoSaves;
  bool ConfirmWarnings(const std::vector<std::string>&) override {
    if (whileAsking) whileAsking();
    return confirmAnswer;
  }
  void ShowAutoSave(const std::string& serial, const std::string& /*task*/, bool saved,
                    const std::string& text) override {
    autoSaves.push_back(serial + (saved ? " saved: " : " not saved: ") + text);
  }
};

struct FakeParts {
  FakePort* port = nullptr;
  FakeTimer *mode = nullptr, *timeout = nullptr, *reconnect = nullptr;
};

// The desk on fakes in a temporary working folder, as the window starts it. With `given`, the
// working folder dir/work is given to the desk and the process stands in dir/elsewhere.
struct DeskRig {
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  DeskWindow window;
  TLoggerList loggers;
  TTaskList tasks;
  std::map<std::string, FakeParts> parts;
  std::vector<std::string> unopenable;  // ports whose Open fails
  std::unique_ptr<TPortDesk> desk;
  bool wanted = false;  // a port asked to be shown: the window's next turn calls ShowWanted

  explicit DeskRig(bool given = false) {
    window.texts[TControl::DownloadButton] = "Force download";
    window.texts[TControl::WindowTask] = "--";
    window.texts[TControl::ManTask] = "01";
    desk = std::make_unique<TPortDesk>(window, [this](const std::string& name) {
      TPortParts made;
      auto port = std::make_unique<FakePort>();
      for (const std::string& bad : unopenable) port->openFails = port->openFails || bad == name;
      auto mode = std::make_unique<FakeTimer>();
      auto timeout = std::make_unique<FakeTimer>();
      auto reconnect = std::make_unique<FakeTimer>();
      parts[name] = {port.get(), mode.get(), timeout.get(), reconnect.get()};
      made.port = std::move(port);
      made.modeTimer = std::move(mode);
      made.timeoutTimer = std::move(timeout);
      made.reconnectTimer = std::move(reconnect);
      return made;
    });
    desk->onShowWanted = [this] { wanted = true; };
    loggers.rows = {{"SN1", "041", "Bea First"}, {"SN2", "042", "Ann Pilot"}};
    tasks.rows = {{"01", "2024/05/01", "09:00:00", "12:00:00"}};
    desk->SetLoggerList(&loggers);
    desk->SetTaskList(&tasks);
    if (given) {
      std::filesystem::create_directory(Work());
      std::filesystem::create_directory(Elsewhere());
      std::filesystem::current_path(Elsewhere());
      desk->SetFolder(Work());
    }
    desk->Create(true);
  }
  std::filesystem::path Work() const { return dir / "work"; }
  std::filesystem::path Elsewhere() const { return dir / "elsewhere"; }
  ~DeskRig() { desk.reset(); }

  void Add(const std::string& name) {
    // The window is made with the first port in its port box.
    if (desk->Count() == 0) window.texts[TControl::PortName] = name;
    desk->AddPort(name);
  }
  FakeParts& P(size_t index) { return parts.at(desk->PortName(index)); }
  // Bytes from the logger on port `index`, then the window's next turn.
  void Hear(size_t index, const std::string& bytes) {
    P(index).port->Receive(bytes);
    Turn();
  }
  void Turn() {
    if (wanted) {
      wanted = false;
      desk->ShowWanted();
    }
  }
  void Identify(size_t index, const std::string& serial) {
    Hear(index, kZda);
    Hear(index, IdSentence(serial));
  }
  // A download up to the track transfer, which is then under way.
  void ReachTrack(size_t index, const std::string& serial) {
    Identify(index, serial);
    P(index).timeout->Tick();
    P(index).mode->Tick();
    Hear(index, WayTransfer(kEvents));
    Hear(index, kZda);
    P(index).mode->Tick();
  }
  void Download(size_t index, const std::string& serial,
                const std::vector<MlrTrackPoint>& track = Track()) {
    ReachTrack(index, serial);
    Hear(index, TrackTransfer(track));
  }
  // A download whose third track frame fails its checksum in each of its three passes.
  void DownloadDamaged(size_t index, const std::string& serial) {
    ReachTrack(index, serial);
    const std::vector<std::string> frames = TrackFrames(Track(), 40);
    for (int pass = 1; pass <= 3; ++pass) {
      if (pass > 1) {
        Hear(index, IdSentence(serial));  // asked who it is before the pass
        P(index).mode->Tick();
      }
      for (size_t place = 0; place < frames.size(); ++place)
        Hear(index, place == 2 ? Damaged(frames[place]) : frames[place]);
    }
  }
  void ChooseTask(const std::string& task) {
    window.texts[TControl::WindowTask] = task;
    desk->WindowTaskChange();
  }
};

// The same download on one port alone, the window its only view: what the window shows then.
struct LoneRig {
  FakeView view;
  FakePort port;
  FakeTimer mode, timeout, reconnect;
  TMainForm form{view, port, mode, timeout, reconnect};
  explicit LoneRig(const TLoggerList& loggers, const std::string& portName) {
    view.texts[TControl::PortName] = portName;
    view.texts[TControl::DownloadButton] = "Force download";
    form.SetLoggerList(&loggers);
    form.Create(true);
  }
};

// ---- Ports side by side ----------------------------------------------------------------------

TEST(PortDesk, AnotherPortDownloadsBesideTheShownOneAndComesBackWhole) {
  DeskRig rig;
  rig.Add("ttyA");
  rig.Add("ttyB");
  ASSERT_EQ(rig.desk->Shown(), 0u);
  rig.window.texts[TControl::CompetNo] = "123";  // the official typed on port A
  const size_t logBefore = rig.window.log.size();
  rig.desk->windowBusy = [] { return true; };  // the view stays on port A
  rig.Download(1, "SN2");
  rig.desk->windowBusy = nullptr;

  // Port B's download went on beside the window: nothing of it there.
  EXPECT_EQ(rig.window.Text(TControl::LoggerSN), "");
  EXPECT_EQ(rig.window.Cell(1, 1), "");
  EXPECT_EQ(rig.window.log.size(), logBefore);
  EXPECT_TRUE(rig.window.verdicts.empty());
  const TMainForm& b = rig.desk->Logic(1);
  EXPECT_EQ(b.Flight().track.size(), 120u);
  EXPECT_TRUE(std::filesystem::exists(b.Flight().downloadFileName)) << b.Flight().downloadFileName;
  const TPortTile tileB = rig.desk->Tiles()[1];
  EXPECT_EQ(tileB.port, "ttyB");
  EXPECT_EQ(tileB.state.logger.id, "042");
  EXPECT_EQ(tileB.state.logger.names, "Ann Pilot");
  EXPECT_EQ(tileB.look, TTileState::tsCOMPLETE);
  EXPECT_EQ(tileB.state.phase, TPortPhase::ppWHOLE);
  EXPECT_FALSE(tileB.shown);
  EXPECT_TRUE(rig.desk->Tiles()[0].shown);

  // Shown: the window holds what it would hold had port B been its only port.
  LoneRig lone(rig.loggers, "ttyB");
  {
    TempDir elsewhere;
    ScopedCurrentDir into(elsewhere.path());
    lone.port.Receive(kZda);
    lone.port.Receive(IdSentence("SN2"));
    lone.timeout.Tick();
    lone.mode.Tick();
    lone.port.Receive(WayTransfer(kEvents));
    lone.port.Receive(kZda);
    lone.mode.Tick();
    lone.port.Receive(TrackTransfer(Track()));
  }
  rig.window.log.clear();
  rig.desk->Show(1);
  for (TControl control :
       {TControl::CompetNo, TControl::PilotNames, TControl::LoggerSN, TControl::LoggerType,
        TControl::InfoPanel, TControl::PortName, TControl::DownloadButton, TControl::Caption})
    EXPECT_EQ(rig.window.Text(control), lone.view.Text(control)) << static_cast<int>(control);
  EXPECT_EQ(rig.window.gridRows, lone.view.gridRows);
  for (int row = 0; row < lone.view.gridRows; ++row)
    for (int column = 0; column < kSegmentColumnCount; ++column)
      EXPECT_EQ(rig.window.Cell(column, row), lone.view.Cell(column, row)) << column << "," << row;
  EXPECT_EQ(rig.window.log, lone.view.log);
  ASSERT_FALSE(rig.window.verdicts.empty());
  EXPECT_EQ(rig.window.verdicts.back(), lone.view.verdicts.back());
  EXPECT_EQ(rig.window.enabled[TControl::TimeSave], lone.view.enabled[TControl::TimeSave]);
  EXPECT_TRUE(rig.desk->Tiles()[1].shown);
  EXPECT_FALSE(rig.desk->Tiles()[0].shown);

  // And back: port A as the official left it, what was typed included.
  rig.desk->Show(0);
  EXPECT_EQ(rig.window.Text(TControl::CompetNo), "123");
  EXPECT_EQ(rig.window.Text(TControl::LoggerSN), "");
  EXPECT_EQ(rig.window.Text(TControl::PortName), "ttyA");
  EXPECT_EQ(rig.window.Cell(1, 1), "");
}

TEST(PortDesk, SaveActsOnThePortShown) {
  DeskRig rig;
  rig.Add("ttyA");
  rig.Add("ttyB");
  rig.Download(0, "SN1");
  rig.Download(1, "SN2");
  rig.ChooseTask("01");
  rig.desk->Show(1);
  const TSaveResult saved = rig.desk->TimeSaveClick();
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_FALSE(SavedVersions(".", "042", "01").empty());
  EXPECT_TRUE(SavedVersions(".", "041", "01").empty());
  EXPECT_EQ(rig.desk->Tiles()[1].look, TTileState::tsCOMPLETE);
}

// The process stands elsewhere: every port reads the route and the settings of the folder given,
// and writes its automatic file, the save and its journal lines there, under the names the
// journal gives them.
TEST(PortDesk, EveryPortWorksInTheFolderGivenNotWhereTheProcessStands) {
  DeskRig rig(true);
  std::filesystem::create_directory(rig.Work() / "routes");
  TempDir::Write(rig.Work() / "routes" / "01.xctsk", "not a task");
  TempDir::Write(rig.Work() / "settings.tsv", "max-interval\tsoon\n");
  rig.Add("ttyA");
  rig.Add("ttyB");
  rig.ChooseTask("01");
  rig.Download(0, "SN1");
  rig.Download(1, "SN2");
  rig.desk->Show(1);
  const TSaveResult saved = rig.desk->TimeSaveClick();
  ASSERT_TRUE(saved.ok) << saved.error;

  EXPECT_EQ(TempDir::Names(rig.Elsewhere()), std::vector<std::string>{});
  const std::string automaticA = rig.desk->Logic(0).Flight().downloadFileName;
  const std::string automaticB = rig.desk->Logic(1).Flight().downloadFileName;
  EXPECT_EQ(TempDir::Names(rig.Work()),
            (std::vector<std::string>{saved.file, automaticA, automaticB, "journal.tsv", "routes",
                                      "settings.tsv"}));
  EXPECT_EQ(saved.file, "042T01V1_Ann_Pilot.igc");
  TJournalReader journal(rig.Work() / kJournalFileName);
  journal.Read();
  ASSERT_EQ(journal.Rows().size(), 3u);
  EXPECT_EQ(journal.Rows()[0].entry.files, std::vector<std::string>{automaticA});
  EXPECT_EQ(journal.Rows()[1].entry.files, std::vector<std::string>{automaticB});
  EXPECT_EQ(journal.Rows()[2].entry.files, std::vector<std::string>{saved.file});
  const auto logged = [&](const std::string& part) {
    for (const std::string& line : rig.window.log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("routes/01.xctsk: ")) << "the folder's route was read";
  EXPECT_TRUE(logged("settings.tsv line 1: ")) << "the folder's settings were read";
}

// ---- The view moves by itself only when nothing is under way ---------------------------------

TEST(PortDesk, AnotherPortsLoggerMovesTheViewOnlyWhenNothingIsUnderWay) {
  struct Case {
    const char* name;
    std::function<void(DeskRig&)> before;  // on the shown port A, before port B's logger comes
    bool moves;
  };
  const Case cases[] = {
      {"port A waits for a logger", [](DeskRig&) {}, true},
      {"port A's flight is whole", [](DeskRig& r) { r.Download(0, "SN1"); }, true},
      {"rows of port A's table are chosen",
       [](DeskRig& r) {
         r.Download(0, "SN1");
         r.desk->ShownLogic().SegmentsGridMouseUp(1, 1);
       },
       false},
      {"a dialog of the window is open",
       [](DeskRig& r) { r.desk->windowBusy = [] { return true; }; }, false},
      {"port A's track is being read", [](DeskRig& r) { r.ReachTrack(0, "SN1"); }, false},
      {"port A's logger is not in the list", [](DeskRig& r) { r.Download(0, "SN9"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeskRig rig;
    rig.Add("ttyA");
    rig.Add("ttyB");
    c.before(rig);
    const std::string shownSerial = rig.window.Text(TControl::LoggerSN);
    rig.Download(1, "SN2");
    EXPECT_EQ(rig.desk->Shown(), c.moves ? 1u : 0u);
    EXPECT_EQ(rig.window.Text(TControl::LoggerSN), c.moves ? "SN2" : shownSerial);
    // Whether it moved or not, port B's tile tells its verdict.
    EXPECT_EQ(rig.desk->Tiles()[1].state.phase, TPortPhase::ppWHOLE);
  }
}

TEST(PortDesk, AVerdictDuringTheQuestionOfASaveLeavesTheViewOnTheSave) {
  DeskRig rig;
  rig.Add("ttyA");
  rig.Add("ttyB");
  rig.Download(0, "SN1", Track(20));  // too few fixes: the save asks first
  rig.ChooseTask("01");
  // While the official reads the question, port B's logger is downloaded whole (the dialog's
  // own event loop runs the other ports).
  rig.window.whileAsking = [&] { rig.Download(1, "SN2"); };
  const TSaveResult saved = rig.desk->TimeSaveClick();
  EXPECT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(rig.desk->Shown(), 0u);
  EXPECT_EQ(rig.window.Text(TControl::LoggerSN), "SN1");
  EXPECT_FALSE(SavedVersions(".", "041", "01").empty());
  EXPECT_EQ(rig.desk->Tiles()[1].look, TTileState::tsCOMPLETE);
  // Nothing of port B reached the window meanwhile.
  EXPECT_EQ(rig.window.Text(TControl::CompetNo), "041");
}

// ---- The desk's task, round and journal ------------------------------------------------------

TEST(PortDesk, TheTaskChosenIsEveryPortsAndTheRoundSavesOnAPortNotShown) {
  DeskRig rig;
  rig.Add("ttyA");
  rig.Add("ttyB");
  rig.desk->SetAutoSave(true);
  rig.ChooseTask("01");
  rig.Download(0, "SN1");
  rig.desk->ShownLogic().SegmentsGridMouseUp(1, 1);  // the official is busy on port A
  rig.Download(1, "SN2");
  ASSERT_EQ(rig.desk->Shown(), 0u);
  const std::vector<std::string> saved = SavedVersions(".", "042", "01");
  ASSERT_EQ(saved.size(), 1u);
  const TPortTile tile = rig.desk->Tiles()[1];
  EXPECT_EQ(tile.look, TTileState::tsCOMPLETE);
  ASSERT_NE(tile.state.LastSave(), nullptr);
  EXPECT_EQ(tile.state.LastSave()->kind, TPortSaveKind::psSAVED);
  EXPECT_TRUE(tile.state.LastSave()->automatic);
  EXPECT_EQ(tile.state.LastSave()->task, "01");
  // The register (the window's) hears of the save whichever port made it.
  ASSERT_FALSE(rig.window.autoSaves.empty());
  EXPECT_EQ(rig.window.autoSaves.back().rfind("SN2 saved: ", 0), 0u);
  // The journal names each port.
  const std::string journal = TempDir::Read("journal.tsv");
  EXPECT_NE(journal.find("\tttyA\tSN1\t"), std::string::npos) << journal;
  EXPECT_NE(journal.find("\tttyB\tSN2\t"), std::string::npos) << journal;
  // Port B shown: its task page shows the desk's task's window and counts.
  rig.desk->ShownLogic().ClearSelection();
  rig.desk->Show(1);
  EXPECT_EQ(rig.window.Text(TControl::WindowTask), "01");
  EXPECT_EQ(rig.window.Text(TControl::TimePoints), "120");
}

// ---- The tiles --------------------------------------------------------------------------------

TEST(PortDesk, EachTileSaysWhereItsPortStands) {
  struct Case {
    const char* name;
    std::function<void(DeskRig&)> act;  // on port B, not shown
    TTileState look;
    TPortPhase phase;
    std::string serial;  // the logger the tile names
    int round = 1;
  };
  const auto stall = [](DeskRig& r) {
    for (int tick = 0; tick < TMainForm::kStallTicks + 1; ++tick) r.P(1).timeout->Tick();
  };
  const Case cases[] = {
      {"no logger", [](DeskRig&) {}, TTileState::tsWAITING, TPortPhase::ppWAITING, ""},
      {"a logger talks", [](DeskRig& r) { r.Hear(1, kZda); }, TTileState::tsWAITING,
       TPortPhase::ppWAITING, ""},
      {"track under way", [](DeskRig& r) { r.ReachTrack(1, "SN2"); }, TTileState::tsTRANSFERRING,
       TPortPhase::ppDOWNLOADING, "SN2"},
      {"whole", [](DeskRig& r) { r.Download(1, "SN2"); }, TTileState::tsCOMPLETE,
       TPortPhase::ppWHOLE, "SN2"},
      {"unknown logger", [](DeskRig& r) { r.Download(1, "SN9"); }, TTileState::tsATTENTION,
       TPortPhase::ppWHOLE, "SN9"},
      {"stalled",
       [&](DeskRig& r) {
         r.ReachTrack(1, "SN2");
         stall(r);
       },
       TTileState::tsFAILED, TPortPhase::ppFAILED, "SN2"},
      // The logger held after the stall answers again: its second round, as the tile says.
      {"round 2 of 3",
       [&](DeskRig& r) {
         r.ReachTrack(1, "SN2");
         stall(r);
         r.ReachTrack(1, "SN2");
       },
       TTileState::tsTRANSFERRING, TPortPhase::ppDOWNLOADING, "SN2", 2},
      {"incomplete", [](DeskRig& r) { r.DownloadDamaged(1, "SN2"); }, TTileState::tsATTENTION,
       TPortPhase::ppINCOMPLETE, "SN2"},
      {"port lost during the track",
       [](DeskRig& r) {
         r.ReachTrack(1, "SN2");
         r.P(1).port->OnLost("Device removed");
       },
       TTileState::tsFAILED, TPortPhase::ppFAILED, "SN2"},
      // What it read is kept: an incomplete flight.
      {"port lost after track points",
       [](DeskRig& r) {
         r.ReachTrack(1, "SN2");
         r.Hear(1, TrackFrames(Track(), 40)[0] + TrackFrames(Track(), 40)[1]);
         r.P(1).port->OnLost("Device removed");
       },
       TTileState::tsATTENTION, TPortPhase::ppINCOMPLETE, "SN2"},
      {"port lost after an incomplete download",
       [](DeskRig& r) {
         r.DownloadDamaged(1, "SN2");
         r.P(1).port->OnLost("Device removed");
       },
       TTileState::tsATTENTION, TPortPhase::ppPORT_PROBLEM, "SN2"},
      // The normal end of a pilot's turn: calm, nothing for the official to do.
      {"unplugged after a whole download",
       [](DeskRig& r) {
         r.Download(1, "SN2");
         r.P(1).port->OnLost("Device removed");
       },
       TTileState::tsREADY, TPortPhase::ppUNPLUGGED, "SN2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeskRig rig;
    rig.Add("ttyA");
    rig.Add("ttyB");
    rig.Download(0, "SN1");
    rig.desk->ShownLogic().SegmentsGridMouseUp(1, 1);  // the view stays on port A
    c.act(rig);
    const TPortTile tile = rig.desk->Tiles()[1];
    EXPECT_EQ(tile.look, c.look) << kTileStateNames[static_cast<int>(tile.look)];
    EXPECT_EQ(tile.state.phase, c.phase) << PortPhaseName(tile.state.phase);
    EXPECT_EQ(tile.state.logger.serial, c.serial);
    if (c.phase == TPortPhase::ppDOWNLOADING) {
      EXPECT_EQ(tile.state.round, c.round);
    }
    EXPECT_EQ(tile.port, "ttyB");
    EXPECT_EQ(rig.desk->Shown(), 0u);
  }
}

// A confirmed save of an incomplete flight stays amber: the tile, the journal and the state.
TEST(PortDesk, AnIncompleteFlightSavedAsConfirmedStaysAmber) {
  DeskRig rig;
  rig.Add("ttyA");
  rig.Add("ttyB");
  rig.DownloadDamaged(0, "SN1");
  ASSERT_EQ(rig.desk->Tiles()[0].state.phase, TPortPhase::ppINCOMPLETE);
  rig.ChooseTask("01");
  rig.window.incompleteAnswer = true;
  const TSaveResult saved = rig.desk->TimeSaveClick();
  ASSERT_TRUE(saved.ok) << saved.error;
  const TPortTile tile = rig.desk->Tiles()[0];
  EXPECT_EQ(tile.look, TTileState::tsSAVED_INCOMPLETE);
  ASSERT_NE(tile.state.LastSave(), nullptr);
  EXPECT_EQ(tile.state.LastSave()->kind, TPortSaveKind::psSAVED_INCOMPLETE);
  EXPECT_FALSE(NeedsOfficial(tile.state));
  const std::string journal = TempDir::Read("journal.tsv");
  EXPECT_NE(journal.find("\tsaved incomplete\t"), std::string::npos) << journal;
}

// The shown port's logger unplugged after its whole download: the window moves on to a port
// that needs the official, and stays where it is when none does.
TEST(PortDesk, AnUnplugMovesTheViewToAPortThatNeedsTheOfficial) {
  for (bool otherNeeds : {true, false}) {
    SCOPED_TRACE(otherNeeds ? "port B needs the official" : "port B is whole");
    DeskRig rig;
    rig.Add("ttyA");
    rig.Add("ttyB");
    rig.desk->windowBusy = [] { return true; };  // the view stays on port A meanwhile
    rig.Download(1, otherNeeds ? "SN9" : "SN2");
    rig.Download(0, "SN1");
    rig.desk->windowBusy = nullptr;
    rig.Turn();
    ASSERT_EQ(rig.desk->Shown(), 0u);
    rig.P(0).port->OnLost("Device removed");
    rig.Turn();
    EXPECT_EQ(rig.desk->Tiles()[0].look, TTileState::tsREADY);
    EXPECT_EQ(rig.desk->Shown(), otherNeeds ? 1u : 0u);
  }
}

TEST(PortDesk, APortThatCannotBeOpenedStandsOutAndLeavesTheOthersAlone) {
  DeskRig rig;
  rig.unopenable = {"ttyGONE"};
  rig.Add("ttyA");
  rig.Add("ttyGONE");
  EXPECT_EQ(rig.desk->Tiles()[1].look, TTileState::tsATTENTION);
  EXPECT_EQ(rig.desk->Tiles()[1].state.phase, TPortPhase::ppPORT_PROBLEM);
  EXPECT_FALSE(rig.desk->Tiles()[1].state.problem.empty());
  EXPECT_TRUE(rig.window.lamp);  // port A's lamp, untouched
  rig.Download(0, "SN1");
  EXPECT_EQ(rig.desk->Tiles()[0].look, TTileState::tsCOMPLETE);
  // Shown, the port's problem is in the window; port A again, it is gone.
  rig.desk->Show(1);
  EXPECT_FALSE(rig.window.lamp);
  rig.desk->Show(0);
  EXPECT_TRUE(rig.window.lamp);
  EXPECT_EQ(rig.window.Text(TControl::LoggerSN), "SN1");
}

TEST(PortDesk, ADeviceWatchedByAnotherPortIsNotTakenTwice) {
  DeskRig rig;
  rig.Add("ttyA");
  rig.Add("ttyB");
  rig.window.texts[TControl::PortName] = "ttyB";  // picked in the port box while A is shown
  EXPECT_NE(rig.desk->PortNameChange().find("ttyB is watched already"), std::string::npos);
  EXPECT_EQ(rig.window.Text(TControl::PortName), "ttyA");
  EXPECT_EQ(rig.P(0).port->name, "ttyA");
  EXPECT_TRUE(rig.P(0).port->open);
  // Another device is taken as with one port.
  rig.window.texts[TControl::PortName] = "ttyC";
  EXPECT_EQ(rig.desk->PortNameChange(), "");
  EXPECT_EQ(rig.desk->PortName(0), "ttyC");
  EXPECT_EQ(rig.parts.at("ttyA").port->name, "ttyC");
  EXPECT_EQ(rig.desk->Tiles()[0].port, "ttyC");
}

// ---- Ports taken away ------------------------------------------------------------------------

TEST(PortDesk, APortUnderADownloadIsNotTakenAway) {
  DeskRig rig;
  rig.Add("ttyA");
  EXPECT_FALSE(rig.desk->RemovePort(0));  // the last one
  rig.Add("ttyB");
  rig.Add("ttyC");
  rig.ReachTrack(1, "SN2");
  EXPECT_NE(rig.desk->WhyNotRemove(1).find("a download runs on ttyB"), std::string::npos);
  EXPECT_FALSE(rig.desk->RemovePort(1));
  EXPECT_EQ(rig.desk->Count(), 3u);
  rig.Hear(1, TrackTransfer(Track()));
  // Once its download has ended it goes; the port shown stays shown.
  ASSERT_TRUE(rig.desk->RemovePort(0));
  ASSERT_EQ(rig.desk->Count(), 2u);
  EXPECT_EQ(rig.desk->PortName(rig.desk->Shown()), "ttyB");
  EXPECT_EQ(rig.window.Text(TControl::LoggerSN), "SN2");
  EXPECT_EQ(rig.desk->Tiles()[0].port, "ttyB");
}

}  // namespace
