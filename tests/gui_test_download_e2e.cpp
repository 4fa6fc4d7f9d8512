// The whole program against the logger simulator on a pseudo-terminal: the real window
// (offscreen), the real serial port, the real files.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogMessages.h"
#include "support/SimQProcess.h"
#include "support/TempDir.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace {

// ---- The flight handed to the simulator, written here as an IGC file ------------------------

// Milli-minutes of arc: degrees * 60000 + minutes * 1000, negative south and west.
struct Fix {
  int time;  // seconds after 10:00:00
  int lat;
  int lon;
  int alt;  // metres
};
struct Flight {
  std::vector<Fix> fixes;
  std::vector<int> events;  // seconds after 10:00:00
};

// Three recordings: 200 fixes a second apart; 61 s later 300 fixes two seconds apart; an hour
// later 100 fixes three seconds apart in the southern and western quarter. One pilot event
// falls in the first gap, one in the second recording, one in the third.
Flight TestFlight() {
  Flight f;
  int i = 0;
  auto add = [&](int time, int sign) {
    f.fixes.push_back({time, sign * (46 * 60000 + 30000 + i * 13),
                       sign * (7 * 60000 + 15000 + i * 17), 500 + (i * 7) % 1000});
    ++i;
  };
  for (int k = 0; k < 200; ++k) add(k, 1);
  for (int k = 0; k < 300; ++k) add(260 + 2 * k, 1);
  for (int k = 0; k < 100; ++k) add(4458 + 3 * k, -1);
  f.events = {230, 361, 4489};
  return f;
}

std::string Clock(int seconds) {
  const int t = 10 * 3600 + seconds;
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", t / 3600, t / 60 % 60, t % 60);
  return text;
}

std::string Angle(int milli, int degreeDigits, char positive, char negative) {
  const int a = milli < 0 ? -milli : milli;
  char text[16];
  std::snprintf(text, sizeof text, "%0*d%05d%c", degreeDigits, a / 60000, a % 60000,
                milli < 0 ? negative : positive);
  return text;
}

std::string BRecord(int time, int lat, int lon, int alt) {
  char altitude[16];
  std::snprintf(altitude, sizeof altitude, "%05d%05d", alt, alt);
  return "B" + Clock(time) + Angle(lat, 2, 'N', 'S') + Angle(lon, 3, 'E', 'W') + "A" + altitude;
}

std::string IgcText(const Flight& f) {
  std::string text = "AXXXTEST\r\nHFDTE010524\r\n";
  size_t e = 0;
  for (const Fix& fix : f.fixes) {
    while (e < f.events.size() && f.events[e] < fix.time)
      text += "E" + Clock(f.events[e++]) + "PEV\r\n";
    text += BRecord(fix.time, fix.lat, fix.lon, fix.alt) + "\r\n";
  }
  return text + "G\r\n";
}

// The B and E records a download of the flight must give: every fix, and before the first fix
// after a pilot event, its E record and a B record at its time with the fix before it.
std::vector<std::string> ExpectedRecords(const Flight& f) {
  std::vector<std::string> records;
  size_t e = 0;
  for (size_t k = 0; k < f.fixes.size(); ++k) {
    const Fix& fix = f.fixes[k];
    while (e < f.events.size() && f.events[e] < fix.time) {
      const Fix& before = f.fixes[k - 1];
      records.push_back("E" + Clock(f.events[e]) + "PEV");
      records.push_back(BRecord(f.events[e], before.lat, before.lon, before.alt));
      ++e;
    }
    records.push_back(BRecord(fix.time, fix.lat, fix.lon, fix.alt));
  }
  return records;
}

// The B and E records of an IGC file, in order.
std::vector<std::string> FixAndEventRecords(const std::string& igc) {
  std::vector<std::string> records;
  size_t at = 0;
  while (at < igc.size()) {
    size_t end = igc.find('\n', at);
    if (end == std::string::npos) end = igc.size();
    std::string line = igc.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == 'B' || line[0] == 'E')) records.push_back(line);
    at = end + 1;
  }
  return records;
}

// Positions pass through the logger's units of 180/2^31 degree and are truncated on the way
// out: a written minute may be one thousandth below the one given.
bool SameRecord(const std::string& got, const std::string& want) {
  if (got.size() != want.size() || got[0] != want[0]) return false;
  if (got[0] == 'E') return got == want;
  auto near = [&](size_t from, size_t n) {
    const int a = std::stoi(got.substr(from, n)), b = std::stoi(want.substr(from, n));
    return a == b || a == b - 1;
  };
  return got.substr(0, 9) == want.substr(0, 9) && near(9, 5) && got[14] == want[14] &&
         got.substr(15, 3) == want.substr(15, 3) && near(18, 5) &&
         got.substr(23) == want.substr(23);
}

// ---- The simulator and the program ---------------------------------------------------------

// The answers to the window's questions, each question kept.
struct AskedMessages : IDialogMessages {
  void Error(const std::string& text) override { errors.push_back(text); }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  void Inform(const std::string&) override {}
  std::vector<std::string> errors, questions;
  bool answer = false;
};

class EndToEnd : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  Simulator sim;
  AskedMessages messages;
  std::unique_ptr<TTarvelo> app;

  void SetUp() override {
    if (!kSimPath) GTEST_SKIP() << "no logger simulator on this system";
  }
  // A failure shows what both ends saw: the program's log and the simulator's transcript.
  void TearDown() override {
    if (HasFailure() && app) {
      std::fprintf(stderr, "---- program log\n%s\n", qPrintable(Window().LogLines().join('\n')));
      std::fprintf(stderr, "---- simulator transcript\n%s\n",
                   TempDir::Read(dir / "sim.transcript").c_str());
    }
    app.reset();
  }

  // The simulator with `arguments`, then the program on its terminal, in a working directory
  // whose logger list holds `loggers`.
  // The program opens `port` when given (a link the simulator makes), else the terminal.
  void Start(const QStringList& arguments, const std::string& loggers, const QString& port = {}) {
    TempDir::Write(dir / "loggers.tsv", loggers);
    TempDir::Write(dir / "tasks.tsv", "");
    ASSERT_TRUE(sim.Start(arguments, QString::fromStdString((dir / "sim.transcript").string())));
    TStartOptions options;
    options.hasArguments = true;
    options.port = port.isEmpty() ? sim.Tty() : port;
    app = std::make_unique<TTarvelo>(options, nullptr, QtMainWindow::FolderChooser{}, &messages);
    ASSERT_TRUE(Window().Port().Connected()) << Window().Port().ErrorText();
  }
  QtMainWindow& Window() { return app->MainWindow(); }
  TMainForm& Logic() { return Window().Logic(); }
  std::string Info() { return Window().InfoPanel->text().toStdString(); }

  // Runs the event loop until `done` holds; false when it never does (a hang guard, not a
  // measure of speed).
  static bool RunUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 120000); }
  int LogCount(const QString& line) { return static_cast<int>(Window().LogLines().count(line)); }

  std::vector<std::filesystem::path> IgcFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".igc") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string Cell(int row, int column) {
    const QTableWidgetItem* item = Window().SegmentsGrid->item(row - 1, column);
    return item ? item->text().toStdString() : std::string();
  }

  // The test flight, through the simulator with the fault flags `faults`.
  void StartFaulty(const Flight& flight, const QStringList& faults, const QString& port = {}) {
    TempDir::Write(dir / "flight.in", IgcText(flight));
    Start(QStringList{"--igc", QString::fromStdString((dir / "flight.in").string()), "--no-pace",
                      "--serial", "E2E004"} +
              faults,
          "E2E004\t042\tAnn Pilot\r\n", port);
  }
  bool Complete() { return Info() == " Download complete. You may save track..."; }
  // The B and E records of the one automatic file against the flight, and byte for byte
  // against those of a download forced afterwards, once the line has no fault left.
  void ExpectSameAsACleanDownload(const Flight& flight);
};

void ExpectFlight(const std::string& igc, const Flight& flight) {
  const std::vector<std::string> got = FixAndEventRecords(igc);
  const std::vector<std::string> want = ExpectedRecords(flight);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(SameRecord(got[i], want[i]))
        << "record " << i << ": " << got[i] << " for " << want[i];
}

TEST_F(EndToEnd, AWholeDownloadThenTheSameLoggerAgainThenForced) {
  const Flight flight = TestFlight();
  TempDir::Write(dir / "flight.in", IgcText(flight));
  Start({"--igc", QString::fromStdString((dir / "flight.in").string()), "--no-pace", "--serial",
         "E2E001"},
        "E2E001\t042\tAnn Pilot\r\n");

  ASSERT_TRUE(RunUntil([&] { return Logic().Flight().segments.size() == 3; }));
  EXPECT_EQ(Info(), " Download complete. You may save track...");
  EXPECT_EQ(Window().DownloadButton->text(), "Force download");
  EXPECT_EQ(Window().LoggerSN->text(), "E2E001");
  EXPECT_EQ(Window().LoggerType->text(), "MLR SIM 24");
  EXPECT_EQ(Window().CompetNo->text(), "042");
  EXPECT_EQ(Window().PilotNames->text(), "Ann Pilot");
  EXPECT_TRUE(Window().CompetNo->isReadOnly());
  EXPECT_TRUE(Window().PilotNames->isReadOnly());

  const std::vector<std::vector<std::string>> rows = {
      {"1", "2024/05/01  10:00:00", "2024/05/01  10:03:19", "", " 0:03:19", "200", ""},
      {"2", "2024/05/01  10:04:20", "2024/05/01  10:14:18", " 0:01:01", " 0:09:58", "300", "2"},
      {"3", "2024/05/01  11:14:18", "2024/05/01  11:19:15", " 1:00:00", " 0:04:57", "100", "1"},
  };
  ASSERT_EQ(Window().SegmentsGrid->rowCount(), 3);
  for (int r = 1; r <= 3; ++r)
    for (int c = 0; c < 7; ++c)
      EXPECT_EQ(Cell(r, c), rows[r - 1][c]) << "row " << r << " col " << c;

  auto files = IgcFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("E2E001-"));
  const std::string first = TempDir::Read(files[0]);
  ExpectFlight(first, flight);

  // The logger stays connected: identified again and again, downloaded no more.
  const int identified = LogCount("evIDNT");
  ASSERT_TRUE(RunUntil([&] { return LogCount("evIDNT") >= identified + 2; }));
  EXPECT_EQ(LogCount("Requesting WAYPOINTS"), 1);
  EXPECT_EQ(IgcFiles().size(), 1u);

  // Forced: the same logger downloads again from the start.
  Window().DownloadButton->click();
  EXPECT_TRUE(Logic().Flight().segments.empty());
  EXPECT_EQ(Window().LoggerSN->text(), "");
  ASSERT_TRUE(RunUntil([&] { return Logic().Flight().segments.size() == 3; }));
  EXPECT_EQ(LogCount("Requesting WAYPOINTS"), 2);
  files = IgcFiles();
  ASSERT_EQ(files.size(), 2u);
  ExpectFlight(TempDir::Read(files[1]), flight);
}

TEST_F(EndToEnd, CancelInTheMiddleOfTheTrackOfALoggerNotInTheList) {
  Start({"--generate", "3000", "--serial", "E2E002"}, "OTHER\t001\tSomeone\r\n");

  ASSERT_TRUE(RunUntil([&] { return Logic().Flight().track.size() >= 300; }));
  EXPECT_EQ(Window().CompetNo->text(), "???");
  EXPECT_EQ(Window().PilotNames->text(), "????????????");
  EXPECT_FALSE(Window().CompetNo->isReadOnly());
  EXPECT_FALSE(Window().PilotNames->isReadOnly());
  ASSERT_EQ(Window().DownloadButton->text(), "Cancel download");

  Window().DownloadButton->click();
  EXPECT_EQ(Logic().State(), stIDLE);
  EXPECT_EQ(Logic().Parser(), nullptr);
  EXPECT_EQ(Info(), " Download cancelled");
  const size_t received = Logic().Flight().track.size();
  EXPECT_LT(received, 3000u);

  // The logger goes back to sentences; it is the one held, so nothing more is downloaded.
  ASSERT_TRUE(RunUntil([&] { return Logic().State() == stDONE; }));
  EXPECT_EQ(Info(), " Download cancelled");
  EXPECT_EQ(Logic().Flight().track.size(), received);
  EXPECT_EQ(LogCount("evTND"), 0);
  EXPECT_EQ(LogCount("Requesting TRACKS"), 1);
  EXPECT_TRUE(IgcFiles().empty());
}

void EndToEnd::ExpectSameAsACleanDownload(const Flight& flight) {
  const auto files = IgcFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string faulty = TempDir::Read(files[0]);
  ExpectFlight(faulty, flight);
  Window().DownloadButton->click();  // Force download
  ASSERT_TRUE(RunUntil([&] { return IgcFiles().size() == 2 && Complete(); }));
  const auto again = IgcFiles();
  const auto clean = again[0] == files[0] ? again[1] : again[0];
  EXPECT_EQ(FixAndEventRecords(faulty), FixAndEventRecords(TempDir::Read(clean)));
}

TEST_F(EndToEnd, AfterAStallOfLessThan5sTheDownloadGoesOn) {
  const Flight flight = TestFlight();
  StartFaulty(flight, {"--stall-after", "300", "--stall-for", "2"});
  ASSERT_TRUE(RunUntil([&] { return Complete(); }));
  EXPECT_EQ(LogCount("Requesting WAYPOINTS"), 1);
  ExpectSameAsACleanDownload(flight);
}

TEST_F(EndToEnd, AfterAStallTheFlightIsWholeWithoutTheOfficial) {
  const Flight flight = TestFlight();
  StartFaulty(flight, {"--stall-after", "300"});
  ASSERT_TRUE(RunUntil([&] { return Info().starts_with(" Download stopped: no data"); }));
  EXPECT_EQ(Window().DownloadButton->text(), "Force download");
  ASSERT_TRUE(RunUntil([&] { return Complete(); }));
  EXPECT_EQ(LogCount("No data from the logger for 5 s: transfer stopped"), 1);
  EXPECT_EQ(LogCount("Requesting WAYPOINTS"), 2);
  ExpectSameAsACleanDownload(flight);
}

TEST_F(EndToEnd, AfterAnUnplugAndReplugTheFlightIsWholeWithoutTheOfficial) {
  const Flight flight = TestFlight();
  const QString link = QString::fromStdString((dir / "ttyLOGGER").string());
  StartFaulty(flight, {"--link", link, "--hangup-after", "300", "--hangup-return", "1.5"}, link);
  ASSERT_TRUE(RunUntil([&] { return Info().starts_with(" Download abandoned"); }));
  EXPECT_FALSE(Window().Port().Connected());
  EXPECT_TRUE(Logic().Parser() == nullptr);
  ASSERT_TRUE(RunUntil([&] { return Complete(); }));
  EXPECT_EQ(LogCount("Requesting WAYPOINTS"), 2);
  ExpectSameAsACleanDownload(flight);
}

TEST_F(EndToEnd, AfterDamageInOnePassTheFlightIsWholeWithoutTheOfficial) {
  const Flight flight = TestFlight();
  // The frames: start 0, 256, 256 and 88 records in 1 to 3, end 4.
  StartFaulty(flight, {"--damage", "1:1,3"});
  ASSERT_TRUE(RunUntil([&] { return Complete(); }));
  // Frame 2 verified is kept: only the damaged frames are missing.
  EXPECT_EQ(LogCount("Reading again: 2 frames not yet read whole"), 1);
  EXPECT_EQ(LogCount("Requesting TRACKS"), 2);
  EXPECT_EQ(LogCount("Requesting WAYPOINTS"), 1);
  ExpectSameAsACleanDownload(flight);
}

TEST_F(EndToEnd, FramesDamagedInEveryPassLeaveOnlyWhatTheLoggerHolds) {
  const Flight flight = TestFlight();
  StartFaulty(flight, {"--damage", "0:2"});
  ASSERT_TRUE(RunUntil([&] { return Info().ends_with("press Force download to try again"); }));
  EXPECT_EQ(Info(),
            " Download incomplete: 256 track points missing; press Force download to try again");
  EXPECT_EQ(LogCount("Requesting TRACKS"), 9);  // three downloads of three passes
  // Every file: the records of the flight but those of the fixes in frame 2, in order.
  std::vector<std::string> want = ExpectedRecords(flight);
  const std::vector<std::string> lost = [&] {
    std::vector<std::string> records;
    for (size_t k = 256; k < 512; ++k) {
      const Fix& f = flight.fixes[k];
      records.push_back(BRecord(f.time, f.lat, f.lon, f.alt));
    }
    return records;
  }();
  want.erase(std::remove_if(want.begin(), want.end(),
                            [&](const std::string& r) {
                              return std::find(lost.begin(), lost.end(), r) != lost.end();
                            }),
             want.end());
  // Three downloads, one automatic file, which says what it lacks.
  const auto files = IgcFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string igc = TempDir::Read(files[0]);
  EXPECT_NE(igc.find("\r\nLBRLSINCDOWNLOADINCOMPLETE:256 track points missing\r\n"),
            std::string::npos);
  const std::vector<std::string> got = FixAndEventRecords(igc);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(SameRecord(got[i], want[i])) << "record " << i << ": " << got[i];

  // Save asks first, in a box that says the flight is incomplete; no is nothing saved.
  Window().SelectionControl->setCurrentWidget(Window().TabMan);
  Logic().SegmentsGridSelectCell(0, 1);
  ASSERT_TRUE(Window().ManSave->isEnabled());
  QTest::mouseClick(Window().ManSave, Qt::LeftButton);
  ASSERT_EQ(messages.questions.size(), 1u);
  EXPECT_NE(messages.questions[0].find("This flight is incomplete"), std::string::npos)
      << messages.questions[0];
  EXPECT_NE(messages.questions[0].find("256 track points missing"), std::string::npos);
  EXPECT_EQ(Info(), " Nothing saved: the flight is incomplete");
  EXPECT_EQ(IgcFiles().size(), 1u);
  messages.answer = true;
  QTest::mouseClick(Window().ManSave, Qt::LeftButton);
  EXPECT_EQ(Info(), " 042T01V1_Ann_Pilot.igc saved");
  EXPECT_NE(TempDir::Read(dir / "042T01V1_Ann_Pilot.igc")
                .find("\r\nLBRLSINCDOWNLOADINCOMPLETE:256 track points missing\r\n"),
            std::string::npos);
}

}  // namespace
