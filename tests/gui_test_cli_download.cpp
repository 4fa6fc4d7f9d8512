// tarvelo-cli download and ports as a script runs them: the real program as a child process
// against the logger simulator on a pseudo-terminal, in real working folders. Its files are
// compared with those of the real window (offscreen) downloading the same flight, and each
// exit status is brought about by the fault it stands for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#if !defined(TARVELO_SIM_PATH) || !defined(TARVELO_CLI_PATH)
TEST(CliDownload, NotBuilt) {
  GTEST_SKIP() << "the simulator is not built on this platform";
}
#else

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "desk/IgcReader.h"
#include "desk/Journal.h"
#include "support/CliFolder.h"
#include "support/Cores.h"
#include "support/QtFakes.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "window/QtImport.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace fs = std::filesystem;

namespace {

// A flight of 15 July 2004: 400 fixes a second apart from 09:00:00, a minute's gap, then 200
// fixes two seconds apart; a pilot event in each recording. Task 01's window takes the second
// recording only.
std::string FlightIgc() {
  return TwoRecordingFlightIgc(400, 200, "E090202PEV", "E090919PEV");
}

const char kSerial[] = "CLI042";
const char kLoggers[] = "CLI042\t007\tAnna Example\r\n";
const char kTasks[] =
    "01\t2004/07/15\t09:07:40\t09:20:00\r\n"
    "02\t2004/07/16\t09:00:00\t10:00:00\r\n";

constexpr auto S = Latin1Bytes;

// A working folder with the two lists, and the flight the simulator plays.
struct Desk : CliWorkFolder {
  Desk(const std::string& loggers = kLoggers, const std::string& tasks = kTasks,
       const std::string& igc = FlightIgc())
      : CliWorkFolder(loggers, tasks, igc) {}
  std::vector<std::string> SimArgs(std::vector<std::string> more = {"--no-pace"}) const {
    return CliWorkFolder::SimArgs(kSerial, std::move(more));
  }
};

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
  QJsonObject json;  // the result, when it was asked for in JSON
};

// Runs tarvelo-cli with `arguments` in `dir` to its end (a hang guard of two minutes).
// `during` is called with the running process; `limitFileBytes` caps the size of any file it
// writes, as the system does for root too.
CliRun RunCli(const QStringList& arguments, const fs::path& dir,
              const std::function<void(QProcess&)>& during = {}, rlim_t limitFileBytes = 0) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(dir.string()));
  if (limitFileBytes) {
    process.setChildProcessModifier([limitFileBytes] {
      const struct rlimit limit = {limitFileBytes, limitFileBytes};
      setrlimit(RLIMIT_FSIZE, &limit);
      // As a shell leaves it: the program itself must keep a write past the limit from
      // killing it.
      signal(SIGXFSZ, SIG_DFL);
    });
  }
  process.start(QStringLiteral(TARVELO_CLI_PATH), arguments);
  CliRun run;
  if (!process.waitForStarted(10000)) return run;
  if (during) during(process);
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.out += process.readAllStandardOutput().toStdString();
  run.err += process.readAllStandardError().toStdString();
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
  if (doc.isObject()) run.json = doc.object();
  return run;
}

// ---- The same files as the window -------------------------------------------------------------

// The window downloads the flight, and the official saves task 01 from the Task window page.
struct WindowFiles {
  fs::path automatic;
  fs::path saved;
  std::vector<std::string> log;                  // the window's log, once saved
  std::vector<TCompetitorEntry> competitorAsks;  // the competitor prompts, answered with Cancel
};

WindowFiles DownloadInTheWindow(const Desk& desk) {
  WindowFiles files;
  ScopedCurrentDir in(desk.work);
  TSimProcess sim(desk.SimArgs());
  if (sim.path().empty()) return files;
  TStartOptions options;
  options.hasArguments = true;
  options.port = QString::fromStdString(sim.path());
  TTarvelo tarvelo(options);
  QtMainWindow& window = tarvelo.MainWindow();
  // Saved whatever it raises, as the command line saves it.
  window.confirmWarnings = [](const std::vector<std::string>&) { return true; };
  window.askCompetitor = [&files](const TCompetitorEntry& proposal) {
    files.competitorAsks.push_back(proposal);
    return std::optional<TCompetitorEntry>();
  };
  window.show();
  if (!QTest::qWaitFor([&] { return window.InfoPanel->text().startsWith(" Download complete"); },
                       120000))
    return files;
  const std::vector<fs::path> automatic = IgcFiles(desk.work);
  if (automatic.size() != 1) return files;
  files.automatic = automatic[0];
  const int task01 = window.WindowTask->findText("01");
  if (task01 < 0) return files;
  window.WindowTask->setCurrentIndex(task01);
  emit window.WindowTask->activated(task01);
  if (!window.TimeSave->isEnabled()) return files;
  QTest::mouseClick(window.TimeSave, Qt::LeftButton);
  const QString info = window.InfoPanel->text();
  if (info.endsWith(QLatin1String(" saved"))) files.saved = S(info.mid(1, info.size() - 7));
  for (const QString& line : window.LogLines()) files.log.push_back(S(line));
  return files;
}

// The window imports `file` as File > Import... does, for task 01: what it did with the file,
// and its log.
struct WindowImport {
  bool done = false;
  bool saved = false;
  std::string result;
  std::vector<std::string> log;
  std::vector<TCompetitorEntry> competitorAsks;  // the competitor prompts, answered with Cancel
};

WindowImport ImportInTheWindow(const Desk& desk, const fs::path& file) {
  WindowImport imported;
  ScopedCurrentDir in(desk.work);
  TStartOptions options;
  options.hasArguments = true;
  options.port = "/dev/null";
  TTarvelo tarvelo(options);
  QtMainWindow& window = tarvelo.MainWindow();
  window.askCompetitor = [&imported](const TCompetitorEntry& proposal) {
    imported.competitorAsks.push_back(proposal);
    return std::optional<TCompetitorEntry>();
  };
  QtImporter& importer = tarvelo.Importer();
  importer.chooseCompetitor = [](const QString&, const QStringList&) {
    return QtImporter::kSomeoneElse;
  };
  QObject::connect(&importer, &QtImporter::FileDone,
                   [&imported](const QString&, bool saved, const QString& result) {
                     imported = {true, saved, S(result), {}, imported.competitorAsks};
                   });
  window.show();
  const int task01 = window.WindowTask->findText("01");
  if (task01 < 0) return imported;
  window.WindowTask->setCurrentIndex(task01);
  emit window.WindowTask->activated(task01);
  importer.Import({QString::fromStdString(file.string())}, ogMENU);
  if (!QTest::qWaitFor([&] { return imported.done && importer.Idle(); }, 20000)) return imported;
  for (const QString& line : window.LogLines()) imported.log.push_back(S(line));
  return imported;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CliDownload, WritesTheWindowsAutomaticFileAndSavesTheTaskAsTheTaskWindowDoes) {
  QApplication::setApplicationName("Tarvelo");
  const Desk windowDesk;
  const WindowFiles window = DownloadInTheWindow(windowDesk);
  ASSERT_FALSE(window.automatic.empty());
  ASSERT_EQ(window.saved, "007T01V1_Anna_Example.igc");

  const Desk cliDesk;
  // A competition that wants a fix every second: the download's checks read its settings.
  TempDir::Write(cliDesk.work / "settings.tsv", "max-interval\t1\n");
  TSimProcess sim(cliDesk.SimArgs());
  ASSERT_FALSE(sim.path().empty());
  const CliRun run =
      RunCli({"download", "--port", QString::fromStdString(sim.path()), "--dir",
              QString::fromStdString(cliDesk.work.string()), "--task", "01", "--format", "json"},
             cliDesk.dir.path());
  ASSERT_EQ(run.status, 0) << run.err;

  // Every file of the folder, named and written as the window names and writes it.
  const std::vector<fs::path> files = IgcFiles(cliDesk.work);
  ASSERT_EQ(files.size(), 2u);
  const fs::path automatic = files[0].string() == window.saved ? files[1] : files[0];
  EXPECT_TRUE(QRegularExpression("^CLI042-\\d{8}-\\d{6}\\.igc$")
                  .match(QString::fromStdString(automatic.string()))
                  .hasMatch())
      << automatic;
  EXPECT_EQ(WithoutTransferMoment(cliDesk.work / automatic),
            WithoutTransferMoment(windowDesk.work / window.automatic));
  EXPECT_EQ(WithoutTransferMoment(cliDesk.work / window.saved),
            WithoutTransferMoment(windowDesk.work / window.saved));

  // The result tells the same.
  const QJsonObject& r = run.json;
  EXPECT_EQ(r.value("serial").toString(), "CLI042");
  EXPECT_EQ(r.value("type").toString(), "MLR SIM 24");
  EXPECT_EQ(r.value("automatic").toString().toStdString(), automatic.string());
  EXPECT_EQ(r.value("saved").toString().toStdString(), window.saved.string());
  EXPECT_EQ(r.value("events").toInt(), 2);
  EXPECT_EQ(r.value("points").toInt(), 600);
  EXPECT_EQ(r.value("complete").toBool(), true);
  EXPECT_EQ(r.value("passes").toInt(), 1);
  // The checks of the whole flight against task 01's window, and of the range saved: the
  // minute's gap ends at the window's start, and the second recording has a fix every 2 s.
  EXPECT_EQ(r.value("warnings").toArray(), QJsonArray({"gap", "interval"})) << run.out;
  EXPECT_EQ(r.value("messages").toArray().size(), 2) << run.out;

  // Both desks' journals, read by the journal command: the download and the save, the same
  // from the window and from the command line.
  for (const auto& [legend, desk, automaticName] :
       {std::tuple{"window", &windowDesk, window.automatic.string()},
        std::tuple{"command line", &cliDesk, automatic.string()}}) {
    SCOPED_TRACE(legend);
    const CliRun journal = RunCli(
        {"journal", "--format", "json", "--dir", QString::fromStdString(desk->work.string())},
        desk->dir.path());
    ASSERT_EQ(journal.status, 0) << journal.err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(journal.out)).array();
    ASSERT_EQ(rows.size(), 2) << journal.out;
    const QJsonObject download = rows[0].toObject(), save = rows[1].toObject();
    EXPECT_EQ(download.value("what").toString(), "download");
    EXPECT_EQ(download.value("verdict").toString(), "complete");
    EXPECT_EQ(download.value("serial").toString(), "CLI042");
    EXPECT_EQ(download.value("id").toString(), "007");
    EXPECT_EQ(download.value("points").toInt(), 600);
    EXPECT_EQ(download.value("files").toArray(),
              QJsonArray({QString::fromStdString(automaticName)}));
    EXPECT_EQ(save.value("what").toString(), "save");
    EXPECT_EQ(save.value("verdict").toString(), "saved");
    EXPECT_EQ(save.value("task").toString(), "01");
    EXPECT_EQ(save.value("names").toString(), "Anna Example");
    EXPECT_EQ(save.value("files").toArray(), QJsonArray({"007T01V1_Anna_Example.igc"}));
    EXPECT_GT(save.value("points").toInt(), 0);
    EXPECT_LE(save.value("points").toInt(), 600);
  }
}

TEST(CliDownload, AMemoryOfTwoDaysIsReadBackWithEveryFixOnItsDay) {
  // 200 fixes from 09:00:00 on 15 July 2004; two days later 100 fixes from 08:00:00 (earlier
  // in the day), then 120 from 23:59:00 over midnight into the 18th.
  constexpr int32_t kJuly15 = 1089849600;  // 2004-07-15 00:00:00 UTC
  constexpr int32_t kDay = 86400;
  std::vector<int32_t> times;
  for (int i = 0; i < 200; ++i) times.push_back(kJuly15 + 9 * 3600 + i);
  for (int i = 0; i < 100; ++i) times.push_back(kJuly15 + 2 * kDay + 8 * 3600 + i);
  for (int i = 0; i < 120; ++i) times.push_back(kJuly15 + 2 * kDay + 86340 + i);
  std::string igc = "AXXXSIM\r\nHFDTE150704\r\n";
  for (size_t i = 0; i < times.size(); ++i) {
    if (i == 200) igc += "HFDTE170704\r\n";
    const int t = times[i] % kDay;
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d%02d4530000N00700000EA0050000500\r\n", t / 3600,
                  t / 60 % 60, t % 60);
    igc += line;
  }
  const Desk desk(kLoggers, "02\t2004/07/17\t08:00:00\t09:00:00\r\n", igc);
  TSimProcess sim(desk.SimArgs());
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli({"download", "--port", QString::fromStdString(sim.path()), "--task",
                             "02", "--format", "json"},
                            desk.work);
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path automatic = desk.work / run.json.value("automatic").toString().toStdString();
  const fs::path saved = desk.work / run.json.value("saved").toString().toStdString();

  // One date header, and a date record before the later day only: the step over midnight
  // dates itself.
  std::vector<std::string> dates;
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(TempDir::Read(automatic));
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }())
    if (line.rfind("HFDTE", 0) == 0) dates.push_back(line);
  EXPECT_EQ(dates, (std::vector<std::string>{"HFDTE150704\r", "HFDTE170704\r"}));

  TIgcFlight flight;
  TIgcError error;
  ASSERT_TRUE(ReadIgcFile(automatic, rmWHOLE, flight, error)) << error.Text();
  std::vector<int32_t> read;
  for (const TIgcFix& fix : flight.fixes) read.push_back(fix.time);
  EXPECT_EQ(read, times);
  ASSERT_TRUE(ReadIgcFile(automatic, rmFIRST_AND_LAST, flight, error)) << error.Text();
  ASSERT_EQ(flight.fixes.size(), 2u);
  EXPECT_EQ(flight.fixes.back().time, times.back());

  // The task of the later day takes the fixes of its morning, dated by their first fix.
  ASSERT_TRUE(ReadIgcFile(saved, rmWHOLE, flight, error)) << error.Text();
  ASSERT_EQ(flight.fixes.size(), 100u);
  EXPECT_EQ(flight.date, (TIgcDate{2004, 7, 17}));
  EXPECT_EQ(flight.fixes.front().time, times[200]);
  EXPECT_EQ(flight.fixes.back().time, times[299]);
}

TEST(CliDownload, TextResultAndProgressOnStandardErrorUnlessQuiet) {
  const Desk desk;
  TSimProcess sim(desk.SimArgs());
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli({"download", "--port", QString::fromStdString(sim.path())}, desk.work);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("serial: CLI042\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\npoints: 600\ncomplete: yes\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nsaved: -\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Downloading track..."), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Download complete"), std::string::npos) << run.err;
  // What the command line offers for the next step, not the window's Save.
  EXPECT_NE(run.err.find("--task"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("You may save track"), std::string::npos) << run.err;

  TSimProcess again(desk.SimArgs());
  const CliRun quiet =
      RunCli({"download", "--port", QString::fromStdString(again.path()), "--quiet"}, desk.work);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(IgcFiles(desk.work).size(), 2u);  // two downloads, two automatic files
}

// Standard error tells each step once, as it stands once the logic has handled the event, and
// the last count of each transfer, however fast the line.
TEST(CliDownload, TheProgressTellsEachStepOnceAndEachTransfersLastCount) {
  const struct {
    const char* legend;
    std::vector<std::string> fault;
    const char* once;   // told exactly once
    const char* never;  // never told (nothing: no such text)
  } cases[] = {
      {"a clean line at full speed", {}, "Download complete", nullptr},
      // Five silent seconds stop the transfer; the logger goes on and is downloaded again.
      {"a stall of seven seconds",
       {"--stall-after", "300", "--stall-for", "7"},
       "Download stopped",
       "Identifying the logger...\ntarvelo-cli: Download stopped"},
      {"unplugged and plugged in again",
       {"--hangup-after", "300", "--hangup-return", "1"},
       "Download abandoned",
       "Can't open selected port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const Desk desk;
    const std::string link = (desk.dir / "ttyLOGGER").string();
    std::vector<std::string> args = {"--no-pace", "--link", link};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    TSimProcess sim(desk.SimArgs(args));
    ASSERT_FALSE(sim.path().empty());
    const CliRun run =
        RunCli({"download", "--port", QString::fromStdString(link), "--timeout", "20"}, desk.work);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto count = [&](const std::string& text) {
      size_t n = 0;
      for (size_t at = run.err.find(text); at != std::string::npos; at = run.err.find(text, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count(c.once), 1u) << run.err;
    if (c.never) {
      EXPECT_EQ(count(c.never), 0u) << run.err;
    }
    // The last line of each transfer has its whole count.
    EXPECT_NE(run.err.find("pilot events: 2 events"), std::string::npos) << run.err;
    const size_t complete = run.err.find("tarvelo-cli: Download complete");
    ASSERT_NE(complete, std::string::npos) << run.err;
    const size_t last = run.err.rfind("tarvelo-cli: track: ", complete);
    ASSERT_NE(last, std::string::npos) << run.err;
    EXPECT_EQ(run.err.compare(last, 31, "tarvelo-cli: track: 600 points,"), 0) << run.err;
  }
}

// What the logger says of itself is shown, never obeyed: control bytes in its serial number
// (an escape sequence that would retitle and clear the terminal) reach neither output.
TEST(CliDownload, ControlBytesFromTheLoggerReachNoTerminal) {
  const Desk desk;
  const std::string serial =
      "\x1b]0;T\x07\x9b"
      "42";
  TSimProcess sim(
      {"--igc", desk.flight.string(), "--serial", serial, "--no-pace", "--idle-exit", "20"});
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli(
      {"download", "--port", QString::fromStdString(sim.path()), "--task", "01", "--verbose"},
      desk.work);
  EXPECT_EQ(run.status, 7) << run.err;  // not in the list: nothing saved, and said so
  // Each control character written as the journal writes it.
  EXPECT_NE(run.err.find("logger \\x1B]0;T\\x07\\x9B42 is not in loggers.tsv"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("log: $PMLR,IDGPS,"), std::string::npos) << run.err;
  for (const std::string* text : {&run.err, &run.out}) {
    for (size_t i = 0; i < text->size(); ++i) {
      const auto b = static_cast<unsigned char>((*text)[i]);
      const bool c1 = b == 0xc2 && i + 1 < text->size() &&
                      static_cast<unsigned char>((*text)[i + 1]) < 0xa0;  // U+0080 to U+009F
      ASSERT_FALSE((b < 0x20 && b != '\n') || b == 0x7f || c1)
          << "byte " << int(b) << " at " << i << " of\n"
          << *text;
    }
  }
  EXPECT_NE(run.out.find("serial: \\x1B]0;T\\x07\\x9B42\n"), std::string::npos) << run.out;
}

// A logger that gives no serial number is downloaded and reported as the window shows it,
// into a file whose name a command line takes.
TEST(CliDownload, ALoggerWithoutASerialNumber) {
  const Desk desk;
  TSimProcess sim(
      {"--igc", desk.flight.string(), "--serial", "", "--no-pace", "--idle-exit", "20"});
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli(
      {"download", "--port", QString::fromStdString(sim.path()), "--format", "json"}, desk.work);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.json.value("serial").toString(), "") << run.out;
  EXPECT_EQ(run.json.value("type").toString(), "MLR SIM 24") << run.out;
  EXPECT_EQ(run.json.value("points").toInt(), 600) << run.out;
  EXPECT_EQ(run.json.value("events").toInt(), 2) << run.out;
  EXPECT_TRUE(run.json.value("complete").toBool()) << run.out;
  const std::string automatic = run.json.value("automatic").toString().toStdString();
  EXPECT_EQ(automatic.rfind("no-serial-", 0), 0u) << run.out;
  EXPECT_EQ(IgcFiles(desk.work), std::vector<fs::path>{automatic});
}

TEST(CliDownload, ALoggerWithoutATrackIsWholeWithNoFile) {
  const Desk desk;
  TSimProcess sim({"--generate", "0", "--no-pace", "--serial", kSerial, "--idle-exit", "20"});
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli(
      {"download", "--port", QString::fromStdString(sim.path()), "--format", "json"}, desk.work);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.json.value("complete").toBool()) << run.out;
  EXPECT_TRUE(run.json.value("automatic").isNull()) << run.out;
  EXPECT_EQ(run.json.value("points").toInt(), 0);
  EXPECT_TRUE(IgcFiles(desk.work).empty());
}

// The window's Save asks before a range that raises warnings; on the command line the official
// has asked already, so the range is saved and the checks are reported with status 0.
TEST(CliDownload, SavesWhateverTheChecksSayAndReportsTheirWarnings) {
  // The made-up flight of 20 points: its last recording, 12 fixes from 10:03:03, in the window.
  const Desk desk(std::string(kLoggers), "03\t2024/03/02\t10:03:00\t10:04:00\r\n");
  const std::vector<std::string> few = {"--generate", "20",          "--no-pace", "--serial",
                                        kSerial,      "--idle-exit", "20"};
  TSimProcess sim(few);
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli({"download", "--port", QString::fromStdString(sim.path()), "--task",
                             "03", "--format", "json"},
                            desk.work);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.json.value("saved").isString()) << run.out;
  EXPECT_TRUE(fs::exists(desk.work / run.json.value("saved").toString().toStdString()));
  const QJsonArray warnings = run.json.value("warnings").toArray();
  EXPECT_TRUE(warnings.contains("too-few-fixes")) << run.out;
  // Each name once, though both the flight and the saved range raise it.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), QJsonValue("too-few-fixes")), 1)
      << run.out;
  const QJsonArray messages = run.json.value("messages").toArray();
  ASSERT_GE(messages.size(), warnings.size()) << run.out;
  for (const QJsonValue& message : messages)
    EXPECT_NE(run.err.find("warning: " + message.toString().toStdString()), std::string::npos)
        << run.err;

  // Without a task: the flight's own checks, in the text form; nothing saved, still status 0.
  TSimProcess again(few);
  ASSERT_FALSE(again.path().empty());
  const CliRun text =
      RunCli({"download", "--port", QString::fromStdString(again.path()), "--quiet"}, desk.work);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\nsaved: -\n"), std::string::npos) << text.out;
  EXPECT_TRUE(QRegularExpression("\nwarnings: ([a-z-]+, )*too-few-fixes(, [a-z-]+)*\n")
                  .match(QString::fromStdString(text.out))
                  .hasMatch())
      << text.out;
  EXPECT_NE(text.out.find("\nmessage: "), std::string::npos) << text.out;
  EXPECT_EQ(text.err, "");  // --quiet: the warnings are in the result only
}

// The adapter is plugged in after the command was given: the port is tried every second and
// the download runs once it is there.
TEST(CliDownload, APortNotThereYetIsWaitedFor) {
  const Desk desk;
  const fs::path link = desk.dir / "ttyLATER";
  std::optional<TSimProcess> sim;
  const CliRun run =
      RunCli({"download", "--port", QString::fromStdString(link.string()), "--timeout", "20",
              "--format", "json"},
             desk.work, [&](QProcess& process) {
               process.setReadChannel(QProcess::StandardError);
               QByteArray err;
               while (!err.contains("waiting for it") && process.waitForReadyRead(10000))
                 err += process.readAllStandardError();
               sim.emplace(desk.SimArgs({"--no-pace", "--link", link.string()}));
             });
  ASSERT_TRUE(sim && !sim->path().empty());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.json.value("complete").toBool()) << run.out;
  EXPECT_EQ(run.json.value("points").toInt(), 600) << run.out;
}

// ---- Each exit status, from the fault it stands for ---------------------------------------------

// A pseudo-terminal that nobody answers on: the other end is held open and silent.
class SilentTerminal {
 public:
  SilentTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~SilentTerminal() {
    if (master_ >= 0) close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

struct StatusCase {
  const char* legend;
  int status;
  const char* told;  // in the message on standard error
  bool automaticWritten;
};

void ExpectStatus(const StatusCase& c, const CliRun& run, const fs::path& work) {
  SCOPED_TRACE(c.legend);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
  EXPECT_EQ(run.json.value("saved").isNull(), true) << run.out;
  EXPECT_EQ(run.json.value("complete").toBool(), c.status == 7) << run.out;
  EXPECT_GE(run.json.value("messages").toArray().size(), 1) << run.out;
  // The command line has no button to press.
  EXPECT_EQ(run.err.find("Force download"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Force download"), std::string::npos) << run.out;
  EXPECT_EQ(run.json.value("automatic").isString(), c.automaticWritten) << run.out;
  if (c.automaticWritten) {
    EXPECT_TRUE(fs::exists(work / run.json.value("automatic").toString().toStdString()));
  } else if (fs::is_directory(work)) {
    EXPECT_TRUE(IgcFiles(work).empty());
  }
}

TEST(CliDownload, PortMissingOrSilent) {
  const Desk desk;
  // Not there for the whole timeout: tried every second, then given up.
  const StatusCase missing = {"a port that is not there", 3, "did not appear within 2 s", false};
  ExpectStatus(
      missing,
      RunCli({"download", "--port", QString::fromStdString((desk.dir / "ttyNONE").string()),
              "--timeout", "2", "--format", "json"},
             desk.work),
      desk.work);
  // There but not a port at all: the answer at once.
  TempDir::Write(desk.dir / "notaport", "");
  const StatusCase refused = {"a file that is no port", 3, "can't open port", false};
  ExpectStatus(
      refused,
      RunCli({"download", "--port", QString::fromStdString((desk.dir / "notaport").string()),
              "--format", "json"},
             desk.work),
      desk.work);

  SilentTerminal silent;
  ASSERT_FALSE(silent.path().empty());
  const StatusCase nobody = {"a terminal that no logger answers on", 4, "no logger answered",
                             false};
  ExpectStatus(nobody,
               RunCli({"download", "--port", QString::fromStdString(silent.path()), "--timeout",
                       "2", "--format", "json"},
                      desk.work),
               desk.work);

  // The simulator sends its time sentences but never answers a request.
  TSimProcess mute(desk.SimArgs({"--mute"}));
  const StatusCase unanswered = {"a logger that never answers the identification request", 4,
                                 "no logger answered", false};
  ExpectStatus(unanswered,
               RunCli({"download", "--port", QString::fromStdString(mute.path()), "--timeout", "2",
                       "--format", "json"},
                      desk.work),
               desk.work);
}

TEST(CliDownload, IncompleteDownloadsAfterTheLogicsOwnTries) {
  const struct {
    StatusCase expect;
    std::vector<std::string> fault;
    int passes;
    const char* missing;  // the file's words for what it lacks
  } cases[] = {
      // Stopped after five silent seconds; the logger never answers again to be read anew. The
      // frame it stopped in is lost: the file holds the first frame's 256 points.
      {{"the logger falls silent for good after 300 track points", 5, "not read again", true},
       {"--dead-after", "300"},
       1,
       "stopped after 256 track points: the logger fell silent"},
      // The same track frame damaged in every pass of every try: the file holds the rest.
      {{"a track frame damaged in every reading", 5, "track points missing", true},
       {"--bad-checksum-every", "4"},
       3,
       "track points missing"},
  };
  for (const auto& c : cases) {
    const Desk desk;
    std::vector<std::string> args = {"--no-pace"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    TSimProcess sim(desk.SimArgs(args));
    ASSERT_FALSE(sim.path().empty());
    const CliRun run = RunCli({"download", "--port", QString::fromStdString(sim.path()),
                               "--timeout", "3", "--format", "json"},
                              desk.work);
    ExpectStatus(c.expect, run, desk.work);
    EXPECT_EQ(run.json.value("serial").toString(), "CLI042");
    EXPECT_EQ(run.json.value("passes").toInt(), c.passes) << c.expect.legend;
    EXPECT_LT(run.json.value("points").toInt(), 600) << c.expect.legend;
    if (c.passes == 3) {
      // After the logic's last try it is the official's turn, with the command line's words.
      EXPECT_NE(run.err.find("run download again"), std::string::npos) << run.err;
      // The verdict is told once, as the last line: no status of the last pass comes after it.
      const std::string verdict = "; run download again to try again\n";
      EXPECT_EQ(run.err.find(verdict), run.err.size() - verdict.size()) << run.err;
    }
    if (!c.expect.automaticWritten) continue;
    // Every try of the download fell short: one automatic file, which says so, and the desk
    // reads it as such.
    SCOPED_TRACE(c.expect.legend);
    const std::vector<fs::path> files = IgcFiles(desk.work);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].string(), run.json.value("automatic").toString().toStdString());
    // How many points are missing is not known when the last frame of records is the one lost.
    const std::string missing = c.missing;
    const std::string igc = TempDir::Read(desk.work / files[0]);
    const size_t record = igc.find("\r\nLBRLSINCDOWNLOADINCOMPLETE:");
    ASSERT_NE(record, std::string::npos);
    EXPECT_NE(igc.substr(record, igc.find('\r', record + 2) - record).find(missing),
              std::string::npos);
    // The register of task 01, whose window holds the second recording: the points of the
    // first alone (a stop after 256) are no flight of the task.
    const CliRun reg = RunCli({"register", "--task", "01", "--format", "csv"}, desk.work);
    EXPECT_EQ(reg.status, 0) << reg.err;
    EXPECT_NE(
        reg.out.find("01,007,Anna Example,CLI042," +
                     std::string(c.passes == 3 ? "incomplete,,," + files[0].string() +
                                                     ",the download did not end whole: " + missing
                                               : "missing,,,,,,")),
        std::string::npos)
        << reg.out;
    const CliRun check = RunCli({"check", QString::fromStdString(files[0].string())}, desk.work);
    EXPECT_EQ(check.status, 5) << check.err;
    EXPECT_NE(check.out.find("  incomplete: the download did not end whole: " + missing),
              std::string::npos)
        << check.out;
  }
}

// Every way the logger may number its frames, and the line's faults: the downloads run side by
// side (each its own simulator and folder), so that the whole table takes the time of its
// longest row. The whole flight is byte for byte the file of a clean line numbered from 0.
TEST(CliDownload, EveryNumberingOfTheLoggerOnEveryFaultOfTheLine) {
  const char* const numberings[] = {"per-transfer", "continuous", "offset:55", "constant:55"};
  const struct {
    const char* legend;
    std::vector<std::string> fault;
    int status;          // 0 whole, 5 incomplete
    int passes;          // track passes of the last try (0: not looked at)
    int constantPasses;  // the same under one fixed number: a clean pass is confirmed
    bool numbered;       // only where the numbers can show the fault
  } faults[] = {
      {"a clean line", {}, 0, 1, 2, false},
      {"two frames damaged in the first pass", {"--damage", "1:1,3"}, 0, 2, 3, false},
      {"a frame lost whole in the first pass", {"--lose", "1:2"}, 0, 2, 0, true},
      // In its place by its number.
      {"a frame sent twice in the first pass", {"--twice", "1:3"}, 0, 1, 0, true},
      {"a frame damaged in every pass", {"--damage", "0:2"}, 5, 3, 3, false},
      {"a stall of a second", {"--stall-after", "300", "--stall-for", "1"}, 0, 1, 2, false},
      {"unplugged and plugged in again",
       {"--hangup-after", "300", "--hangup-return", "1"},
       0,
       0,
       0,
       false},
  };
  struct Job {
    std::string legend;
    int status, passes;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<TSimProcess> sim;
    std::unique_ptr<QProcess> cli;
  };
  std::vector<Job> jobs;
  std::vector<std::vector<std::string> > simArgs;
  for (const char* numbering : numberings) {
    for (const auto& f : faults) {
      if (f.numbered && std::string(numbering).starts_with("constant")) continue;
      const bool constant = std::string(numbering).starts_with("constant");
      jobs.push_back({std::string(numbering) + ": " + f.legend, f.status,
                      constant ? f.constantPasses : f.passes, std::make_unique<Desk>(), nullptr,
                      std::make_unique<QProcess>()});
      std::vector<std::string> args = {"--no-pace", "--numbering", numbering, "--link",
                                       (jobs.back().desk->dir / "ttyLOGGER").string()};
      args.insert(args.end(), f.fault.begin(), f.fault.end());
      simArgs.push_back(std::move(args));
    }
  }
  // As many downloads at once as the cores this test may use can serve: on a small machine
  // two dozen at once would starve some of them past the desk's 5 s silence, which is a fault
  // of the machine's load, not of the line under test.
  const size_t wave = std::max<size_t>(2, static_cast<size_t>(CoresOfThisProcess()));
  std::string reference;
  for (size_t first = 0; first < jobs.size(); first += wave) {
    const size_t end = std::min(jobs.size(), first + wave);
    for (size_t i = first; i < end; ++i) {
      Job& job = jobs[i];
      job.sim = std::make_unique<TSimProcess>(job.desk->SimArgs(simArgs[i]));
      job.cli->setWorkingDirectory(QString::fromStdString(job.desk->work.string()));
      job.cli->start(QStringLiteral(TARVELO_CLI_PATH),
                     {"download", "--port", QString::fromStdString(simArgs[i][4]), "--quiet",
                      "--format", "json"});
    }
    for (size_t i = first; i < end; ++i) {
      Job& job = jobs[i];
      SCOPED_TRACE(job.legend);
      ASSERT_FALSE(job.sim->path().empty());
      ASSERT_TRUE(job.cli->waitForFinished(120000));
      const std::string out = job.cli->readAllStandardOutput().toStdString();
      const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
      EXPECT_EQ(job.cli->exitCode(), job.status) << job.cli->readAllStandardError().toStdString();
      EXPECT_EQ(json.value("complete").toBool(), job.status == 0) << out;
      if (job.passes > 0) {
        EXPECT_EQ(json.value("passes").toInt(), job.passes) << out;
      }
      ASSERT_TRUE(json.value("automatic").isString()) << out;
      const fs::path file = job.desk->work / json.value("automatic").toString().toStdString();
      if (job.status != 0) {
        EXPECT_LT(json.value("points").toInt(), 600) << out;
        continue;
      }
      EXPECT_EQ(json.value("points").toInt(), 600) << out;
      if (reference.empty()) reference = WithoutTransferMoment(file);
      EXPECT_EQ(WithoutTransferMoment(file), reference);
    }
  }
}

// ---- A hostile line and a hostile logger -----------------------------------------------------

// The fixes (B records) of an IGC file, in order; the B record of a pilot event's own fix
// (after its E record) left out.
std::vector<std::string> Fixes(const fs::path& file) {
  std::istringstream in(TempDir::Read(file));
  std::vector<std::string> fixes;
  bool afterEvent = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind('B', 0) == 0 && !afterEvent) fixes.push_back(line);
    afterEvent = line.rfind('E', 0) == 0;
  }
  return fixes;
}

// From the simulator's transcript: every frame of every transfer came through whole (neither
// flipped nor lost) in at least one of the transfers asked for.
bool EveryFrameCameWholeOnce(const fs::path& transcript) {
  std::istringstream in(TempDir::Read(transcript));
  std::map<std::pair<char, int>, bool> whole;  // (protocol, place): whole once
  std::map<char, int> place;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" frame seq=");
    if (at == std::string::npos || line.find("held back") != std::string::npos) continue;
    const size_t blank = line.find(' ', at + 11);
    if (blank == std::string::npos || blank + 3 > line.size()) continue;
    const char proto = line[blank + 1];
    const bool start = line.compare(blank + 3, 2, "D ") == 0;
    int& p = place[proto];
    p = start ? 0 : p + 1;
    const bool ok =
        line.find("flipped") == std::string::npos && line.find(" lost") == std::string::npos;
    whole[{proto, p}] = whole[{proto, p}] || ok;
  }
  return std::all_of(whole.begin(), whole.end(), [](const auto& w) { return w.second; });
}

// The download faults, each as a real download by the command line from the simulator on a
// pseudo-terminal, side by side. Whatever the fault, the automatic file holds only fixes of the
// logger identified, each as the logger holds it, in order; "complete" only with every fix; and
// what a download stopped in mid-track read stays, in its one automatic file, marked by its
// L record and journalled as incomplete (exit 5).
TEST(CliDownload, NoFaultOfTheLineOrTheLoggerPutsAWrongOrShortFlightBehindComplete) {
  const char* const numberings[] = {"per-transfer", "continuous", "offset:55", "constant:55"};
  // 600 fixes: frames 1 and 2 of 256 fixes, frame 3 of 88, the end marker 4. 3,000 fixes: ten
  // frames of 256 and one of 440.
  const std::string small = FlightIgc();
  const std::string big = TwoRecordingFlightIgc(2000, 1000, "E090202PEV", "E100000PEV");
  struct Case {
    std::string legend;
    const std::string* igc;
    std::vector<std::string> fault;
    int status;           // 0 whole, 5 incomplete, -1 either
    int points;           // fixes in the automatic file; -1 any
    int passes;           // track passes of the last round; 0 not looked at
    const char* stopped;  // the L record of a download stopped in mid-track, or ""
  };
  std::vector<Case> cases;
  for (const char* n : numberings) {
    const std::string numbering = n;
    const bool constant = numbering.starts_with("constant");
    const auto add = [&](std::string legend, const std::string* igc, std::vector<std::string> fault,
                         int status, int points, int passes, const char* stopped = "") {
      fault.insert(fault.begin(), {"--numbering", numbering});
      cases.push_back(
          {numbering + ": " + legend, igc, std::move(fault), status, points, passes, stopped});
    };
    add("clean", &small, {}, 0, 600, constant ? 2 : 1);
    add("clean, 3,000 fixes", &big, {}, 0, 3000, constant ? 2 : 1);
    // Pass 1 of CLI042 has a damaged frame; the logger answering before pass 2 is CLI043.
    add("another logger plugged in between passes", &small,
        {"--damage", "1:2", "--swap-after", "1:CLI043"}, 5, 344, 0,
        "stopped after 344 track points: another logger answered");
    // Frames 2 and 1 in the other order, then the end marker: frame 3 lost.
    add("out of order with the last frame lost, once", &small,
        {"--reorder", "1:1", "--lose", "1:3"}, 0, 600, constant ? 3 : 2);
    // Two errors that cancel in the checksum make a fix jump 600 m and back.
    add("errors that cancel in the checksum", &small, {"--cancel", "1:2"}, 0, 600, 3);
    if (constant) {
      // Nothing shows the loss in pass 1; pass 2 disagrees, pass 3 agrees with pass 2.
      add("a frame lost whole in the first pass", &small, {"--lose", "1:2"}, 0, 600, 3);
    } else {
      // The numbers show frame 3 missing every time; the frames read are in order.
      add("out of order with the last frame lost, every time", &small,
          {"--reorder", "0:1", "--lose", "0:3"}, 5, 512, 3);
    }
    add("silent for good after 10 frames", &big, {"--dead-after", "2600"}, 5, 2560, 1,
        "stopped after 2560 track points: the logger fell silent");
    add("the port lost after 10 frames", &big, {"--hangup-after", "2600"}, 5, 2560, 1,
        "stopped after 2560 track points: the line to the logger was lost");
  }
  // Line noise of 1e-4 a byte, 16 seeds over the numberings: whole whenever every frame came
  // through whole once (where frames are numbered).
  for (int seed = 1; seed <= 16; ++seed) {
    const std::string numbering = numberings[seed % 4];
    cases.push_back(
        {numbering + ": noise of 1e-4, seed " + std::to_string(seed),
         &big,
         {"--numbering", numbering, "--flip-prob", "1e-4", "--seed", std::to_string(seed)},
         -1,
         -1,
         0,
         ""});
  }

  struct Job {
    const Case* c;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<TSimProcess> sim;
    std::unique_ptr<QProcess> cli;
    fs::path transcript;
  };
  const auto start = [](const Case& c) {
    Job job{&c,
            std::make_unique<Desk>(kLoggers, kTasks, *c.igc),
            nullptr,
            std::make_unique<QProcess>(),
            {}};
    job.transcript = job.desk->dir / "transcript.txt";
    const std::string link = (job.desk->dir / "ttyLOGGER").string();
    std::vector<std::string> args = {"--no-pace", "--link", link, "--transcript",
                                     job.transcript.string()};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    job.sim = std::make_unique<TSimProcess>(job.desk->SimArgs(args));
    job.cli->setWorkingDirectory(QString::fromStdString(job.desk->work.string()));
    job.cli->start(QStringLiteral(TARVELO_CLI_PATH),
                   {"download", "--port", QString::fromStdString(link), "--quiet", "--timeout", "4",
                    "--format", "json"});
    return job;
  };
  // The clean downloads first: the others are compared with them.
  std::stable_partition(cases.begin(), cases.end(), [](const Case& c) {
    return c.legend.find(": clean") != std::string::npos;
  });
  std::map<const std::string*, std::vector<std::string> > reference;  // a clean download's fixes
  // A few downloads side by side: the other tests of the machine go on meanwhile.
  constexpr size_t kSideBySide = 6;
  for (size_t from = 0; from < cases.size(); from += kSideBySide) {
    std::vector<Job> jobs;
    for (size_t i = from; i < std::min(from + kSideBySide, cases.size()); ++i)
      jobs.push_back(start(cases[i]));
    for (Job& each : jobs) {
      Job* job = &each;
      const Case& c = *job->c;
      SCOPED_TRACE(c.legend);
      ASSERT_FALSE(job->sim->path().empty());
      ASSERT_TRUE(job->cli->waitForFinished(120000));
      const std::string out = job->cli->readAllStandardOutput().toStdString();
      const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
      const int status = job->cli->exitCode();
      if (c.status >= 0) {
        const std::string transcript = TempDir::Read(job->transcript);
        EXPECT_EQ(status, c.status)
            << job->cli->readAllStandardError().toStdString() << "the simulator's last lines:\n"
            << transcript.substr(transcript.size() > 3000 ? transcript.size() - 3000 : 0);
      } else {
        EXPECT_TRUE(status == 0 || status == 5) << status;
      }
      EXPECT_EQ(json.value("complete").toBool(), status == 0) << out;
      EXPECT_EQ(json.value("serial").toString(), "CLI042") << out;
      if (c.passes > 0) {
        EXPECT_EQ(json.value("passes").toInt(), c.passes) << out;
      }
      // One automatic file, of CLI042.
      const std::vector<fs::path> files = IgcFiles(job->desk->work);
      ASSERT_EQ(files.size(), 1u) << out;
      EXPECT_TRUE(files[0].string().starts_with("CLI042-")) << files[0];
      const std::vector<std::string> fixes = Fixes(job->desk->work / files[0]);
      if (c.points >= 0) {
        EXPECT_EQ(fixes.size(), static_cast<size_t>(c.points)) << out;
      }
      if (c.legend.find(": clean") != std::string::npos) {
        reference[c.igc] = fixes;
      } else if (reference.count(c.igc) != 0) {
        // 0 wrong fixes, 0 of another logger: each fix the logger's own, in order.
        const std::vector<std::string>& all = reference[c.igc];
        EXPECT_TRUE(std::includes(all.begin(), all.end(), fixes.begin(), fixes.end(),
                                  [&all](const std::string& a, const std::string& b) {
                                    return std::find(all.begin(), all.end(), a) <
                                           std::find(all.begin(), all.end(), b);
                                  }))
            << "a fix the logger does not hold, or out of order";
        if (status == 0) {
          EXPECT_EQ(fixes, all);
        }
      }
      const std::string igc = TempDir::Read(job->desk->work / files[0]);
      if (*c.stopped) {
        EXPECT_NE(igc.find("LBRLSINCDOWNLOADINCOMPLETE:" + std::string(c.stopped) + "\r\n"),
                  std::string::npos)
            << igc.substr(0, 600);
        TJournalReader journal(job->desk->work / kJournalFileName);
        journal.Read();
        ASSERT_FALSE(journal.Rows().empty());
        const TJournalEntry& e = journal.Rows()[0].entry;
        EXPECT_EQ(e.verdict, "incomplete");
        EXPECT_EQ(e.serial, "CLI042");
        EXPECT_EQ(e.files, std::vector<std::string>{files[0].string()});
      }
      if (c.legend.find("noise") != std::string::npos && !c.legend.starts_with("constant") &&
          EveryFrameCameWholeOnce(job->transcript)) {
        EXPECT_EQ(status, 0) << "every frame came through whole at least once";
      }
    }
  }
}

// Files planted under the names the automatic file would take (the next seconds, and the
// copies of each) are another download's: every one of them survives, and the flight takes the
// next free name, which the result names.
TEST(CliDownload, FilesAtTheAutomaticNamesSurviveADownload) {
  const Desk desk;
  const int64_t start = QDateTime::currentSecsSinceEpoch();
  std::vector<fs::path> planted;
  for (int64_t t = start; t < start + 30; ++t) {
    const std::string stem = QDateTime::fromSecsSinceEpoch(t, Qt::UTC)
                                 .toString(QStringLiteral("'CLI042-'yyyyMMdd-HHmmss"))
                                 .toStdString();
    for (int copy = 1; copy <= 5; ++copy) {
      planted.push_back(stem + (copy > 1 ? "-" + std::to_string(copy) : "") + ".igc");
      TempDir::Write(desk.work / planted.back(), "planted " + planted.back().string());
    }
  }
  ASSERT_EQ(planted.size(), 150u);
  TSimProcess sim(desk.SimArgs());
  ASSERT_FALSE(sim.path().empty());
  const CliRun run = RunCli(
      {"download", "--port", QString::fromStdString(sim.path()), "--format", "json"}, desk.work);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string automatic = run.json.value("automatic").toString().toStdString();
  EXPECT_TRUE(automatic.ends_with("-6.igc")) << automatic;
  EXPECT_NE(TempDir::Read(desk.work / automatic).find("AXXXXXX"), std::string::npos);
  for (const fs::path& name : planted)
    EXPECT_EQ(TempDir::Read(desk.work / name), "planted " + name.string());
  EXPECT_EQ(IgcFiles(desk.work).size(), 151u);
}

TEST(CliDownload, AFolderThatCannotBeWritten) {
  const Desk desk;
  // Not even root creates anything under a regular file.
  TempDir::Write(desk.dir / "plain", "a file");
  const StatusCase throughFile = {"--dir through a regular file", 6, "can't use the folder", false};
  ExpectStatus(
      throughFile,
      RunCli({"download", "--port", "/dev/null", "--dir",
              QString::fromStdString((desk.dir / "plain" / "work").string()), "--format", "json"},
             desk.dir.path()),
      desk.dir / "plain" / "work");

  // The system refuses any file longer than 4 KiB, root's too: the automatic file of 600
  // fixes (about 22 KiB) cannot be written whole, and no part of it is left for a flight.
  TSimProcess sim(desk.SimArgs());
  ASSERT_FALSE(sim.path().empty());
  const CliRun run =
      RunCli({"download", "--port", QString::fromStdString(sim.path()), "--format", "json"},
             desk.work, {}, 4096);
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_NE(run.err.find("automatic file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_TRUE(run.json.value("automatic").isNull()) << run.out;
  EXPECT_FALSE(run.json.value("complete").toBool()) << run.out;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(desk.work))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"journal.tsv", "loggers.tsv", "tasks.tsv"}))
      << "no partial automatic file, no temporary file";
  // The journal's line is short enough to go in: the download failed, no file written.
  TJournalReader journal(desk.work / kJournalFileName);
  journal.Read();
  ASSERT_EQ(journal.Rows().size(), 1u);
  const TJournalEntry& entry = journal.Rows()[0].entry;
  EXPECT_EQ(entry.what, "download");
  EXPECT_EQ(entry.verdict, "failed");
  EXPECT_EQ(entry.points, 600);
  EXPECT_NE(entry.reason.find("the automatic file couldn't be written"), std::string::npos)
      << entry.reason;
  EXPECT_TRUE(entry.files.empty());
}

// A journal that is no file, and a loop of links for the logger list: told, and the download
// and the save go on (the list that cannot be read leaves the logger unknown).
TEST(CliDownload, AJournalOrAListThatIsNoFileStopsNoDownload) {
  const struct {
    const char* legend;
    const char* name;
    void (*make)(const fs::path&);
    int status;
    const char* told;
  } cases[] = {
      {"journal a pipe", "journal.tsv",
       [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, 0,
       "The journal was not written: journal.tsv is a pipe, not a file"},
      {"journal at /dev/zero", "journal.tsv",
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, 0,
       "The journal was not written: journal.tsv is a device, not a file"},
      {"loggers a loop of links", "loggers.tsv",
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_symlink("loggers.loop", file);
         fs::create_symlink("loggers.tsv", file.parent_path() / "loggers.loop");
       },
       7, "Can't read Loggers file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const Desk desk;
    c.make(desk.work / c.name);
    TSimProcess sim(desk.SimArgs());
    ASSERT_FALSE(sim.path().empty());
    const CliRun run = RunCli({"download", "--port", QString::fromStdString(sim.path()), "--task",
                               "01", "--format", "json"},
                              desk.work);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    EXPECT_TRUE(run.json.value("complete").toBool()) << run.out;
  }
}

TEST(CliDownload, TaskRefusedWithItsReasonAfterTheFlightIsSafe) {
  const StatusCase cases[] = {
      {"a logger that is not in loggers.tsv", 7, "logger CLI042 is not in loggers.tsv", true},
      {"a task whose window holds no track point of the flight", 7, "holds no track point", true},
      {"a task that is not in tasks.tsv", 7, "task 05 not saved: it is not in tasks.tsv", true},
      {"a listed logger whose competitor id is a placeholder", 7, "gives no competitor id", true},
  };
  const char* const loggers[] = {"OTHER1\t008\tBob\r\n", kLoggers, kLoggers,
                                 "CLI042\t???\tAnna Example\r\n"};
  const char* const tasks[] = {"01", "02", "05", "01"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Desk desk(loggers[i]);
    TSimProcess sim(desk.SimArgs());
    ASSERT_FALSE(sim.path().empty());
    const CliRun run = RunCli({"download", "--port", QString::fromStdString(sim.path()), "--task",
                               tasks[i], "--format", "json"},
                              desk.work);
    ExpectStatus(cases[i], run, desk.work);
    EXPECT_EQ(IgcFiles(desk.work).size(), 1u) << cases[i].legend;  // the automatic file only
  }
}

// One decision of the id for every save, through each way in: the window's Save after a
// download, the window's import, download --task and import. The id as the list holds it,
// three digits or not, with a warning when it is not; a placeholder names nobody, so nothing
// is saved under it (the window asks who flew, the command line says why with status 7).
TEST(CliDownload, TheIdAsTheListHoldsItInEveryWayIn) {
  QApplication::setApplicationName("Tarvelo");
  struct Case {
    const char* legend;
    const char* id;
    const char* saved;  // "": nothing saved
    bool warned;
  } cases[] = {
      {"three digits", "007", "007T01V1_Anna_Example.igc", false},
      {"one digit", "7", "7T01V1_Anna_Example.igc", true},
      {"four digits", "0001", "0001T01V1_Anna_Example.igc", true},
      {"a placeholder", "???", "", false},
      {"a longer placeholder", "????", "", false},
      {"blank", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const bool saves = *c.saved != 0;
    const std::string warning = std::string("Warning: the competitor id \"") + c.id +
                                "\" is not three digits; the file is named with it as it stands";
    // The logger, and a vario of the same competitor whose unit serial is listed.
    const std::string loggers = std::string("CLI042\t") + c.id + "\tAnna Example\r\n" + "SN4711\t" +
                                c.id + "\tAnna Example\r\n";
    const auto vario = [](const Desk& desk) {
      const fs::path file = desk.dir / "vario.igc";
      std::string igc = TempDir::Read(desk.flight);
      igc.replace(0, igc.find('\r'), "AXGD000 6030 SN4711 SW3.37");
      TempDir::Write(file, igc);
      return file;
    };

    {  // The window's Save after a download.
      SCOPED_TRACE("the window's Save");
      const Desk desk(loggers);
      const WindowFiles window = DownloadInTheWindow(desk);
      ASSERT_FALSE(window.automatic.empty());
      EXPECT_EQ(window.saved.string(), c.saved);
      EXPECT_EQ(HasLine(window.log, warning), c.warned);
      EXPECT_EQ(window.competitorAsks.size(), saves ? 0u : 1u) << "a placeholder asks who";
      if (!saves) {
        EXPECT_EQ(IgcFiles(desk.work), std::vector<fs::path>{window.automatic});
      }
    }
    {  // The window's import.
      SCOPED_TRACE("the window's import");
      const Desk desk(loggers);
      const WindowImport window = ImportInTheWindow(desk, vario(desk));
      ASSERT_TRUE(window.done);
      EXPECT_EQ(window.saved, saves) << window.result;
      if (saves) {
        EXPECT_EQ(window.result, "saved as " + std::string(c.saved));
        EXPECT_TRUE(fs::exists(desk.work / c.saved));
      } else {
        EXPECT_NE(window.result.find("and no competitor was given"), std::string::npos)
            << window.result;
        EXPECT_TRUE(IgcFiles(desk.work).empty());
      }
      EXPECT_EQ(HasLine(window.log, warning), c.warned);
      EXPECT_EQ(window.competitorAsks.size(), saves ? 0u : 1u) << "a placeholder asks who";
    }
    {  // download --task.
      SCOPED_TRACE("download --task");
      const Desk desk(loggers);
      TSimProcess sim(desk.SimArgs());
      ASSERT_FALSE(sim.path().empty());
      const CliRun download = RunCli(
          {"download", "--port", QString::fromStdString(sim.path()), "--task", "01"}, desk.work);
      EXPECT_EQ(download.status, saves ? 0 : 7) << download.err;
      if (saves) {
        EXPECT_TRUE(fs::exists(desk.work / c.saved)) << download.out << download.err;
      } else {
        EXPECT_NE(download.out.find("gives no competitor id"), std::string::npos) << download.out;
        EXPECT_EQ(IgcFiles(desk.work).size(), 1u) << "the automatic file only";
      }
      EXPECT_EQ((download.out + download.err).find("is not three digits") != std::string::npos,
                c.warned)
          << download.out << download.err;
    }
    {  // import.
      SCOPED_TRACE("import");
      const Desk desk(loggers);
      const CliRun import = RunCli(
          {"import", QString::fromStdString(vario(desk).string()), "--task", "01"}, desk.work);
      EXPECT_EQ(import.status, saves ? 0 : 7) << import.out << import.err;
      if (saves) {
        EXPECT_NE(import.out.find("saved as " + std::string(c.saved)), std::string::npos)
            << import.out;
        EXPECT_TRUE(fs::exists(desk.work / c.saved));
      } else {
        EXPECT_NE(import.out.find("not saved: nothing in the file names a listed competitor"),
                  std::string::npos)
            << import.out;
        EXPECT_TRUE(IgcFiles(desk.work).empty());
      }
      EXPECT_EQ(import.out.find("is not three digits") != std::string::npos, c.warned)
          << import.out;
    }
  }
}

TEST(CliDownload, CommandLineRefused) {
  const TempDir dir;
  const std::vector<QStringList> refused = {
      {"download"},                                    // no port
      {"download", "--port", "x", "--format", "xml"},  // no such format
      {"download", "--port", "x", "--timeout", "0"},   // no wait at all
      {"download", "--port", "x", "--task"},           // a task without its number
      {"download", "--port", "x", "--colour"},         // no such option
  };
  for (const QStringList& arguments : refused) {
    const CliRun run = RunCli(arguments, dir.path());
    EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
    EXPECT_NE(run.err.find("Usage: tarvelo-cli"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const CliRun help = RunCli({"download", "--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  for (const char* status :
       {"  0 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "  129 ", "  130 ", "  143 "})
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
}

// ---- Interrupted in the middle of the track
// ------------------------------------------------------

TEST(CliDownload, SignalsCancelTheTransferAndWriteNothing) {
  struct Case {
    const char* legend;
    int signal;
    int status;
  };
  for (const Case& c : {Case{"Ctrl+C", SIGINT, 130}, Case{"kill", SIGTERM, 143},
                        Case{"terminal closed", SIGHUP, 129}}) {
    SCOPED_TRACE(c.legend);
    const Desk desk;
    const fs::path transcript = desk.dir / "transcript.txt";
    // At the line's own pace the 600 points take about three seconds.
    TSimProcess sim(desk.SimArgs({"--transcript", transcript.string()}));
    ASSERT_FALSE(sim.path().empty());
    bool signalled = false;
    const CliRun run =
        RunCli({"download", "--port", QString::fromStdString(sim.path()), "--format", "json"},
               desk.work, [&](QProcess& process) {
                 // Waits for the progress of the track to show points, then signals.
                 process.setReadChannel(QProcess::StandardError);
                 QByteArray err;
                 const QRegularExpression points("track: [1-9][0-9]* points");
                 while (process.waitForReadyRead(30000)) {
                   err += process.readAllStandardError();
                   if (points.match(QString::fromLatin1(err)).hasMatch()) {
                     signalled = kill(static_cast<pid_t>(process.processId()), c.signal) == 0;
                     break;
                   }
                 }
               });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(IgcFiles(desk.work).empty());
    EXPECT_TRUE(run.json.value("automatic").isNull()) << run.out;
    EXPECT_FALSE(run.json.value("complete").toBool());
    EXPECT_GT(run.json.value("points").toInt(), 0);
    EXPECT_LT(run.json.value("points").toInt(), 600);

    // The last command the logger heard after the track request is the cancel, at 4800.
    const std::vector<std::string> commands = CommandsHeard(transcript);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_NE(commands[commands.size() - 2].find("trkreq"), std::string::npos);
    EXPECT_EQ(commands.back(), " rx 4800 $PMLR,06,00,02A9 cancel");
  }
}

// ---- tarvelo-cli ports
// ------------------------------------------------------------------------------

TEST(CliPorts, ListsEachPortWithWhetherItMayBeOpened) {
  const TempDir dir;
  const CliRun run = RunCli({"ports", "--format", "json"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
  ASSERT_TRUE(doc.isArray()) << run.out;
  for (const QJsonValue& port : doc.array()) {
    const QJsonObject p = port.toObject();
    EXPECT_TRUE(p.value("port").isString());
    EXPECT_TRUE(p.value("usable").isBool());
    // A port that may not be opened says what to do about it.
    EXPECT_EQ(p.value("reason").isString(), !p.value("usable").toBool());
  }
  EXPECT_EQ(RunCli({"ports", "--format", "yaml"}, dir.path()).status, 2);
}

}  // namespace

#endif
