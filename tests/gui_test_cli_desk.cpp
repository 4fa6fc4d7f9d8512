// tarvelo-cli desk as a kiosk runs it: the real program as a child process against several
// logger simulators, each on its own pseudo-terminal, in real working folders. Each port's
// automatic file is compared with the one a single-port `download` writes of the same logger,
// and the faults of one port are brought about by the simulator's fault flags.
#include <gtest/gtest.h>

#if !defined(TARVELO_SIM_PATH) || !defined(TARVELO_CLI_PATH)
TEST(CliDesk, NotBuilt) {
  GTEST_SKIP() << "the simulator is not built on this platform";
}
#else

#include <signal.h>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/CliFolder.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// 15 July 2004: 200 fixes a second apart from 09:00:00, a minute's gap, then 100 fixes two
// seconds apart; a pilot event in each recording. Task 01's window takes the second recording.
std::string FlightIgc() {
  return TwoRecordingFlightIgc(200, 100, "E090203PEV", "E090525PEV");
}
constexpr int kFlightPoints = 300;

const char kLoggers[] =
    "DESK01\t001\tAnna Example\r\n"
    "DESK02\t002\tBen Example\r\n"
    "DESK03\t003\tCara Example\r\n"
    "DESK04\t004\tDan Example\r\n";
const char kTasks[] = "01\t2004/07/15\t09:04:00\t09:10:00\r\n";

// A working folder with the two lists, and the flight the simulators play.
struct Folder : CliWorkFolder {
  Folder() : CliWorkFolder(kLoggers, kTasks, FlightIgc()) {}
};

// The desk (or another `command`) running as a child process in `dir`; its standard output
// read line by line as it comes.
class Desk {
 public:
  Desk(const fs::path& dir, const QStringList& arguments, const QString& command = "desk") {
    process_.setWorkingDirectory(QString::fromStdString(dir.string()));
    process_.start(QStringLiteral(TARVELO_CLI_PATH), QStringList{command} + arguments);
    process_.waitForStarted(10000);
  }
  ~Desk() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // Waits (two minutes at most) until `done` holds of what has come so far.
  bool WaitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(120000);
    while (!done()) {
      if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
        Read();
        return done();
      }
      process_.waitForReadyRead(200);
      Read();
    }
    return true;
  }
  bool WaitForResults(size_t count) {
    return WaitFor([&] { return results.size() >= count; });
  }
  // Each port has shown progress of its track with points in it.
  bool WaitForTrackOn(const std::vector<std::string>& ports) {
    return WaitFor([&] {
      return std::all_of(ports.begin(), ports.end(), [&](const std::string& port) {
        return QRegularExpression(QRegularExpression::escape(QString::fromStdString(port)) +
                                  ": track: [1-9][0-9]* points")
            .match(QString::fromStdString(err))
            .hasMatch();
      });
    });
  }
  // Sends `number` and waits for the end; the exit status, -1 when it did not end by itself.
  int Signal(int number) {
    kill(static_cast<pid_t>(process_.processId()), number);
    if (!process_.waitForFinished(30000)) return -1;
    Read();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  int Finish() {
    if (!process_.waitForFinished(30000)) return -1;
    Read();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  // The result of `port`, the last one when there are several.
  QJsonObject ResultOf(const std::string& port) const {
    QJsonObject found;
    for (const QJsonObject& r : results)
      if (r.value("port").toString().toStdString() == port) found = r;
    return found;
  }

  std::string out;  // standard output as it came
  std::string err;
  std::vector<std::string> lines;    // whole lines of standard output
  std::vector<QJsonObject> results;  // the lines that are JSON objects

 private:
  void Read() {
    out += process_.readAllStandardOutput().toStdString();
    err += process_.readAllStandardError().toStdString();
    size_t start = 0;
    for (const std::string& line : lines) start += line.size() + 1;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(out.substr(start, end - start));
      const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(lines.back()));
      if (doc.isObject()) results.push_back(doc.object());
    }
  }

  QProcess process_;
};

// The automatic file of `serial` as a single-port download writes it from the same flight.
std::string SinglePortFile(const std::string& serial) {
  const Folder folder;
  TSimProcess sim(folder.SimArgs(serial));
  if (sim.path().empty()) return {};
  QProcess download;
  download.setWorkingDirectory(QString::fromStdString(folder.work.string()));
  download.start(QStringLiteral(TARVELO_CLI_PATH),
                 {"download", "--port", QString::fromStdString(sim.path()), "--quiet"});
  if (!download.waitForFinished(120000) || download.exitCode() != 0) return {};
  const std::vector<fs::path> files = IgcFiles(folder.work);
  return files.size() == 1 ? WithoutTransferMoment(folder.work / files[0]) : std::string();
}

QStringList PortArguments(const std::vector<std::string>& ports) {
  QStringList arguments;
  for (const std::string& port : ports) arguments << "--port" << QString::fromStdString(port);
  return arguments;
}

// ---- Several loggers at once ----------------------------------------------------------------

TEST(CliDesk, ThreeLoggersOnThreePortsEachWrittenAsASinglePortDownloadWritesIt) {
  const Folder folder;
  const std::vector<std::string> serials = {"DESK01", "DESK02", "DESK03"};
  std::vector<std::unique_ptr<TSimProcess> > sims;
  std::vector<std::string> ports;
  for (const std::string& serial : serials) {
    sims.push_back(std::make_unique<TSimProcess>(folder.SimArgs(serial)));
    ASSERT_FALSE(sims.back()->path().empty());
    ports.push_back(sims.back()->path());
  }
  // A fourth port that is no port at all: said so, tried again, and no hindrance to the others.
  const std::string notAPort = (folder.dir / "notaport").string();
  TempDir::Write(notAPort, "");
  Desk desk(folder.work,
            PortArguments(ports) + QStringList{"--port", QString::fromStdString(notAPort), "--task",
                                               "01", "--format", "json"});
  ASSERT_TRUE(desk.WaitForResults(3)) << desk.err;
  EXPECT_NE(desk.err.find(notAPort + ": port " + notAPort + ": "), std::string::npos) << desk.err;
  EXPECT_EQ(desk.Signal(SIGINT), 130) << desk.err;
  // One line each, nothing else on standard output.
  EXPECT_EQ(desk.lines.size(), 3u) << desk.out;
  ASSERT_EQ(desk.results.size(), 3u) << desk.out;

  for (size_t i = 0; i < ports.size(); ++i) {
    SCOPED_TRACE(serials[i]);
    const QJsonObject r = desk.ResultOf(ports[i]);
    EXPECT_EQ(r.value("serial").toString().toStdString(), serials[i]) << desk.out;
    EXPECT_TRUE(r.value("complete").toBool()) << desk.out;
    EXPECT_EQ(r.value("points").toInt(), kFlightPoints);
    EXPECT_EQ(r.value("events").toInt(), 2);
    EXPECT_EQ(r.value("passes").toInt(), 1);
    // Saved under its competitor, as download --task saves it.
    const std::string saved = "00" + std::to_string(i + 1) + "T01V1_";
    EXPECT_EQ(r.value("saved").toString().toStdString().rfind(saved, 0), 0u) << desk.out;
    EXPECT_TRUE(fs::exists(folder.work / r.value("saved").toString().toStdString()));
    const fs::path automatic = folder.work / r.value("automatic").toString().toStdString();
    ASSERT_TRUE(fs::exists(automatic)) << desk.out;
    EXPECT_EQ(WithoutTransferMoment(automatic), SinglePortFile(serials[i]));
  }
  EXPECT_EQ(IgcFiles(folder.work).size(), 6u);
}

// The logger on a port is downloaded, unplugged, and another takes its place: the second is
// downloaded too, on the same port. The port named is not there when the desk starts.
TEST(CliDesk, TheNextLoggerOnAPortAfterTheFirstIsUnplugged) {
  const Folder folder;
  const fs::path link = folder.dir / "ttyHUB1";
  Desk desk(folder.work, {"--port", QString::fromStdString(link.string()), "--timeout", "5"});
  ASSERT_TRUE(desk.WaitFor([&] {
    return desk.err.find(link.string() + ": port ") != desk.err.npos;
  })) << desk.err;
  auto first = std::make_unique<TSimProcess>(
      folder.SimArgs("DESK01", {"--no-pace", "--link", link.string()}));
  ASSERT_FALSE(first->path().empty());
  // Text: one "name: value" block per download, a blank line after each.
  ASSERT_TRUE(desk.WaitFor([&] { return desk.out.find("\n\n") != desk.out.npos; })) << desk.err;
  first.reset();  // unplugged
  ASSERT_TRUE(desk.WaitFor([&] { return desk.err.find(" lost") != desk.err.npos; })) << desk.err;
  TSimProcess second(folder.SimArgs("DESK02", {"--no-pace", "--link", link.string()}));
  ASSERT_FALSE(second.path().empty());
  ASSERT_TRUE(desk.WaitFor([&] {
    return std::count(desk.out.begin(), desk.out.end(), '\n') >= 2 &&
           desk.out.find("serial: DESK02\n") != desk.out.npos &&
           desk.out.rfind("\n\n") == desk.out.size() - 2;
  })) << desk.err;
  EXPECT_EQ(desk.Signal(SIGTERM), 143) << desk.err;

  const std::string port = "port: " + link.string() + "\n";
  std::vector<std::string> blocks;
  for (size_t start = 0, end; (end = desk.out.find("\n\n", start)) != std::string::npos;
       start = end + 2)
    blocks.push_back(desk.out.substr(start, end - start + 1));
  ASSERT_EQ(blocks.size(), 2u) << desk.out;
  for (const auto& [block, serial] : {std::pair{blocks[0], "DESK01"}, {blocks[1], "DESK02"}}) {
    EXPECT_EQ(block.rfind(port + "serial: " + serial + "\n", 0), 0u) << block;
    EXPECT_NE(block.find("\ncomplete: yes\n"), std::string::npos) << block;
    EXPECT_NE(block.find("\npoints: 300\n"), std::string::npos) << block;
  }
  EXPECT_EQ(IgcFiles(folder.work).size(), 2u);
  // The loss is told as it is, not as a port that cannot be opened.
  EXPECT_EQ(desk.err.find("Can't open selected port"), std::string::npos) << desk.err;
}

// The logic's last try fell short and it waits for Force download, which the desk has not:
// the same logger plugged in again is downloaded anew, whole this time. Between the two, the
// desk tells nothing of the logger it holds.
TEST(CliDesk, ALoggerThatFellShortIsDownloadedAnewWhenPluggedInAgain) {
  const Folder folder;
  const fs::path link = folder.dir / "ttyHUB1";
  auto damaged = std::make_unique<TSimProcess>(
      folder.SimArgs("DESK01", {"--no-pace", "--damage", "0:1", "--link", link.string()}));
  ASSERT_FALSE(damaged->path().empty());
  Desk desk(folder.work, {"--port", QString::fromStdString(link.string()), "--timeout", "60",
                          "--format", "json"});
  ASSERT_TRUE(desk.WaitForResults(1)) << desk.err;
  EXPECT_FALSE(desk.results[0].value("complete").toBool(true)) << desk.out;
  EXPECT_EQ(desk.results[0].value("passes").toInt(), 3) << desk.out;
  EXPECT_NE(desk.err.find("plug it in again to try again"), std::string::npos) << desk.err;
  const size_t toldBefore = desk.err.size();
  damaged.reset();  // unplugged
  ASSERT_TRUE(desk.WaitFor([&] { return desk.err.find(" lost", toldBefore) != desk.err.npos; }))
      << desk.err;
  TSimProcess whole(folder.SimArgs("DESK01", {"--no-pace", "--link", link.string()}));
  ASSERT_FALSE(whole.path().empty());
  ASSERT_TRUE(desk.WaitForResults(2)) << desk.err;
  EXPECT_EQ(desk.Signal(SIGINT), 130);
  ASSERT_EQ(desk.results.size(), 2u) << desk.out;
  const QJsonObject& again = desk.results[1];
  EXPECT_EQ(again.value("serial").toString(), "DESK01") << desk.out;
  EXPECT_TRUE(again.value("complete").toBool()) << desk.out;
  EXPECT_EQ(again.value("points").toInt(), kFlightPoints) << desk.out;
  EXPECT_EQ(WithoutTransferMoment(folder.work / again.value("automatic").toString().toStdString()),
            SinglePortFile("DESK01"));
  // After the first result: the port lost and open again, then the new download's steps only.
  const std::string between =
      desk.err.substr(toldBefore, desk.err.find("Logger identified", toldBefore) - toldBefore);
  EXPECT_EQ(between.find("Download incomplete"), std::string::npos) << between;
  EXPECT_EQ(between.find("Downloading"), std::string::npos) << between;
}

// ---- Interrupted in the middle of every track --------------------------------------------------

TEST(CliDesk, SignalsCancelEveryTransferUnderWay) {
  for (const auto& [signal, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE(status);
    const Folder folder;
    std::vector<std::unique_ptr<TSimProcess> > sims;
    std::vector<std::string> ports;
    std::vector<fs::path> transcripts;
    for (const char* serial : {"DESK01", "DESK02", "DESK03"}) {
      transcripts.push_back(folder.dir / (std::string(serial) + ".txt"));
      // At the line's own pace: 3000 points take about 15 s.
      sims.push_back(std::make_unique<TSimProcess>(
          std::vector<std::string>{"--generate", "3000", "--serial", serial, "--transcript",
                                   transcripts.back().string(), "--idle-exit", "20"}));
      ASSERT_FALSE(sims.back()->path().empty());
      ports.push_back(sims.back()->path());
    }
    Desk desk(folder.work, PortArguments(ports) + QStringList{"--format", "json"});
    ASSERT_TRUE(desk.WaitForTrackOn(ports)) << desk.err;
    EXPECT_EQ(desk.Signal(signal), status) << desk.err;

    // Each cancelled download is told, and none of them left a file.
    EXPECT_EQ(desk.results.size(), 3u) << desk.out;
    for (size_t i = 0; i < ports.size(); ++i) {
      SCOPED_TRACE(ports[i]);
      const QJsonObject r = desk.ResultOf(ports[i]);
      EXPECT_FALSE(r.value("complete").toBool(true)) << desk.out;
      EXPECT_TRUE(r.value("automatic").isNull()) << desk.out;
      EXPECT_GT(r.value("points").toInt(), 0) << desk.out;
      EXPECT_LT(r.value("points").toInt(), 3000) << desk.out;
      // The last command each logger heard after its track request is the cancel, at 4800.
      const std::vector<std::string> commands = CommandsHeard(transcripts[i]);
      ASSERT_GE(commands.size(), 2u);
      EXPECT_NE(commands[commands.size() - 2].find("trkreq"), std::string::npos);
      EXPECT_EQ(commands.back(), " rx 4800 $PMLR,06,00,02A9 cancel");
    }
    EXPECT_TRUE(IgcFiles(folder.work).empty());
  }
}

// `desk | head -1`: once the reader of standard output is gone, the next result cannot be
// written. The desk then ends as on a signal: the logger in the middle of its track hears the
// cancel, the journal has its line, and no port's lock file is left.
TEST(CliDesk, AClosedStandardOutputCancelsEveryTransferUnderWay) {
  const Folder folder;
  const fs::path link = folder.dir / "ttyLATER";
  const fs::path transcript = folder.dir / "DESK03.txt";
  TSimProcess first(folder.SimArgs("DESK01"));
  // At the line's own pace: 3000 points take about 15 s.
  TSimProcess slow({"--generate", "3000", "--serial", "DESK03", "--transcript", transcript.string(),
                    "--idle-exit", "20"});
  ASSERT_FALSE(first.path().empty());
  ASSERT_FALSE(slow.path().empty());
  const fs::path head = folder.dir / "head.txt", status = folder.dir / "status.txt",
                 err = folder.dir / "err.txt";
  const std::string desk = std::string("'" TARVELO_CLI_PATH "' desk --format json --port '") +
                           first.path() + "' --port '" + slow.path() + "' --port '" +
                           link.string() + "'";
  QProcess shell;
  shell.setWorkingDirectory(QString::fromStdString(folder.work.string()));
  shell.start("bash", {"-c", QString::fromStdString("{ " + desk + " 2>'" + err.string() +
                                                    "'; echo $? >'" + status.string() +
                                                    "'; } | head -1 >'" + head.string() + "'")});
  ASSERT_TRUE(shell.waitForStarted(10000));
  const auto waitFor = [](const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) QThread::msleep(50);
    return done();
  };
  // head has taken the first result and gone, while the slow logger is in its track.
  ASSERT_TRUE(waitFor([&] { return TempDir::Read(head).find('\n') != std::string::npos; }));
  ASSERT_TRUE(waitFor([&] {
    return TempDir::Read(err).find(slow.path() + ": track: ") != std::string::npos;
  })) << TempDir::Read(err);
  // The next result, of the logger plugged in now, finds no reader.
  TSimProcess later(folder.SimArgs("DESK02", {"--no-pace", "--link", link.string()}));
  ASSERT_FALSE(later.path().empty());
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(TempDir::Read(status), "141\n") << TempDir::Read(err);
  EXPECT_NE(TempDir::Read(head).find("\"serial\": \"DESK01\""), std::string::npos)
      << TempDir::Read(head);

  // The slow logger heard the cancel after its track request, at 4800.
  const std::vector<std::string> commands = CommandsHeard(transcript);
  ASSERT_GE(commands.size(), 2u);
  EXPECT_NE(commands[commands.size() - 2].find("trkreq"), std::string::npos);
  EXPECT_EQ(commands.back(), " rx 4800 $PMLR,06,00,02A9 cancel");
  // The journal: the two whole downloads and the cancelled one.
  const std::string journal = TempDir::Read(folder.work / "journal.tsv");
  for (const char* serial : {"DESK01", "DESK02"})
    EXPECT_NE(journal.find(std::string("\t") + serial + "\t"), std::string::npos) << journal;
  EXPECT_NE(journal.find("\tDESK03\t"), std::string::npos) << journal;
  EXPECT_NE(journal.find("\tcancelled\t"), std::string::npos) << journal;
  EXPECT_NE(TempDir::Read(err).find(slow.path() + ": standard output was closed"),
            std::string::npos)
      << TempDir::Read(err);
  // No port is left locked.
  for (const std::string& port : {first.path(), slow.path(), link.string()}) {
    // Where the system keeps them, named after the port as Qt names them.
    std::string name = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const char* dir : {"/var/lock", "/run/lock", "/tmp"})
      EXPECT_FALSE(fs::exists(fs::path(dir) / ("LCK.." + name))) << port;
  }
}

// ---- One port's fault leaves the others whole --------------------------------------------------

TEST(CliDesk, OnePortsFaultLeavesTheOthersWhole) {
  const struct {
    const char* legend;
    std::vector<std::string> fault;
    const char* told;  // on standard error, after the faulty port's name
  } faults[] = {
      {"the logger stalls for good in the track", {"--dead-after", "150"}, "not read again"},
      {"a track frame damaged in every reading", {"--damage", "0:1"}, "track points missing"},
      {"the logger is unplugged in the track", {"--hangup-after", "150"}, "lost"},
  };
  struct Job {
    std::string legend, told;
    std::unique_ptr<Folder> folder;
    std::vector<std::unique_ptr<TSimProcess> > sims;
    std::vector<std::string> ports;
    std::unique_ptr<Desk> desk;
  };
  // The cases run side by side, each with its own desk.
  std::vector<Job> jobs;
  for (const auto& f : faults) {
    Job job{f.legend, f.told, std::make_unique<Folder>(), {}, {}, nullptr};
    std::vector<std::string> faulty = {"--no-pace"};
    faulty.insert(faulty.end(), f.fault.begin(), f.fault.end());
    // The faulty logger behind a name of the test's own: a terminal it hangs up may be given
    // to another program's logger (another test's), which the desk would rightly download.
    const std::string link = (job.folder->dir / "ttyFAULTY").string();
    faulty.insert(faulty.end(), {"--link", link});
    job.sims.push_back(std::make_unique<TSimProcess>(job.folder->SimArgs("DESK01")));
    job.sims.push_back(std::make_unique<TSimProcess>(job.folder->SimArgs("DESK02", faulty)));
    job.sims.push_back(std::make_unique<TSimProcess>(job.folder->SimArgs("DESK03")));
    for (const auto& sim : job.sims) job.ports.push_back(sim->path());
    job.ports[1] = link;
    job.desk = std::make_unique<Desk>(
        job.folder->work, PortArguments(job.ports) +
                              QStringList{"--timeout", "2", "--format", "json", "--task", "01"});
    jobs.push_back(std::move(job));
  }
  const std::string reference1 = SinglePortFile("DESK01");
  const std::string reference3 = SinglePortFile("DESK03");
  for (Job& job : jobs) {
    SCOPED_TRACE(job.legend);
    for (const auto& sim : job.sims) ASSERT_FALSE(sim->path().empty());
    ASSERT_TRUE(job.desk->WaitForResults(3)) << job.desk->err;
    EXPECT_EQ(job.desk->Signal(SIGINT), 130);
    const QJsonObject bad = job.desk->ResultOf(job.ports[1]);
    EXPECT_EQ(bad.value("serial").toString(), "DESK02") << job.desk->out;
    EXPECT_FALSE(bad.value("complete").toBool(true)) << job.desk->out;
    EXPECT_TRUE(bad.value("saved").isNull()) << job.desk->out;
    EXPECT_LT(bad.value("points").toInt(), kFlightPoints) << job.desk->out;
    EXPECT_NE(job.desk->err.find(job.ports[1] + ": "), std::string::npos);
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::escape(QString::fromStdString(job.ports[1])) +
                           ": [^\n]*" + QRegularExpression::escape(job.told.c_str()))
            .match(QString::fromStdString(job.desk->err))
            .hasMatch())
        << job.desk->err;
    for (const auto& [port, reference] :
         {std::pair{job.ports[0], &reference1}, std::pair{job.ports[2], &reference3}}) {
      const QJsonObject r = job.desk->ResultOf(port);
      EXPECT_TRUE(r.value("complete").toBool()) << job.desk->out;
      EXPECT_TRUE(r.value("saved").isString()) << job.desk->out;
      const fs::path automatic = job.folder->work / r.value("automatic").toString().toStdString();
      EXPECT_EQ(WithoutTransferMoment(automatic), *reference);
    }
  }
}

// ---- The working folder ---------------------------------------------------------------------

// The working folder is given, not entered: the port is named from where the command was
// started, and every file of the run lands in the working folder, under the names the result
// and the journal give.
TEST(CliDesk, TheWorkingFolderIsGivenAndThePlaceOfTheCommandKept) {
  const struct {
    const char* legend;
    const char* command;
    int status;  // after its one result: download ends by itself, the desk on Ctrl+C
  } cases[] = {
      {"one download", "download", 0},
      {"the desk", "desk", 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const Folder folder;
    const fs::path here = folder.dir / "here";
    fs::create_directory(here);
    TSimProcess sim(folder.SimArgs("DESK01"));
    ASSERT_FALSE(sim.path().empty());
    // The serial port's lock file is named after the port's path, and the lock folder is the
    // machine's: a link name of this run's own, so that runs side by side do not lock each other.
    const std::string link = "logger-" + folder.dir.path().filename().string();
    fs::create_symlink(sim.path(), here / link);
    Desk run(here,
             {"--port", QString::fromStdString("./" + link), "--dir", "../work", "--task", "01",
              "--format", "json", "--timeout", "20"},
             c.command);
    ASSERT_TRUE(run.WaitForResults(1)) << run.err;
    EXPECT_EQ(c.status == 0 ? run.Finish() : run.Signal(SIGINT), c.status) << run.err;
    const QJsonObject result = run.results.front();
    EXPECT_TRUE(result.value("complete").toBool()) << run.out;
    const std::string automatic = result.value("automatic").toString().toStdString();
    const std::string saved = result.value("saved").toString().toStdString();
    ASSERT_FALSE(automatic.empty()) << run.out;
    EXPECT_EQ(saved, "001T01V1_Anna_Example.igc");
    EXPECT_EQ(TempDir::Names(here), std::vector<std::string>{link});
    EXPECT_EQ(
        TempDir::Names(folder.work),
        (std::vector<std::string>{saved, automatic, "journal.tsv", "loggers.tsv", "tasks.tsv"}));
    EXPECT_EQ(WithoutTransferMoment(folder.work / automatic), SinglePortFile("DESK01"));
    const std::string journal = TempDir::Read(folder.work / "journal.tsv");
    EXPECT_NE(journal.find("\t" + automatic + "\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\t" + saved + "\n"), std::string::npos) << journal;
  }
}

// ---- The command line ---------------------------------------------------------------------------

TEST(CliDesk, CommandLineRefusedAndAFolderThatCannotBeUsed) {
  const TempDir dir;
  TempDir::Write(dir / "plain", "a file");
  fs::create_symlink("/dev/null", dir / "null-link");
  const struct {
    QStringList arguments;
    int status;
    const char* told;
  } cases[] = {
      {{}, 2, "--port is needed"},
      {{"--port", "/dev/null", "--port", "/dev/null"}, 2, "given twice"},
      {{"--port", "/dev/null", "--port", QString::fromStdString((dir / "null-link").string())},
       2,
       "given twice"},
      {{"--port", "x", "--format", "xml"}, 2, "--format is text or json"},
      {{"--port", "x", "--timeout", "0"}, 2, "--timeout takes whole seconds"},
      {{"--port", "x", "--task"}, 2, "--task needs a value"},
      {{"--port", "x", "--colour"}, 2, "unknown argument --colour"},
      // Not even root makes a folder under a regular file.
      {{"--port", "/dev/null", "--dir", QString::fromStdString((dir / "plain" / "work").string())},
       6,
       "can't use the folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    Desk desk(dir.path(), c.arguments);
    EXPECT_EQ(desk.Finish(), c.status);
    EXPECT_NE(desk.err.find(c.told), std::string::npos) << desk.err;
    if (c.status == 2) {
      EXPECT_NE(desk.err.find("Usage: tarvelo-cli desk"), std::string::npos);
    }
    EXPECT_EQ(desk.out, "");
  }
  // One download is one logger: a second port is refused, not left alone without a word.
  QProcess download;
  download.start(QStringLiteral(TARVELO_CLI_PATH),
                 {"download", "--port", "/dev/null", "--port", "/dev/zero"});
  ASSERT_TRUE(download.waitForFinished(30000));
  EXPECT_EQ(download.exitCode(), 2);
  EXPECT_NE(download.readAllStandardError().indexOf("tarvelo-cli desk downloads on several"), -1);

  Desk help(dir.path(), {"--help"});
  EXPECT_EQ(help.Finish(), 0);
  for (const char* status : {"  2 ", "  6 ", "  129 ", "  130 ", "  143 "})
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
}

}  // namespace

#endif
