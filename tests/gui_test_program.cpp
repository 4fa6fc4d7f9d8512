// The program `tarvelo` itself, offscreen, on the simulator's pseudo-terminal: ended by a
// signal in the middle of the track (the transfer is cancelled at 4800 bit/s, no file is
// written, the port is closed and its lock file gone, the exit status is the signal's), and
// started on a port that is not there yet.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The lock file Qt keeps for a port while it is open, where the system keeps such files.
std::optional<fs::path> PortLockFile(const std::string& port) {
  std::string name = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  std::replace(name.begin(), name.end(), '/', '_');
  for (const char* dir :
       {"/var/lock", "/run/lock", "/tmp", "/var/spool/locks", "/var/spool/uucp"}) {
    const fs::path lock = fs::path(dir) / ("LCK.." + name);
    std::error_code ec;
    if (fs::exists(lock, ec)) return lock;
  }
  return std::nullopt;
}

// The lines of the simulator's transcript: "seconds rx speed command" for what it heard,
// "seconds tx speed frame ..." for what it sent.
std::vector<std::string> Lines(const fs::path& transcript) {
  std::istringstream in(TempDir::Read(transcript));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::string& line, const char* part) {
  return line.find(part) != std::string::npos;
}

// A frame of track records sent.
bool TrackRecords(const std::string& line) {
  return Has(line, " tx ") && Has(line, " frame ") && Has(line, " T ") && Has(line, "records=");
}

TEST(WindowSignals, EndTheTransferWithTheCancelAndWriteNothing) {
  struct Case {
    const char* legend;
    int signal;
    int status;
    bool taskList;  // without one, "Can't read Tasks file" waits for OK while the logger downloads
  };
  for (const Case& c :
       {Case{"kill", SIGTERM, 143, true}, Case{"terminal closed", SIGHUP, 129, true},
        Case{"Ctrl+C", SIGINT, 130, true},
        Case{"kill behind the start-up message", SIGTERM, 143, false}}) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    TempDir::Write(dir / "loggers.tsv", "77\t007\tAnna Example\r\n");
    if (c.taskList) TempDir::Write(dir / "tasks.tsv", "");
    const fs::path transcript = dir / "transcript.txt";
    // At the line's pace: four frames of track, 1.2 s each.
    TSimProcess sim({"--generate", "1000", "--serial", "77", "--idle-exit", "20", "--transcript",
                     transcript.string()});
    ASSERT_FALSE(sim.path().empty());

    QProcess app;
    app.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(TARVELO_APP_PATH, {"--port", QString::fromStdString(sim.path())});
    ASSERT_TRUE(app.waitForStarted(10000));

    // Mid-track: the first track frame has gone out.
    QElapsedTimer clock;
    clock.start();
    bool inTrack = false;
    while (!inTrack && clock.elapsed() < 30000 && app.state() == QProcess::Running) {
      const std::vector<std::string> lines = Lines(transcript);
      const auto request = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return Has(l, "trkreq"); });
      inTrack = request != lines.end() && std::any_of(request, lines.end(), TrackRecords);
      if (!inTrack) QThread::msleep(50);
    }
    ASSERT_TRUE(inTrack) << app.readAll().toStdString();
    const std::optional<fs::path> lock = PortLockFile(sim.path());

    ASSERT_EQ(kill(static_cast<pid_t>(app.processId()), c.signal), 0);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), c.status) << app.readAll().toStdString();

    // Nothing of the partial flight is written.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().extension(), ".igc") << entry.path();
    // The port was closed: its lock file (where the system keeps one) is gone.
    if (lock) {
      EXPECT_FALSE(fs::exists(*lock)) << *lock;
    }

    // The last command the logger heard is the cancel, at 4800, after the track request; the
    // track was not sent to its end.
    const std::vector<std::string> lines = Lines(transcript);
    std::vector<std::string> heard;
    for (const std::string& line : lines) {
      const size_t rx = line.find(' ');  // "seconds rx speed command", not "seconds app ..."
      if (rx != std::string::npos && line.compare(rx, 4, " rx ") == 0)
        heard.push_back(line.substr(rx));
    }
    ASSERT_GE(heard.size(), 2u);
    EXPECT_TRUE(Has(heard[heard.size() - 2], "trkreq")) << heard[heard.size() - 2];
    EXPECT_EQ(heard.back(), " rx 4800 $PMLR,06,00,02A9 cancel");
    const long frames = std::count_if(lines.begin(), lines.end(), TrackRecords);
    EXPECT_LT(frames, 4);
  }
}

// The desk on two ports, both loggers in the middle of their tracks: a signal cancels both
// transfers, and neither flight is written.
TEST(WindowSignals, EveryPortsTransferIsCancelled) {
  TempDir dir;
  TempDir::Write(dir / "loggers.tsv", "77\t007\tAnna Example\r\n78\t008\tBen Example\r\n");
  TempDir::Write(dir / "tasks.tsv", "");
  const fs::path transcripts[] = {dir / "a.txt", dir / "b.txt"};
  TSimProcess a({"--generate", "1000", "--serial", "77", "--idle-exit", "20", "--transcript",
                 transcripts[0].string()});
  TSimProcess b({"--generate", "1000", "--serial", "78", "--idle-exit", "20", "--transcript",
                 transcripts[1].string()});
  ASSERT_FALSE(a.path().empty());
  ASSERT_FALSE(b.path().empty());
  QProcess app;
  app.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  app.setProcessChannelMode(QProcess::MergedChannels);
  app.start(TARVELO_APP_PATH, {"--port", QString::fromStdString(a.path()), "--port",
                               QString::fromStdString(b.path())});
  ASSERT_TRUE(app.waitForStarted(10000));
  const auto inTrack = [](const fs::path& transcript) {
    const std::vector<std::string> lines = Lines(transcript);
    const auto request = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return Has(l, "trkreq"); });
    return request != lines.end() && std::any_of(request, lines.end(), TrackRecords);
  };
  QElapsedTimer clock;
  clock.start();
  while (!(inTrack(transcripts[0]) && inTrack(transcripts[1])) && clock.elapsed() < 30000 &&
         app.state() == QProcess::Running)
    QThread::msleep(50);
  ASSERT_TRUE(inTrack(transcripts[0]) && inTrack(transcripts[1])) << app.readAll().toStdString();

  ASSERT_EQ(kill(static_cast<pid_t>(app.processId()), SIGINT), 0);
  ASSERT_TRUE(app.waitForFinished(20000));
  EXPECT_EQ(app.exitCode(), 130) << app.readAll().toStdString();
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".igc") << entry.path();
  for (const fs::path& transcript : transcripts) {
    SCOPED_TRACE(transcript.filename().string());
    std::string last;
    for (const std::string& line : Lines(transcript)) {
      const size_t rx = line.find(' ');
      if (rx != std::string::npos && line.compare(rx, 4, " rx ") == 0) last = line.substr(rx);
    }
    EXPECT_EQ(last, " rx 4800 $PMLR,06,00,02A9 cancel");
  }
}

// The logger's adapter is plugged in after the program started on its port: the port is
// tried every second, and the logger is downloaded once it is there.
TEST(ProgramPort, APortNotThereYetIsOpenedWhenItComes) {
  TempDir dir;
  TempDir::Write(dir / "loggers.tsv", "77\t007\tAnna Example\r\n");
  TempDir::Write(dir / "tasks.tsv", "");
  const fs::path link = dir / "ttyLATER";
  QProcess app;
  app.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  app.setProcessChannelMode(QProcess::MergedChannels);
  app.start(TARVELO_APP_PATH, {"--port", QString::fromStdString(link.string())});
  ASSERT_TRUE(app.waitForStarted(10000));
  QThread::msleep(1500);  // some tries on a port that is not there
  ASSERT_EQ(app.state(), QProcess::Running);

  TSimProcess sim({"--generate", "100", "--serial", "77", "--no-pace", "--idle-exit", "20",
                   "--link", link.string()});
  ASSERT_FALSE(sim.path().empty());
  const auto automaticFiles = [&dir] {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      files += entry.path().extension() == ".igc" && entry.path().filename().string()[0] != '.';
    return files;
  };
  QElapsedTimer clock;
  clock.start();
  while (automaticFiles() == 0 && clock.elapsed() < 30000) QThread::msleep(50);
  EXPECT_EQ(automaticFiles(), 1) << app.readAll().toStdString();

  ASSERT_EQ(kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(20000));
  EXPECT_EQ(app.exitCode(), 143);
}

}  // namespace
