// The logger simulator end to end: spawned as its own process, its pseudo-terminal opened the
// way the app opens its port, its output read with the project's own sentence framer and
// frame parser.
#include <gtest/gtest.h>

#if !defined(TARVELO_SIM_PATH)
TEST(Sim, NotBuilt) {
  GTEST_SKIP() << "the simulator is not built on this platform";
}
#else

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "proto/LineTiming.h"
#include "proto/Mlr.h"
#include "proto/Nmea.h"
#include "sim/SimFlight.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Generous bounds on waiting, so that a broken simulator fails a test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(30);

speed_t Speed(int baud) {
  return baud == kBinaryBitsPerSecond ? B38400 : baud == 9600 ? B9600 : B4800;
}

using TSim = TSimProcess;

// The app's end of the line: the pseudo-terminal's slave, raw, 8N1, at the speed asked for.
class TAppEnd {
 public:
  explicit TAppEnd(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    SetSpeed(kSentenceBitsPerSecond);
  }
  // An end opened elsewhere, taken over as it is: its speed stays the other side's.
  explicit TAppEnd(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  ~TAppEnd() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool hungUp() const { return hungUp_; }

  void SetSpeed(int baud) {
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, Speed(baud));
    cfsetospeed(&tio, Speed(baud));
    tcsetattr(fd_, TCSANOW, &tio);
  }
  // Like the app: every command at 4800.
  void Send(std::string_view text, int baud = kSentenceBitsPerSecond) {
    SetSpeed(baud);
    Write(text);
  }
  void Write(std::string_view text) {
    ASSERT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The output speed of the line's settings (on a pseudo-terminal's master: the slave's).
  speed_t LineSpeed() const {
    termios tio{};
    tcgetattr(fd_, &tio);
    return cfgetospeed(&tio);
  }

  // Gives each byte that arrives to `take` until it returns true. False when the line hangs
  // up or patience runs out. Bytes not yet given stay for the next call.
  bool ReadUntil(const std::function<bool(uint8_t)>& take) {
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      while (at_ < buf_.size())
        if (take(buf_[at_++])) return true;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 100);
      char chunk[4096];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        buf_.assign(chunk, chunk + n);
        at_ = 0;
      } else if ((n < 0 && errno == EIO) || (n == 0) || (p.revents & POLLHUP)) {
        hungUp_ = true;
        return false;
      }
    }
    return false;
  }

  // Reads sentences until one with `identifier` (and, if given, first field) is accepted.
  bool ReadSentence(TNmeaPacket& nmea, const std::string& identifier,
                    const std::string& field0 = {}) {
    return ReadUntil([&](uint8_t b) {
      return nmea.ParseChar(b) && nmea.identifier == identifier &&
             (field0.empty() || nmea.Field(0) == field0);
    });
  }

 private:
  int fd_ = -1;
  bool hungUp_ = false;
  std::vector<uint8_t> buf_;
  size_t at_ = 0;
};

struct TDownload {
  std::vector<MlrTrackPoint> track;
  std::vector<MlrWayPoint> events;
  std::vector<uint8_t> sequences;  // of each frame that delivered a packet
  std::vector<uint8_t> numbers;    // of every frame begun, in order
  int errors = 0;
  bool ended = false;
};

// A request as the app makes it: the command at 4800, 38400 a moment later, packets until the
// end marker (or `stopAfter` records), then the cancel at 4800 unless `cancel` is false.
TDownload Download(TAppEnd& app, TMlrCommand request, long stopAfter = -1, bool cancel = true) {
  TDownload d;
  app.Send(MlrCommands[request]);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  app.SetSpeed(kBinaryBitsPerSecond);
  TMlrPacket parser;
  app.ReadUntil([&](uint8_t b) {
    const int32_t before = parser.state;
    const bool packet = parser.ParseChar(b);
    if (before == msSEQ) d.numbers.push_back(parser.sequence);
    if (!packet) return false;
    if (parser.kind != pkERROR && (d.sequences.empty() || d.sequences.back() != parser.sequence))
      d.sequences.push_back(parser.sequence);
    switch (parser.kind) {
      case pkTRKPOINT:
        d.track.push_back(parser.DecodeTrackPoint());
        return static_cast<long>(d.track.size()) == stopAfter;
      case pkWPT:
        d.events.push_back(parser.DecodeWayPoint());
        return static_cast<long>(d.events.size()) == stopAfter;
      case pkTRKEND:
      case pkWPTEND:
        d.ended = true;
        return true;
      default:
        return false;
    }
  });
  d.errors = parser.errorCount;
  if (cancel) app.Send(MlrCommands[cmCANCEL]);
  return d;
}

void ExpectSamePoint(const MlrPoint& got, const MlrPoint& want) {
  EXPECT_EQ(got.time, want.time);
  EXPECT_NEAR(got.latitude, want.latitude, 1e-7);
  // Across the 180th meridian either sign is the same place.
  EXPECT_NEAR(std::remainder(got.longitude - want.longitude, 360.0), 0.0, 1e-7);
  EXPECT_NEAR(got.altitude, want.altitude, 0.05);
}

void ExpectSameFlight(const TDownload& track, const TDownload& events, const TSimFlight& want) {
  ASSERT_EQ(track.track.size(), want.track.size());
  for (size_t i = 0; i < want.track.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSamePoint(track.track[i], want.track[i]);
    EXPECT_EQ(track.track[i].startFlag, want.track[i].startFlag);
  }
  ASSERT_EQ(events.events.size(), want.events.size());
  for (size_t i = 0; i < want.events.size(); ++i) {
    ExpectSamePoint(events.events[i], want.events[i]);
    EXPECT_EQ(events.events[i].name, want.events[i].name);
  }
}

// Waits until the transcript holds `text`; its whole content then.
std::string WaitForTranscript(const std::filesystem::path& file, const std::string& text) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    const std::string t = TempDir::Read(file);
    if (t.find(text) != std::string::npos) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return TempDir::Read(file);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits until `done` holds; false when patience runs out.
bool WaitFor(const std::function<bool()>& done) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(SimLink, SentencesAndIdentification) {
  TSim sim({"--no-pace", "--serial", "SN-42 ", "--type1", "ALPHA", "--type2", "B7", "--firmware",
            "3.1", "--idle-exit", "20"});
  TAppEnd app(sim.path());
  ASSERT_TRUE(app.ok()) << sim.path();
  TNmeaPacket nmea;
  // Each is accepted only with its checksum right.
  for (const char* id : {"GPZDA", "GPRMC", "GPGGA"}) {
    ASSERT_TRUE(app.ReadSentence(nmea, id)) << id;
    if (nmea.identifier == "GPZDA") {
      EXPECT_EQ(nmea.fieldCount, 6);
      EXPECT_EQ(nmea.Field(0).size(), 9u);  // hhmmss.00
      EXPECT_EQ(nmea.Field(3).size(), 4u);  // yyyy
    }
  }
  app.Send(MlrCommands[cmIDREQ]);
  ASSERT_TRUE(app.ReadSentence(nmea, "PMLR", "IDGPS"));
  EXPECT_EQ(nmea.Field(2), "ALPHA");
  EXPECT_EQ(nmea.Field(4), "SN-42 ");
  EXPECT_EQ(nmea.Field(5), "3.1");
  EXPECT_EQ(nmea.Field(6), "B7");
}

TEST(SimLink, IgnoresCommandsItCannotUnderstand) {
  TempDir dir;
  TSim sim({"--no-pace", "--transcript", (dir / "t.txt").string()});
  TAppEnd app(sim.path());
  ASSERT_TRUE(app.ok());
  const struct {
    const char* legend;
    std::string text;
    int baud;
    const char* verdict;
  } cases[] = {
      {"wrong checksum", "$PMLR,26,01,01,0338\r\n", 4800, "$PMLR,26,01,01,0338 invalid"},
      {"wrong form", "$PMLR,26,1,01,0308\r\n", 4800, "$PMLR,26,1,01,0308 invalid"},
      {"sent at 38400", std::string(MlrCommands[cmIDREQ]), 38400,
       "rx 38400 $PMLR,26,01,01,0339 wrong-speed"},
      {"sent at 9600", std::string(MlrCommands[cmIDREQ]), 9600,
       "rx 9600 $PMLR,26,01,01,0339 wrong-speed"},
  };
  int speed = kSentenceBitsPerSecond;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.baud != speed) {
      // The change is seen before the command is written: a command read together with a change
      // could have been sent before it, and would be taken at the old speed.
      const std::string seen =
          "app speed rx " + std::to_string(c.baud) + " tx " + std::to_string(c.baud);
      const size_t times = Count(TempDir::Read(dir / "t.txt"), seen);
      app.SetSpeed(c.baud);
      ASSERT_TRUE(WaitFor([&] { return Count(TempDir::Read(dir / "t.txt"), seen) > times; }));
      speed = c.baud;
    }
    app.Write(c.text);
    EXPECT_NE(WaitForTranscript(dir / "t.txt", c.verdict).find(c.verdict), std::string::npos);
  }
  // The line still works, and only this request is answered.
  TNmeaPacket nmea;
  app.Send(MlrCommands[cmIDREQ]);
  ASSERT_TRUE(app.ReadSentence(nmea, "PMLR", "IDGPS"));
  EXPECT_EQ(Count(TempDir::Read(dir / "t.txt"), "$PMLR,IDGPS"), 1u);
}

// Waits until the simulator has stopped on SIGSTOP (the test is its parent).
bool Stopped(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
}

// A loaded machine: the simulator does not run between the app's command at 4800 and its switch
// to 38400 for the answer 100 ms later, and reads the change before the bytes written ahead of
// it. The command is understood, as a real logger would have heard it, whatever speed the
// simulator saw last: 4800 (the line open and its speed seen), its own 9600 (held from the
// moment it showed its path, so that the app's opening, its 4800, the command and 38400 all come
// at once), or 38400 (held at the end of a transfer, so that the app's cancel and its next
// request at 4800 lie between two settings at 38400).
TEST(SimLink, UnderstandsACommandReadOnlyAfterTheSwitchToFastMode) {
  enum THold { kLineOpen, kFromStart, kAfterATransfer };
  const struct {
    const char* legend;
    THold hold;
    TMlrCommand request;
    const char* understood;
  } cases[] = {
      {"line open and its speed seen", kLineOpen, cmIDREQ, "rx 4800 $PMLR,26,01,01,0339 idreq"},
      {"held from its start", kFromStart, cmIDREQ, "rx 4800 $PMLR,26,01,01,0339 idreq"},
      {"held at the end of a transfer", kAfterATransfer, cmTRKREQ,
       "rx 4800 $PMLR,24,02,0101,0399 trkreq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    TSim sim({"--no-pace", "--generate", "40", "--transcript", (dir / "t.txt").string()});
    std::unique_ptr<TAppEnd> app;
    if (c.hold == kFromStart) {
      ASSERT_EQ(kill(sim.pid(), SIGSTOP), 0);
      ASSERT_TRUE(Stopped(sim.pid()));
    }
    app = std::make_unique<TAppEnd>(sim.path());
    ASSERT_TRUE(app->ok());
    if (c.hold == kLineOpen) {
      ASSERT_TRUE(WaitFor([&] {
        return TempDir::Read(dir / "t.txt").find("app speed rx 4800 tx 4800") != std::string::npos;
      }));
    }
    if (c.hold == kAfterATransfer) {
      ASSERT_TRUE(Download(*app, cmWPTREQ, -1, false).ended);
    }
    if (c.hold != kFromStart) {
      ASSERT_EQ(kill(sim.pid(), SIGSTOP), 0);
      ASSERT_TRUE(Stopped(sim.pid()));
    }
    if (c.hold == kAfterATransfer) app->Send(MlrCommands[cmCANCEL]);
    app->Send(MlrCommands[c.request]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the app's fast-mode delay
    app->SetSpeed(kBinaryBitsPerSecond);
    ASSERT_EQ(kill(sim.pid(), SIGCONT), 0);
    EXPECT_NE(WaitForTranscript(dir / "t.txt", c.understood).find(c.understood), std::string::npos)
        << TempDir::Read(dir / "t.txt");
  }
}

// The serial-device transport, a pseudo-terminal's slave standing in for the device and the
// test at its master: the line runs at the speed the logger sends at, a command at 4800 is
// answered, and bytes during a transfer (a real line at 38400 makes noise of the app's cancel)
// end it.
TEST(SimLink, SerialDeviceRunsAtTheLoggersSpeed) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TempDir dir;
  TSim sim({"--device", name, "--no-pace", "--generate", "300", "--stall-after", "100", "--serial",
            "DEV-7", "--transcript", (dir / "t.txt").string()});
  ASSERT_EQ(sim.path(), name);
  TAppEnd app(master);
  TNmeaPacket nmea;
  app.Write(MlrCommands[cmIDREQ]);
  ASSERT_TRUE(app.ReadSentence(nmea, "PMLR", "IDGPS"));
  EXPECT_EQ(nmea.Field(4), "DEV-7");
  EXPECT_EQ(app.LineSpeed(), B4800);

  app.Write(MlrCommands[cmTRKREQ]);
  TMlrPacket parser;
  size_t points = 0;
  ASSERT_TRUE(app.ReadUntil([&](uint8_t b) {
    return parser.ParseChar(b) && parser.kind == pkTRKPOINT && ++points == 100;
  }));
  EXPECT_EQ(app.LineSpeed(), B38400);

  app.Write(MlrCommands[cmCANCEL]);
  const std::string noise = "rx noise during a transfer, taken as the cancel";
  EXPECT_NE(WaitForTranscript(dir / "t.txt", noise).find(noise), std::string::npos);
  ASSERT_TRUE(app.ReadSentence(nmea, "GPZDA"));
  EXPECT_EQ(app.LineSpeed(), B4800);
  close(slave);
}

TEST(SimLink, GeneratedFlightDecodesBack) {
  const struct {
    const char* legend;
    std::vector<std::string> args;
  } cases[] = {
      {"as fast as read", {"--no-pace"}},
      {"paced", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Paced, a short flight; unpaced, more than two frames of 256 records.
    const int points = c.args.empty() ? 40 : 600;
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("--generate"), std::to_string(points),
                                 std::string("--seed"), std::string("3")})
      args.push_back(a);
    TSim sim(args);
    TAppEnd app(sim.path());
    ASSERT_TRUE(app.ok());
    const TDownload events = Download(app, cmWPTREQ);
    const TDownload track = Download(app, cmTRKREQ);
    EXPECT_TRUE(events.ended && track.ended);
    EXPECT_EQ(events.errors + track.errors, 0);
    ExpectSameFlight(track, events, GenerateFlight(points, 3));
    // D, records frames of at most 256, F: sequence numbers 0, 1, 2, ...
    const size_t frames = 2 + (points + 255) / 256;
    ASSERT_EQ(track.sequences.size(), frames);
    for (size_t i = 0; i < frames; ++i) EXPECT_EQ(track.sequences[i], i);
  }
}

// The frames of each transfer numbered as asked: the pilot events (D, one frame of records,
// F), then the track twice (D, two frames of records, F each time). From 0 in each transfer is
// the default, seen above.
TEST(SimLink, FramesAreNumberedAsAsked) {
  const struct {
    const char* numbering;
    std::vector<uint8_t> events, track, again;
  } cases[] = {
      {"continuous", {0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}},
      {"offset:254", {254, 255, 0}, {254, 255, 0, 1}, {254, 255, 0, 1}},
      {"constant:55", {55, 55, 55}, {55, 55, 55, 55}, {55, 55, 55, 55}},
      {"constant", {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbering);
    TSim sim({"--no-pace", "--generate", "300", "--numbering", c.numbering});
    TAppEnd app(sim.path());
    ASSERT_TRUE(app.ok());
    const TDownload events = Download(app, cmWPTREQ);
    const TDownload track = Download(app, cmTRKREQ);
    const TDownload again = Download(app, cmTRKREQ);
    EXPECT_EQ(events.numbers, c.events);
    EXPECT_EQ(track.numbers, c.track);
    EXPECT_EQ(again.numbers, c.again);
    EXPECT_EQ(track.errors + again.errors, 0);
    EXPECT_EQ(track.track.size(), 300u);
  }
  for (const char* bad : {"offset", "offset:256", "constant:x", "per-transfer:3", "random"}) {
    TSim sim({"--numbering", bad});
    EXPECT_EQ(sim.WaitForExit(), 2) << bad;
  }
}

// The test's own reading of an IGC file: its fixes' time of day and position.
struct TFix {
  int timeOfDay;
  double lat, lon;
};
std::vector<TFix> ReadFixes(const std::string& text) {
  std::vector<TFix> fixes;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != 'B') continue;
    auto num = [&](size_t from, size_t n) { return std::stoi(line.substr(from, n)); };
    TFix f;
    f.timeOfDay = num(1, 2) * 3600 + num(3, 2) * 60 + num(5, 2);
    f.lat = (num(7, 2) + num(9, 5) / 60000.0) * (line[14] == 'S' ? -1 : 1);
    f.lon = (num(15, 3) + num(18, 5) / 60000.0) * (line[23] == 'W' ? -1 : 1);
    fixes.push_back(f);
  }
  return fixes;
}

TEST(SimLink, RealFlightsDecodeBack) {
  const std::filesystem::path flights = FlightsDir();
  if (flights.empty()) GTEST_SKIP() << "no flights folder";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(flights)) {
    if (entry.path().extension() != ".igc") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<TFix> fixes = ReadFixes(TempDir::Read(entry.path()));
    TempDir dir;
    TSim sim(
        {"--no-pace", "--igc", entry.path().string(), "--transcript", (dir / "t.txt").string()});
    TAppEnd app(sim.path());
    ASSERT_TRUE(app.ok());
    const TDownload d = Download(app, cmTRKREQ);
    EXPECT_TRUE(d.ended) << TempDir::Read(dir / "t.txt").substr(0, 4000);
    EXPECT_EQ(d.errors, 0);
    ASSERT_EQ(d.track.size(), fixes.size());
    ASSERT_FALSE(fixes.empty());
    for (size_t i : {size_t{0}, fixes.size() - 1}) {
      EXPECT_EQ(d.track[i].time % 86400, fixes[i].timeOfDay) << i;
      EXPECT_NEAR(d.track[i].latitude, fixes[i].lat, 1e-6) << i;
      EXPECT_NEAR(d.track[i].longitude, fixes[i].lon, 1e-6) << i;
    }
    EXPECT_EQ(d.track[0].startFlag, 1);
  }
  EXPECT_GT(files, 0);
}

TEST(SimLink, WrongSpeedGarbles) {
  TempDir dir;
  TSim sim({"--no-pace", "--generate", "600", "--transcript", (dir / "t.txt").string()});
  TAppEnd app(sim.path());
  ASSERT_TRUE(app.ok());
  // The request, then no switch: the frames are heard at 4800 until sentences come back.
  app.Send(MlrCommands[cmTRKREQ]);
  TMlrPacket parser;
  TNmeaPacket nmea;
  int packets = 0;
  size_t bytes = 0;
  bool requestSeen = false;
  ASSERT_TRUE(app.ReadUntil([&](uint8_t b) {
    // Sentences sent before the request was read may still be on their way.
    if (!requestSeen)
      requestSeen = TempDir::Read(dir / "t.txt").find("trkreq") != std::string::npos;
    if (!requestSeen) return false;
    ++bytes;
    if (parser.ParseChar(b)) ++packets;
    return nmea.ParseChar(b) && nmea.identifier == "GPZDA";
  }));
  EXPECT_EQ(packets, 0);
  EXPECT_GT(bytes, 500u);  // garbage did arrive
  EXPECT_NE(TempDir::Read(dir / "t.txt").find(" T F "), std::string::npos);
}

TEST(SimLink, CancelStopsTheTransfer) {
  TempDir dir;
  TSim sim({"--no-pace", "--generate", "20000", "--transcript", (dir / "t.txt").string()});
  TAppEnd app(sim.path());
  ASSERT_TRUE(app.ok());
  TDownload d = Download(app, cmTRKREQ, 10);
  ASSERT_EQ(d.track.size(), 10u);
  // What was on its way before the cancel still comes, then sentences.
  TMlrPacket parser;
  TNmeaPacket nmea;
  bool ended = false;
  size_t records = d.track.size();
  ASSERT_TRUE(app.ReadUntil([&](uint8_t b) {
    if (parser.ParseChar(b)) {
      records += parser.kind == pkTRKPOINT;
      ended |= parser.kind == pkTRKEND;
    }
    return nmea.ParseChar(b) && nmea.identifier == "GPZDA";
  }));
  EXPECT_FALSE(ended);
  EXPECT_LT(records, 20000u);
  const std::string t = TempDir::Read(dir / "t.txt");
  EXPECT_NE(t.find("$PMLR,06,00,02A9 cancel\n"), std::string::npos) << t;
}

TEST(SimFaults, EachFlag) {
  const TSimFlight flight = GenerateFlight(600, 1);
  const struct {
    const char* legend;
    std::vector<std::string> args;
    std::function<void(TSim&, TAppEnd&)> check;
  } cases[] = {
      {"bad checksum on every 2nd frame",
       {"--bad-checksum-every", "2"},
       [&](TSim&, TAppEnd& app) {
         const TDownload d = Download(app, cmTRKREQ);
         EXPECT_TRUE(d.ended);
         EXPECT_EQ(d.errors, 2);  // frames 2 and 4 of D, 256, 256, 88, F
         EXPECT_EQ(d.track.size(), flight.track.size());
       }},
      {"noise between frames",
       {"--noise", "40"},
       [&](TSim&, TAppEnd& app) {
         const TDownload d = Download(app, cmTRKREQ);
         EXPECT_TRUE(d.ended);
         EXPECT_EQ(d.errors, 0);
         EXPECT_EQ(d.track.size(), flight.track.size());
       }},
      {"flipped bytes",
       {"--flip-prob", "0.0005"},
       [&](TSim&, TAppEnd& app) {
         const TDownload d = Download(app, cmTRKREQ);
         EXPECT_GT(d.errors, 0);
       }},
      {"mute",
       {"--mute"},
       [&](TSim&, TAppEnd& app) {
         TNmeaPacket nmea;
         app.Send(MlrCommands[cmIDREQ]);
         int times = 0;
         bool answered = false;
         app.ReadUntil([&](uint8_t b) {
           if (!nmea.ParseChar(b)) return false;
           answered |= nmea.identifier == "PMLR";
           return nmea.identifier == "GPZDA" && ++times == 3;
         });
         EXPECT_EQ(times, 3);
         EXPECT_FALSE(answered);
       }},
      {"stall after 300 records",
       {"--stall-after", "300"},
       [&](TSim&, TAppEnd& app) {
         const TDownload d = Download(app, cmTRKREQ, 300);
         EXPECT_EQ(d.track.size(), 300u);
         // After the cancel only sentences: no byte of a frame.
         bool binary = false;
         TNmeaPacket nmea;
         EXPECT_TRUE(app.ReadUntil([&](uint8_t b) {
           binary |= b >= 0x80;
           return nmea.ParseChar(b) && nmea.identifier == "GPZDA";
         }));
         EXPECT_FALSE(binary);
       }},
      {"hang up after 300 records",
       {"--hangup-after", "300"},
       [&](TSim& sim, TAppEnd& app) {
         const TDownload d = Download(app, cmTRKREQ, -1, false);
         EXPECT_EQ(d.track.size(), 300u);
         EXPECT_FALSE(d.ended);
         EXPECT_TRUE(app.hungUp());
         EXPECT_EQ(sim.WaitForExit(), 0);
       }},
      {"frames damaged in chosen passes",
       {"--damage", "1:2,3", "--damage", "0:1"},
       [&](TSim&, TAppEnd& app) {
         // Frames D, 256, 256, 88, F: in the first pass 1, 2 and 3 fail, later only 1.
         const TDownload first = Download(app, cmTRKREQ);
         EXPECT_TRUE(first.ended);
         EXPECT_EQ(first.errors, 3);
         // Asked again once the logger talks sentences again, as the app does.
         TNmeaPacket nmea;
         ASSERT_TRUE(app.ReadSentence(nmea, "GPZDA"));
         const TDownload second = Download(app, cmTRKREQ);
         EXPECT_TRUE(second.ended);
         EXPECT_EQ(second.errors, 1);
         // The records of the frames that verified are the flight's.
         EXPECT_EQ(second.track.size(), flight.track.size());
         for (size_t i = 256; i < second.track.size(); ++i)
           ExpectSamePoint(second.track[i], flight.track[i]);
       }},
      {"frames lost whole and sent twice in the first pass",
       {"--lose", "1:2", "--twice", "1:3"},
       [&](TSim&, TAppEnd& app) {
         // Frames D, 256, 256, 88, F: the second not sent, the third twice.
         const TDownload first = Download(app, cmTRKREQ);
         EXPECT_TRUE(first.ended);
         EXPECT_EQ(first.errors, 0);
         EXPECT_EQ(first.numbers, (std::vector<uint8_t>{0, 1, 3, 3, 4}));
         EXPECT_EQ(first.track.size(), 256u + 88u + 88u);
         TNmeaPacket nmea;
         ASSERT_TRUE(app.ReadSentence(nmea, "GPZDA"));
         const TDownload second = Download(app, cmTRKREQ);
         EXPECT_EQ(second.numbers, (std::vector<uint8_t>{0, 1, 2, 3, 4}));
         EXPECT_EQ(second.track.size(), flight.track.size());
       }},
      {"a stall that ends",
       {"--stall-after", "300", "--stall-for", "1.5"},
       [&](TSim&, TAppEnd& app) {
         const auto start = Clock::now();
         const TDownload d = Download(app, cmTRKREQ);
         EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1400));
         EXPECT_TRUE(d.ended);
         EXPECT_EQ(d.errors, 0);
         ASSERT_EQ(d.track.size(), flight.track.size());
         ExpectSamePoint(d.track[300], flight.track[300]);
       }},
      {"another serial number after the first download",
       {"--switch-serial", "OTHER"},
       [&](TSim&, TAppEnd& app) {
         TNmeaPacket nmea;
         app.Send(MlrCommands[cmIDREQ]);
         ASSERT_TRUE(app.ReadSentence(nmea, "PMLR", "IDGPS"));
         EXPECT_EQ(nmea.Field(4), "123456");
         EXPECT_TRUE(Download(app, cmTRKREQ).ended);
         app.Send(MlrCommands[cmIDREQ]);
         ASSERT_TRUE(app.ReadSentence(nmea, "PMLR", "IDGPS"));
         EXPECT_EQ(nmea.Field(4), "OTHER");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> args = {"--no-pace", "--generate", "600", "--seed", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TSim sim(args);
    TAppEnd app(sim.path());
    ASSERT_TRUE(app.ok());
    c.check(sim, app);
  }
}

// Hung up in the middle of the track, back behind the same path a moment later, talking
// sentences; a transfer asked for then is whole.
TEST(SimFaults, HangUpAndComeBackBehindTheSamePath) {
  TempDir dir;
  const std::filesystem::path link = dir / "ttyMLR";
  TSim sim({"--no-pace", "--generate", "600", "--link", link.string(), "--hangup-after", "300",
            "--hangup-return", "0.5"});
  {
    TAppEnd app(link.string());
    ASSERT_TRUE(app.ok());
    const TDownload d = Download(app, cmTRKREQ, -1, false);
    EXPECT_EQ(d.track.size(), 300u);
    EXPECT_TRUE(app.hungUp());
  }
  // Opened again and again, as the app does, until the line talks.
  std::unique_ptr<TAppEnd> app;
  TNmeaPacket nmea;
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    app = std::make_unique<TAppEnd>(link.string());
    if (app->ok() && app->ReadSentence(nmea, "GPZDA")) break;
    app.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(app);
  const TDownload d = Download(*app, cmTRKREQ);
  EXPECT_TRUE(d.ended);
  EXPECT_EQ(d.track.size(), 600u);
}

TEST(SimLink, EndsAndRemovesItsLink) {
  const struct {
    const char* legend;
    bool terminate;  // else: the app closes the line and the idle time runs out
  } cases[] = {{"on SIGTERM", true}, {"when idle", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    const std::filesystem::path link = dir / "ttyMLR";
    TSim sim({"--link", link.string(), "--idle-exit", "1"});
    EXPECT_EQ(std::filesystem::read_symlink(link), sim.terminal());
    {
      TAppEnd app(link.string());
      ASSERT_TRUE(app.ok());
      TNmeaPacket nmea;
      ASSERT_TRUE(app.ReadSentence(nmea, "GPZDA"));
    }
    if (c.terminate) kill(sim.pid(), SIGTERM);
    EXPECT_EQ(sim.WaitForExit(), 0);
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0);
  }
}

}  // namespace

#endif
