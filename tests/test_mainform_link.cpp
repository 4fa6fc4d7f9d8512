// Start-up, the working directory and the serial link of the main window's logic, on fakes
// of the window, the port and the timers, with real folders and files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainform/MainForm.h"
#include "support/Fakes.h"
#include "support/MainFormAccess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The chooser tests compare these titles character for character, so a change of wording in the
// form's dialog has to be made here as well. kFirst belongs to the first dialog of a settling,
// kRetry to each one after a refused folder.
const char kFirst[] = "Please, select a directory to store downloaded tracks";
const char kRetry[] = "Sorry, you can't use that directroy. Select a different one";
// SendCommand must pass this on byte for byte, closing CR LF included; it adds nothing and strips
// nothing.
const char kIdRequest[] = "$PMLR,26,01,01,0339\r\n";

// A chooser loop that never ends is a fault of the logic: fail instead of hanging.
class BoundedView : public FakeView {
 public:
  // The guard looks at the titles recorded so far before it lets the fake answer, so ten dialogs
  // pass and the eleventh throws. The longest run expected in these tests is three.
  std::optional<std::string> ChooseFolder(const std::string& t,
                                          const std::string& initial) override {
    if (folderTitles.size() >= 10) throw std::runtime_error("the folder chooser keeps coming back");
    return FakeView::ChooseFolder(t, initial);
  }
};

// Member order matters: the form is built from references to the fakes, so it is declared last,
// which constructs it after them and destroys it before them.
struct Logic {
  BoundedView view;
  FakePort port;
  FakeTimer modeTimer, timeoutTimer, reconnectTimer;
  TMainForm form{view, port, modeTimer, timeoutTimer, reconnectTimer};
  // This body runs after the form has been constructed, so the port name is in place only from
  // here on; the form has to read it when it opens the port, not in its constructor.
  Logic() { view.texts[TControl::PortName] = "COM3"; }
};

// ---- Working directory --------------------------------------------------------------------

// The folder settled is the logic's working folder; the process stays where it stands, in
// `tmp/elsewhere`, and the folder the logic starts from is the one it was given.
class WorkingDirectory : public ::testing::Test {
 protected:
  // These three members depend on their order. Folder() needs tmp, and the process must stand in
  // "elsewhere" before the logic is built. They are torn down in reverse, so the logic goes first
  // and the temporary folder last.
  TempDir tmp;
  // Folder() is called here while the fixture is still under construction, which works because it
  // touches nothing but tmp, already built above.
  ScopedCurrentDir restore{Folder("elsewhere")};
  Logic logic;

  // Creating a folder that is already there is no error, so a test may ask for the same name more
  // than once.
  fs::path Folder(const std::string& name) {
    fs::create_directories(tmp / name);
    return tmp / name;
  }
  // The logic starts from a folder that no longer exists: nothing can be created in it, root
  // or not.
  void StartInDeletedFolder() {
    const fs::path gone = Folder("gone");
    // The form is given the path while the folder still exists; removing it afterwards leaves the
    // form with a working folder in which no file can be made.
    logic.form.SetFolder(gone);
    fs::remove(gone);
  }
  // The folder settled is the working folder, and the process has not moved.
  void ExpectSettledIn(const fs::path& dir) {
    // equivalent() compares the folders themselves, not their spelling, so a symbolic link in the
    // temporary path does no harm. It throws when neither path exists.
    EXPECT_TRUE(fs::equivalent(logic.form.Folder(), dir)) << logic.form.Folder();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), tmp / "elsewhere"));
    // An empty listing proves that no file was created relative to the process's own directory
    // instead of the form's folder.
    EXPECT_EQ(TempDir::Names(tmp / "elsewhere"), std::vector<std::string>{});
  }
  std::string Through(const std::string& name) {  // a folder path that lies through a file
    // A regular file stands where a parent directory would be needed, so nothing can exist or be
    // created below it, whatever the user's rights.
    TempDir::Write(tmp / name, "x");
    return (tmp / name / "folder").string();
  }
};

TEST_F(WorkingDirectory, WritableFolderGetsBothFilesEmptyAndOneDialog) {
  const fs::path dir = Folder("comp");
  // The answers are used up in order, one per dialog; once none are left, a dialog counts as
  // cancelled.
  logic.view.folderAnswers = {dir.string()};
  logic.form.SettleWorkingDirectory();
  EXPECT_EQ(logic.view.folderTitles, std::vector<std::string>({kFirst}));
  // There is no earlier choice at the first dialog, so nothing is preselected.
  EXPECT_EQ(logic.view.folderInitials, std::vector<std::string>({""}));
  ExpectSettledIn(dir);
  for (const char* name : {"tasks.tsv", "loggers.tsv"}) {
    // ASSERT rather than EXPECT, because file_size() throws on a missing file.
    ASSERT_TRUE(fs::is_regular_file(dir / name)) << name;
    EXPECT_EQ(fs::file_size(dir / name), 0u) << name;
  }
}

TEST_F(WorkingDirectory, CancelJudgesTheFolderStartedIn) {
  const fs::path dir = Folder("here");
  logic.form.SetFolder(dir);            // the window's current directory
  logic.form.SettleWorkingDirectory();  // no answers: the operator cancels
  // A cancel is not a refusal: the folder the form already holds is judged, and since it is usable
  // no second dialog appears.
  EXPECT_EQ(logic.view.folderTitles.size(), 1u);
  ExpectSettledIn(dir);
  EXPECT_TRUE(fs::exists(dir / "tasks.tsv"));
  EXPECT_TRUE(fs::exists(dir / "loggers.tsv"));
}

TEST_F(WorkingDirectory, UnusableChoiceThenFolderWithBothFiles) {
  const fs::path good = Folder("good");
  TempDir::Write(good / "tasks.tsv", "01\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TempDir::Write(good / "loggers.tsv", "123456\t042\tAnna\r\n");
  StartInDeletedFolder();
  const std::string bad = Through("file.txt");  // no folder: "gone" is judged
  logic.view.folderAnswers = {bad, good.string()};
  logic.form.SettleWorkingDirectory();
  EXPECT_EQ(logic.view.folderTitles, std::vector<std::string>({kFirst, kRetry}));
  // The second dialog starts from what the operator picked, "file.txt/folder", although that path
  // was no folder and the form's own folder was the one judged. Preselection and working folder
  // are therefore kept apart.
  EXPECT_EQ(logic.view.folderInitials, std::vector<std::string>({"", bad}));
  ExpectSettledIn(good);
  // Files already present must keep their contents; creating them by truncation would wipe the
  // operator's records.
  EXPECT_EQ(TempDir::Read(good / "tasks.tsv"), "01\t2004/07/15\t10:00:00\t17:30:00\r\n");
  EXPECT_EQ(TempDir::Read(good / "loggers.tsv"), "123456\t042\tAnna\r\n");
}

TEST_F(WorkingDirectory, ExistingFilesAreNeverOpened) {
  // Files that exist but refuse to be opened for writing, even by root: the folder is accepted
  // only if they are left alone.
  if (!fs::is_regular_file("/proc/version")) GTEST_SKIP() << "no /proc/version";
  const fs::path dir = Folder("locked");
  // The link counts as an existing regular file because the check follows it, yet opening it for
  // writing fails. An attempt to open it would make the folder look unusable and bring up another
  // dialog, which the count below would reveal.
  fs::create_symlink("/proc/version", dir / "tasks.tsv");
  fs::create_symlink("/proc/version", dir / "loggers.tsv");
  logic.view.folderAnswers = {dir.string()};
  logic.form.SettleWorkingDirectory();
  EXPECT_EQ(logic.view.folderTitles.size(), 1u);
  ExpectSettledIn(dir);
}

TEST_F(WorkingDirectory, MissingFileThatCannotBeMadeAsksAgainWithThePreviousChoice) {
  const fs::path half = Folder("half");
  TempDir::Write(half / "tasks.tsv", "");
  // The name exists but is a directory, so testing for mere existence would wrongly accept this
  // folder.
  fs::create_directory(half / "loggers.tsv");  // no file of that name can be made there
  const fs::path good = Folder("good");
  // The cancel keeps the previous choice both as the folder judged and as preselection.
  logic.view.folderAnswers = {half.string(), std::nullopt, good.string()};
  logic.form.SettleWorkingDirectory();
  EXPECT_EQ(logic.view.folderTitles, std::vector<std::string>({kFirst, kRetry, kRetry}));
  // Dialog 1 starts empty and gets "half", which is refused. Dialog 2 starts at "half" and is
  // cancelled, so "half" is judged and refused again. Dialog 3 still starts at "half" and gets
  // "good".
  EXPECT_EQ(logic.view.folderInitials,
            std::vector<std::string>({"", half.string(), half.string()}));
  ExpectSettledIn(good);
  EXPECT_TRUE(fs::exists(good / "tasks.tsv"));
  EXPECT_TRUE(fs::exists(good / "loggers.tsv"));
}

TEST_F(WorkingDirectory, BothFilesJudgedEvenWhenTheFirstIsUnusable) {
  const fs::path dir = Folder("odd");
  // A directory in the place of tasks.tsv makes the first of the two files unusable.
  fs::create_directory(dir / "tasks.tsv");
  const fs::path good = Folder("good");
  logic.view.folderAnswers = {dir.string(), good.string()};
  logic.form.SettleWorkingDirectory();
  EXPECT_EQ(logic.view.folderTitles.size(), 2u);
  // The refused folder has still received its loggers.tsv, so the two checks must both run;
  // joining them with a short-circuiting && would skip the second and fail here.
  EXPECT_TRUE(fs::is_regular_file(dir / "loggers.tsv"));
}

// ---- Create --------------------------------------------------------------------------------

TEST(Create, WithArgumentsOpensThePortShowsTitlesAndAsksNothing) {
  TempDir tmp;
  ScopedCurrentDir in(tmp.path());
  Logic logic;
  // True stands for a start with arguments: the folder is then left alone, so neither dialog nor
  // files are expected.
  logic.form.Create(true);
  EXPECT_TRUE(logic.view.folderTitles.empty());
  EXPECT_FALSE(fs::exists(tmp / "tasks.tsv"));
  EXPECT_FALSE(fs::exists(tmp / "loggers.tsv"));
  EXPECT_EQ(logic.port.name, "COM3");
  EXPECT_TRUE(logic.port.open);
  // The operation count matters beyond this test: the failAt numbers in the SendCommand table rely
  // on opening the port costing exactly one operation.
  EXPECT_EQ(logic.port.operations, 1);  // one Open
  EXPECT_EQ(logic.view.Text(TControl::Caption), "Tarvelo on port COM3");
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), " Serial port open");
  const std::vector<std::string> titles = {"Sgm",      "Start",  "Finish", "Blind",
                                           "Recorded", "Points", "Events"};
  // The titles stand in row 0, one per column; Cell takes the column first.
  for (int c = 0; c < 7; ++c) EXPECT_EQ(logic.view.Cell(c, 0), titles[c]) << c;
}

TEST(Create, WithoutArgumentsSettlesTheFolderAfterOpeningThePort) {
  TempDir tmp;
  ScopedCurrentDir in(tmp.path());
  Logic logic;
  // A port that refuses to open must not keep Create from settling the folder; the caption then
  // stays without a port name.
  logic.port.openFails = true;
  logic.view.folderAnswers = {tmp.path().string()};
  logic.form.Create(false);
  EXPECT_EQ(logic.view.folderTitles, std::vector<std::string>({kFirst}));
  EXPECT_TRUE(fs::exists(tmp / "tasks.tsv"));
  EXPECT_EQ(logic.view.Text(TControl::Caption), "Tarvelo");
}

TEST(FormCloseQuery, ClosesAnOpenPortAndStopsWaitingForALostOne) {
  Logic logic;
  logic.form.PortNameChange();
  logic.form.FormCloseQuery();
  EXPECT_FALSE(logic.port.open);

  // The second half opens the port anew and then loses it, so that closing the window meets a
  // running reconnect timer rather than an open port.
  logic.form.PortNameChange();
  logic.form.PortLost("gone");
  logic.form.FormCloseQuery();
  EXPECT_FALSE(logic.reconnectTimer.enabled);
  EXPECT_FALSE(logic.port.open);
}

// ---- PortNameChange ------------------------------------------------------------------------

TEST(PortNameChange, Outcomes) {
  // The leading space is part of the panel text and is compared too.
  const char* failed = " Can't open selected port";
  struct Case {
    const char* legend;
    const char* name;
    bool openBefore;
    bool openFails;
    const char* info;
    const char* caption;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"opens", "COM5", false, false, " Serial port open", "Tarvelo on port COM5", {}},
      {"reopens the port already open",
       "COM5",
       true,
       false,
       " Serial port open",
       "Tarvelo on port COM5",
       {}},
      // The port open before must have been closed: the failed open leaves it closed.
      {"already open, fails to reopen",
       "COM5",
       true,
       true,
       failed,
       "Tarvelo",
       {"Can't open port COM5: No such device; waiting for it, tried again every second"}},
      {"missing port",
       "/dev/ttyUSB7",
       false,
       true,
       failed,
       "Tarvelo",
       {"Can't open port /dev/ttyUSB7: No such device; waiting for it, tried again every second"}},
      {"no name",
       "",
       false,
       true,
       failed,
       "Tarvelo",
       {"Can't open port : No such device; waiting for it, tried again every second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Logic logic;
    logic.view.texts[TControl::PortName] = c.name;
    // The flag is set directly on the fake, so the form meets an open port that it did not open
    // itself.
    if (c.openBefore) logic.port.open = true;
    logic.port.openFails = c.openFails;
    logic.form.PortNameChange();
    EXPECT_EQ(logic.port.name, c.name);
    // The one flag openFails decides port, lamp and reconnect timer together: either the port is
    // open and lit with no wait, or it is closed and dark with the timer running.
    EXPECT_EQ(logic.port.open, !c.openFails);
    EXPECT_EQ(logic.view.lamp, !c.openFails);
    EXPECT_EQ(logic.view.Text(TControl::InfoPanel), c.info);
    EXPECT_EQ(logic.view.Text(TControl::Caption), c.caption);
    // Success leaves the log empty and shows only in panel and caption; a failure adds a single
    // line.
    EXPECT_EQ(logic.view.log, c.log);
    // A port that does not open is tried again every second.
    EXPECT_EQ(logic.reconnectTimer.enabled, c.openFails);
    // Checked for ports that open as well, where the timer has its interval but is not enabled.
    EXPECT_EQ(logic.reconnectTimer.interval, std::chrono::milliseconds(1000));
  }
}

TEST(PortNameChange, APortNotThereYetOpensWhenItComes) {
  Logic logic;
  logic.view.texts[TControl::PortName] = "/dev/ttyUSB0";
  logic.port.openFails = true;
  logic.form.Create(true);
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), " Can't open selected port");
  for (int second = 0; second < 3; ++second) {  // still not there: nothing more is said
    // Tick() returns true only if the timer was enabled, so this also proves that a failed retry
    // keeps the wait going.
    EXPECT_TRUE(logic.reconnectTimer.Tick());
    EXPECT_FALSE(logic.port.open);
  }
  // The one line comes from Create; the three failed retries added none, otherwise an absent
  // device would fill the log at one line a second.
  EXPECT_EQ(logic.view.log.size(), 1u);
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), " Can't open selected port");

  logic.port.openFails = false;  // plugged in
  EXPECT_TRUE(logic.reconnectTimer.Tick());
  EXPECT_TRUE(logic.port.open);
  EXPECT_FALSE(logic.reconnectTimer.enabled);
  EXPECT_TRUE(logic.view.lamp);
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), " Serial port open");
  EXPECT_EQ(logic.view.Text(TControl::Caption), "Tarvelo on port /dev/ttyUSB0");

  // The operator's next choice replaces the wait; closing the window ends it.
  logic.port.openFails = true;
  // The choice is made while the port is open, and the failed open starts a new wait, which the
  // closing of the window then has to end.
  logic.form.PortNameChange();
  EXPECT_TRUE(logic.reconnectTimer.enabled);
  logic.form.FormCloseQuery();
  EXPECT_FALSE(logic.reconnectTimer.enabled);
}

// ---- SendCommand and fast mode -------------------------------------------------------------

TEST(SendCommand, CaptionFirstThenTheBytesAt4800) {
  struct Case {
    const char* legend;
    bool open;
    // Opening is operation 1 and the change to 38400 is operation 2, so 3 hits SendCommand's
    // change to 4800 and 4 hits its write. 0 lets everything succeed.
    int failAt;  // counted from the Open of the set-up
    const char* caption;
    std::vector<std::string> log;
    bool written;
  };
  const Case cases[] = {
      {"written", true, 0, "Requesting ID", {"Requesting ID"}, true},
      {"no caption", true, 0, nullptr, {}, true},
      {"port closed",
       false,
       0,
       "Requesting ID",
       {"Requesting ID", "Write to COM port failed"},
       false},
      {"speed refused",
       true,
       3,
       "Requesting ID",
       {"Requesting ID", "Write to COM port failed"},
       false},
      {"write fails",
       true,
       4,
       "Requesting ID",
       {"Requesting ID", "Write to COM port failed"},
       false},
      {"write fails, no caption", true, 4, nullptr, {"Write to COM port failed"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Logic logic;
    logic.form.PortNameChange();  // operation 1
    // Closed behind the form's back, so that SendCommand itself has to cope with the closed port.
    if (!c.open) logic.port.open = false;
    logic.port.SetBaudRate(38400);  // operation 2: the line was in fast mode
    logic.port.failAt = c.failAt;
    logic.view.log.clear();
    logic.form.SendCommand(kIdRequest, c.caption);
    // The caption is logged before the port is touched, so it comes first even when the command
    // fails. Without a caption a failure is still logged.
    EXPECT_EQ(logic.view.log, c.log);
    if (c.written) {
      ASSERT_EQ(logic.port.writes.size(), 1u);
      // Each recorded write pairs the baud rate in force at that moment with the bytes, which
      // shows that the speed was changed before the write and not after it.
      EXPECT_EQ(logic.port.writes[0].first, 4800);
      EXPECT_EQ(logic.port.writes[0].second, kIdRequest);
    } else {
      EXPECT_TRUE(logic.port.writes.empty());
    }
  }
}

TEST(ModeTimerTimer, SwitchesToFastModeOnceUntilTheNextCommand) {
  Logic logic;
  logic.form.PortNameChange();
  // Enabled by hand, so the test does not depend on which exchange normally starts this timer.
  logic.modeTimer.SetEnabled(true);
  EXPECT_TRUE(logic.modeTimer.Tick());
  EXPECT_FALSE(logic.modeTimer.enabled);
  EXPECT_EQ(logic.port.baud, 38400);
  EXPECT_EQ(logic.view.log, std::vector<std::string>({"Change to MLR fast mode"}));
  // The handler has switched its own timer off, so a second tick does nothing and fast mode is
  // entered once.
  EXPECT_FALSE(logic.modeTimer.Tick());

  logic.form.SendCommand(kIdRequest, "Requesting ID");
  ASSERT_EQ(logic.port.writes.size(), 1u);
  EXPECT_EQ(logic.port.writes[0].first, 4800);
}

// ---- A device that vanishes and comes back -------------------------------------------------

TEST(PortLost, ClosesShowsWhyAndReopensWhenTheDeviceIsBack) {
  Logic logic;
  logic.form.PortNameChange();
  // The state is forced to a running transfer without any exchange with a device, so that the loss
  // has something to abandon.
  TMainFormTestAccess::SetState(logic.form, stTRK);
  logic.view.log.clear();

  // The loss arrives through the port's callback here, which also checks that the form has
  // connected itself to it; other tests call PortLost directly.
  logic.port.OnLost("Input/output error");
  EXPECT_FALSE(logic.port.open);
  EXPECT_FALSE(logic.view.lamp);
  // The transfer under way is abandoned (ALostPortAbandonsTheTransfer... in the download tests).
  const std::string lost =
      " Download abandoned: the serial port was lost; it is downloaded again when it answers";
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), lost);
  EXPECT_EQ(logic.form.State(), stIDLE);
  EXPECT_EQ(logic.view.Text(TControl::Caption), "Tarvelo");
  EXPECT_EQ(logic.view.log,
            std::vector<std::string>({"Serial port COM3 lost: Input/output error"}));
  EXPECT_TRUE(logic.reconnectTimer.enabled);
  EXPECT_EQ(logic.reconnectTimer.interval, std::chrono::milliseconds(1000));

  // The first report has already closed the port, and a loss reported for a closed port is
  // ignored.
  logic.port.OnLost("again");  // a second report of the same loss says nothing new
  EXPECT_EQ(logic.view.log.size(), 1u);

  logic.port.openFails = true;  // still away
  EXPECT_TRUE(logic.reconnectTimer.Tick());
  EXPECT_TRUE(logic.reconnectTimer.enabled);
  EXPECT_FALSE(logic.port.open);
  // A failed retry must not replace the message with " Can't open selected port", or the operator
  // would no longer see why the download stopped.
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), lost);
  EXPECT_EQ(logic.view.log.size(), 1u);

  logic.port.openFails = false;  // back
  EXPECT_TRUE(logic.reconnectTimer.Tick());
  EXPECT_FALSE(logic.reconnectTimer.enabled);
  EXPECT_TRUE(logic.port.open);
  EXPECT_EQ(logic.port.name, "COM3");
  EXPECT_TRUE(logic.view.lamp);
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), " Serial port open");
  EXPECT_EQ(logic.view.Text(TControl::Caption), "Tarvelo on port COM3");
  // The return of the device shows in lamp, panel and caption, but is not logged.
  EXPECT_EQ(logic.view.log.size(), 1u);
}

TEST(PortLost, ThePortThatTheOperatorPicksReplacesTheWait) {
  Logic logic;
  logic.form.PortNameChange();
  logic.form.PortLost("gone");
  logic.view.texts[TControl::PortName] = "COM4";
  logic.form.PortNameChange();
  // Were the timer still running, it would go on trying to open a port although COM4 is already in
  // use.
  EXPECT_FALSE(logic.reconnectTimer.enabled);
  EXPECT_EQ(logic.port.name, "COM4");
  EXPECT_TRUE(logic.port.open);
}

TEST(PortLost, IgnoredWhileThePortIsClosed) {
  Logic logic;
  logic.port.openFails = true;
  logic.form.PortNameChange();
  logic.view.log.clear();
  // Emptied by hand, because the failed open has just written to the panel; any text found
  // afterwards must come from PortLost.
  logic.view.texts[TControl::InfoPanel].clear();
  logic.form.PortLost("gone");
  EXPECT_TRUE(logic.view.log.empty());
  EXPECT_EQ(logic.view.Text(TControl::InfoPanel), "");
}

}  // namespace

namespace {

// ---- The program told to end (a signal) ----------------------------------------------------

TEST(CancelForExit, ATransferUnderWayIsCancelledAt4800AndNothingElse) {
  struct Case {
    TDownloadState state;
    bool cancelled;
  };
  // Three states in which a transfer is running, and two in which there is nothing to cancel.
  for (const Case c : {Case{stTRK, true}, Case{stWPT, true}, Case{stIDENT, true},
                       Case{stIDLE, false}, Case{stDONE, false}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    Logic logic;
    logic.form.PortNameChange();
    logic.port.SetBaudRate(38400);  // the line in fast mode
    TMainFormTestAccess::SetState(logic.form, c.state);
    logic.port.writes.clear();
    // The return value tells the caller whether a cancel command was sent.
    EXPECT_EQ(logic.form.CancelForExit(), c.cancelled);
    if (c.cancelled) {
      ASSERT_EQ(logic.port.writes.size(), 1u);
      // The line was left at 38400 above, so the cancel has to bring the speed down to 4800 before
      // it writes.
      EXPECT_EQ(logic.port.writes[0].first, 4800);
      EXPECT_EQ(logic.port.writes[0].second, "$PMLR,06,00,02A9\r\n");
      EXPECT_FALSE(TMainForm::Downloading(logic.form.State()));
    } else {
      EXPECT_TRUE(logic.port.writes.empty());
      // With no transfer running, the call neither writes to the port nor changes the state, so a
      // finished download still counts as finished.
      EXPECT_EQ(logic.form.State(), c.state);
    }
    // Cancelling for exit is not a lost port and must not start a wait for one.
    EXPECT_FALSE(logic.reconnectTimer.enabled);
  }
}

}  // namespace
