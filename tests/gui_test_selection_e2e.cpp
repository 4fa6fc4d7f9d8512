// The official's whole round, end to end: the program's windows (offscreen) download a flight
// from the simulated logger on a pseudo-terminal; rows of the segments table and a task window
// are saved as real files in a temporary working directory; a save that cannot be written.
#include <gtest/gtest.h>

#if !defined(TARVELO_SIM_PATH)
TEST(SelectionEndToEnd, NotBuilt) {
  GTEST_SKIP() << "the simulator is not built on this platform";
}
#else

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/CompetitorDlg.h"
#include "dialogs/DialogMessages.h"
#include "dialogs/SerialNumbersDlg.h"
#include "support/QtFakes.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "views/RegisterPane.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Three recordings more than a minute apart, a fix every 5 s (a longer gap would start a new
// recording), one pilot event in each. The positions lie on whole units of the logger's angle
// encoding, so they come back to the same minutes.
const char kFlight[] =
    "AXXXSIM\r\n"
    "HFDTE150704\r\n"
    "B0900004500000N00701875EA0050000500\r\n"
    "B0900054500000N00701875EA0051000510\r\n"
    "E090007PEV\r\n"
    "B0900104500000N00701875EA0052000520\r\n"
    "B0900154500000N00701875EA0053000530\r\n"
    "B0900204500000N00701875EA0054000540\r\n"
    "B0901404624375N00826250EA0060000600\r\n"
    "B0901454624375N00826250EA0061000610\r\n"
    "B0901504624375N00826250EA0062000620\r\n"
    "E090152PEV\r\n"
    "B0901554624375N00826250EA0063000630\r\n"
    "B0902004624375N00826250EA0064000640\r\n"
    "B0903204748750N00701875EA0070000700\r\n"
    "E090322PEV\r\n"
    "B0903254748750N00701875EA0071000710\r\n"
    "B0903304748750N00701875EA0072000720\r\n"
    "B0903354748750N00701875EA0073000730\r\n"
    "B0903404748750N00701875EA0074000740\r\n";

// The records of the third recording in a saved file: each pilot event followed by a fix at
// its own time with the position of the fix before it.
const std::vector<std::string> kRecording3 = {
    "B0903204748750N00701875EA0070000700", "E090322PEV",
    "B0903224748750N00701875EA0070000700", "B0903254748750N00701875EA0071000710",
    "B0903304748750N00701875EA0072000720", "B0903354748750N00701875EA0073000730",
    "B0903404748750N00701875EA0074000740",
};

std::vector<std::string> Recordings2And3() {
  std::vector<std::string> records = {
      "B0901404624375N00826250EA0060000600", "B0901454624375N00826250EA0061000610",
      "B0901504624375N00826250EA0062000620", "E090152PEV",
      "B0901524624375N00826250EA0062000620", "B0901554624375N00826250EA0063000630",
      "B0902004624375N00826250EA0064000640",
  };
  records.insert(records.end(), kRecording3.begin(), kRecording3.end());
  return records;
}

// The B and E records of an IGC file, in file order, without their line ends.
std::vector<std::string> FixesAndEvents(const fs::path& file) {
  std::vector<std::string> records;
  std::istringstream in(TempDir::Read(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == 'B' || line[0] == 'E')) records.push_back(line);
  }
  return records;
}

using NoMessages = TRecordedMessages;

constexpr auto S = Latin1Bytes;

// With TARVELO_GUIDE_SHOTS set to a folder, the main window is pictured there at the steps of
// the guide (under a real display, for the documentation), in the program's own font size.
const char* GuideShots() {
  const char* dir = std::getenv("TARVELO_GUIDE_SHOTS");
  return dir && *dir ? dir : nullptr;
}

void Picture(QtMainWindow& window, const char* name) {
  if (!GuideShots()) return;
  // The register as it stands once its folder settles: the file just saved counted.
  if (window.RegisterPane) {
    window.RegisterPane->Refresh();
    window.RegisterPane->WaitForRegister();
  }
  QApplication::processEvents();
  window.grab().save(QString::fromLocal8Bit(GuideShots()) + "/" + name);
}

TEST(SelectionEndToEnd, DownloadSelectAndSave) {
  QApplication::setApplicationName("Tarvelo");
  if (GuideShots()) {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
  }
  TempDir dir;
  const fs::path work = dir / "work";
  fs::create_directory(work);
  TempDir::Write(dir / "flight.igc", kFlight);
  TempDir::Write(work / "tasks.tsv",
                 "01\t2004/07/15\t10:00:00\t17:30:00\r\n02\t2004/07/15\t09:03:30\t09:03:35\r\n");
  TempDir::Write(work / "loggers.tsv", "123456\t042\tAnna Example\r\n");
  ScopedCurrentDir in(work);

  TSimProcess sim({"--igc", (dir / "flight.igc").string(), "--serial", "123456"});
  ASSERT_FALSE(sim.path().empty());
  NoMessages messages;
  TStartOptions options;
  options.hasArguments = true;
  options.port = QString::fromStdString(sim.path());
  TTarvelo tarvelo(options, nullptr, {}, &messages);
  EXPECT_TRUE(messages.errors.empty());
  QtMainWindow& window = tarvelo.MainWindow();
  window.resize(window.minimumSize());
  window.show();

  // The download runs by itself from the first time sentence.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.InfoPanel->text().startsWith(" Download complete"); }, 60000))
      << S(window.InfoPanel->text());
  EXPECT_EQ(S(window.InfoPanel->text()), " Download complete. You may save track...");
  EXPECT_EQ(S(window.CompetNo->text()), "042");
  EXPECT_EQ(S(window.PilotNames->text()), "Anna Example");
  ASSERT_EQ(window.SegmentsGrid->rowCount(), 3);
  Picture(window, "after-download.png");

  // Rows 2 to 3: a click on row 2, then a shift-click on row 3.
  window.SelectionControl->setCurrentWidget(window.TabMan);
  QtSegmentsGrid& grid = *window.SegmentsGrid;
  const auto rowCentre = [&](int row) {
    return grid.visualRect(grid.model()->index(row - 1, 2)).center();
  };
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rowCentre(2));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(3));
  EXPECT_EQ(S(window.ManFrom->text()), "2004/07/15  09:01:40");
  EXPECT_EQ(S(window.ManTo->text()), "2004/07/15  09:03:40");
  EXPECT_EQ(S(window.ManPoints->text()), "10");
  EXPECT_EQ(S(window.ManEvents->text()), "2");
  ASSERT_TRUE(window.ManSave->isEnabled());

  QTest::mouseClick(window.ManSave, Qt::LeftButton);
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T01V1_Anna_Example.igc saved");
  EXPECT_EQ(FixesAndEvents(work / "042T01V1_Anna_Example.igc"), Recordings2And3());
  Picture(window, "manual-selection.png");

  QTest::mouseClick(window.ManSave, Qt::LeftButton);
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T01V2_Anna_Example.igc saved");
  EXPECT_EQ(FixesAndEvents(work / "042T01V2_Anna_Example.igc"), Recordings2And3());

  // The status stays while the logger, still connected, is identified again and again.
  const auto requests = [&] { return window.LogLines().count("Requesting ID"); };
  const auto before = requests();
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests() >= before + 2; }, 30000));
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T01V2_Anna_Example.igc saved");

  // Task 02, picked from the list: its window touches only the third recording.
  window.SelectionControl->setCurrentWidget(window.TabTask);
  const int task02 = window.WindowTask->findText("02");
  ASSERT_GE(task02, 0);
  window.WindowTask->setCurrentIndex(task02);
  emit window.WindowTask->activated(task02);
  EXPECT_EQ(S(window.Date->text()), "2004/07/15");
  EXPECT_EQ(S(window.TimePoints->text()), "5");
  EXPECT_EQ(S(window.TimeEvents->text()), "1");
  ASSERT_TRUE(window.TimeSave->isEnabled());
  QTest::mouseClick(window.TimeSave, Qt::LeftButton);
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T02V1_Anna_Example.igc saved");
  EXPECT_EQ(FixesAndEvents(work / "042T02V1_Anna_Example.igc"), kRecording3);
  Picture(window, "task-window.png");

  // The working directory taken away and a regular file put in its place: not even root can
  // create a file there.
  fs::remove_all(work);
  TempDir::Write(work, "not a directory");
  window.SelectionControl->setCurrentWidget(window.TabMan);
  QTest::mouseClick(window.ManSave, Qt::LeftButton);
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T01V1_Anna_Example.igc couldn't be saved");
  EXPECT_EQ(S(window.ManFrom->text()), "2004/07/15  09:01:40");
  EXPECT_EQ(S(window.ManPoints->text()), "10");
  EXPECT_EQ(S(window.TimePoints->text()), "5");
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_TRUE(window.ManSave->isEnabled());
  EXPECT_EQ(TempDir::Read(work), "not a directory");
}

// Runs `gpsbabel` reading `igc` as IGC; its exit status and what it wrote as GPX, or -1 when
// it is not installed.
int GpsBabel(const fs::path& igc, const fs::path& gpx) {
  if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0) return -1;
  const std::string command =
      "gpsbabel -i igc -f '" + igc.string() + "' -o gpx -F '" + gpx.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A logger the list does not know, in a list kept in a Western code page: the save asks who
// carries it, names the file in plain ASCII, keeps the names' bytes in the file's encoding,
// and adds the logger to the list.
TEST(SelectionEndToEnd, AnUnknownLoggerIsNamedAndListedAtItsSave) {
  QApplication::setApplicationName("Tarvelo");
  TempDir dir;
  const fs::path work = dir / "work";
  fs::create_directory(work);
  TempDir::Write(dir / "flight.igc", kFlight);
  TempDir::Write(work / "tasks.tsv", "01\t2004/07/15\t09:00:00\t09:05:00\r\n");
  const std::string list = "111111\t001\tJos\xE9 Known\r\n";  // Latin-1
  TempDir::Write(work / "loggers.tsv", list);
  ScopedCurrentDir in(work);

  TSimProcess sim({"--igc", (dir / "flight.igc").string(), "--serial", "123456"});
  ASSERT_FALSE(sim.path().empty());
  NoMessages messages;
  TStartOptions options;
  options.hasArguments = true;
  options.port = QString::fromStdString(sim.path());
  TTarvelo tarvelo(options, nullptr, {}, &messages);
  QtMainWindow& window = tarvelo.MainWindow();
  window.show();
  // The prompt itself, answered as the official would: letters do not go into the id box.
  std::vector<TCompetitorEntry> proposals;
  window.askCompetitor = [&](const TCompetitorEntry& proposal) -> std::optional<TCompetitorEntry> {
    proposals.push_back(proposal);
    TCompetitorDlg prompt(&window, proposal, tarvelo.SerialNumbers().List().encoding);
    QTest::keyClicks(prompt.IdEdit, "0a4");
    EXPECT_FALSE(prompt.Buttons->button(QDialogButtonBox::Save)->isEnabled());
    QTest::keyClicks(prompt.IdEdit, "2");
    EXPECT_EQ(S(prompt.IdEdit->text()), "042");
    EXPECT_TRUE(prompt.Buttons->button(QDialogButtonBox::Save)->isEnabled());
    prompt.NamesEdit->setText(QString::fromUtf8("Zoë Müller"));
    EXPECT_TRUE(prompt.AddToList->isChecked());
    return prompt.Entry();
  };

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.InfoPanel->text().startsWith(" Download complete"); }, 120000))
      << S(window.InfoPanel->text());
  EXPECT_EQ(S(window.CompetNo->text()), "???");
  window.SelectionControl->setCurrentWidget(window.TabTask);
  window.WindowTask->setCurrentIndex(window.WindowTask->findText("01"));
  emit window.WindowTask->activated(window.WindowTask->findText("01"));
  ASSERT_TRUE(window.TimeSave->isEnabled());
  QTest::mouseClick(window.TimeSave, Qt::LeftButton);

  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].serialNumber, "123456");
  EXPECT_EQ(proposals[0].id, "") << "no placeholder in the prompt";
  EXPECT_EQ(S(window.InfoPanel->text()), " 042T01V1_Zoe_Muller.igc saved");
  const fs::path saved = work / "042T01V1_Zoe_Muller.igc";
  const std::string igc = TempDir::Read(saved);
  EXPECT_NE(igc.find("HSPLTPILOT:Zo\xEB M\xFCller\r\n"), std::string::npos)
      << "the names' bytes in the list's own encoding";
  EXPECT_NE(igc.find("HPCIDCOMPETITIONID:042\r\n"), std::string::npos);
  EXPECT_EQ(TempDir::Read(work / "loggers.tsv"), list + "123456\t042\tZo\xEB M\xFCller\r\n");
  EXPECT_EQ(tarvelo.SerialNumbers().List().FindCompetitorId("123456"), "042");
  EXPECT_TRUE(window.CompetNo->isReadOnly()) << "known from now on";

  const int babel = GpsBabel(saved, dir / "saved.gpx");
  if (babel < 0) GTEST_SKIP() << "gpsbabel is not installed";
  EXPECT_EQ(babel, 0) << "GPSBabel opens the saved file";
  EXPECT_NE(TempDir::Read(dir / "saved.gpx").find("<trkpt"), std::string::npos);
}

}  // namespace

#endif
