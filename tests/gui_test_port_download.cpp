// One port's download of the command line in process: the window's logic with the command
// line's own view, on a fake port, fake timers and a fake clock that the test drives, the
// calls made "once the event is over" run when the test says. What it tells on standard error
// and the result it gives are checked at each way a download ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/PortDownload.h"
#include "support/Fakes.h"
#include "support/Frames.h"
#include "support/Points.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t T0 = 1714557600;  // 2024-05-01 10:00:00 UTC
const std::string kSerial = "SN4711";
const std::string kZda = Sentence("GPZDA,100000.00,01,05,2024,00,00");
const std::string kIdentity = Sentence("PMLR,IDGPS,1,FAI,x," + kSerial + ",2.05,PRO");
const std::string kCancel = "$PMLR,06,00,02A9\r\n";

const std::vector<MlrWayPoint> kEvents = {PilotEvent({T0 - 60, 47.1, 8.5, 512.3}, "START")};
// Six fixes, two a frame: the start marker, three frames of records, the end marker.
const std::vector<MlrTrackPoint> kTrack = {
    TrackPoint({T0, 47.0, 8.0, 1000.0}, 1),    TrackPoint({T0 + 1, 47.001, 8.0, 1001.0}),
    TrackPoint({T0 + 2, 47.002, 8.0, 1002.0}), TrackPoint({T0 + 3, 47.003, 8.0, 1003.0}),
    TrackPoint({T0 + 4, 47.004, 8.0, 1004.0}), TrackPoint({T0 + 5, 47.005, 8.0, 1005.0}),
};

// The parts a port's download runs on, each a fake the test drives.
struct PortRig {
  TempDir dir;  // the working folder
  FakePort port;
  FakeTimer mode, timeout, reconnect, watch;
  int64_t nowMs = 1000000;
  bool notFound = false;
  std::vector<std::function<void()>> later;
  std::vector<std::string> told;  // standard error, line by line
  std::unique_ptr<TPortDownload> download;
  std::vector<std::pair<int, TDownloadResult>> results;  // a desk's port: each result

  PortRig() { TempDir::Write(dir / "loggers.tsv", kSerial + "\t042\tAnn Pilot\r\n"); }

  void Start(TPortDownloadOptions options) {
    options.port = "ttyS9";
    options.folder = dir.path();
    options.timeoutSeconds = 2;
    download = std::make_unique<TPortDownload>(
        options, TPortParts{port, mode, timeout, reconnect, watch, [this] { return nowMs; },
                            [this](std::function<void()> call) { later.push_back(call); },
                            [this] { return notFound; }, [] {},
                            [this](const std::string& line) { told.push_back(line); }});
    download->onResult = [this](int status, const TDownloadResult& result) {
      results.emplace_back(status, result);
    };
    download->Start();
    Settle();
  }
  // The events under way are over: what waited for that runs.
  void Settle() {
    while (!later.empty()) {
      const std::function<void()> call = later.front();
      later.erase(later.begin());
      call();
    }
  }
  // Each arrival a tenth of a second after the last, as the watch sees it.
  void Hear(const std::string& bytes) {
    port.Receive(bytes);
    Settle();
    Pass(100);
  }
  void Tick(FakeTimer& timer) {
    timer.Tick();
    Settle();
  }
  // Time goes by, `ms` of it: the watch ticks every 100 ms and the logic's timeout every second.
  void Pass(int ms) {
    for (int t = 100; t <= ms; t += 100) {
      nowMs += 100;
      Tick(watch);
      if (nowMs % 1000 == 0) Tick(timeout);
    }
  }

  // The steps of a download up to its track, the logger answering at once.
  void UpToTheTrack() {
    Hear(kZda);
    Hear(kIdentity);
    Tick(timeout);
    Tick(mode);
    Hear(WayTransfer(kEvents));
    Hear(kZda);
    Tick(mode);
  }
  // Two frames of records of the track: four fixes of six.
  void PartOfTheTrack() {
    UpToTheTrack();
    const std::vector<std::string> frames = TrackFrames(kTrack, 2);
    Hear(frames[0] + frames[1] + frames[2]);
  }

  bool Told(const std::string& words) const {
    return std::any_of(told.begin(), told.end(),
                       [&](const std::string& line) { return line.find(words) != line.npos; });
  }
  std::string AllTold() const {
    std::string all;
    for (const std::string& line : told) all += line + "\n";
    return all;
  }
  std::vector<fs::path> Flights() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".igc") files.push_back(entry.path().filename());
    return files;
  }
};

TEST(PortDownload, AWholeDownloadIsWrittenAndToldAsTheCommandTellsIt) {
  PortRig rig;
  rig.Start({});
  rig.UpToTheTrack();
  rig.Hear(TrackTransfer(kTrack));
  ASSERT_TRUE(rig.download->Done()) << rig.AllTold();
  EXPECT_EQ(rig.download->Status(), ceOK) << rig.AllTold();
  const TDownloadResult result = rig.download->Result();
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.serial, kSerial);
  EXPECT_EQ(result.points, 6);
  EXPECT_EQ(result.events, 1);
  EXPECT_EQ(result.passes, 1);
  ASSERT_TRUE(result.automatic);
  EXPECT_EQ(rig.Flights(), std::vector<fs::path>{*result.automatic});
  // Each step once, in order, then the checks of the flight; the progress between them.
  std::vector<std::string> steps;
  std::copy_if(rig.told.begin(), rig.told.end(), std::back_inserter(steps),
               [](const std::string& line) { return line.find(", pass ") == line.npos; });
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "tarvelo-cli: Serial port open",
                       "tarvelo-cli: Logger identified. Requesting pilot events...",
                       "tarvelo-cli: Downloading pilot events...",
                       "tarvelo-cli: Requesting track...",
                       "tarvelo-cli: Downloading track...",
                       "tarvelo-cli: Download complete",
                       "tarvelo-cli: warning: only 6 fixes (at least 50 expected)",
                   }));
  EXPECT_TRUE(rig.Told("tarvelo-cli: track: 6 points, pass 1, ")) << rig.AllTold();
}

// Every way a download ends before it is whole: the result says so, the words why are told, a
// transfer under way is cancelled at the sentence speed, and no file claims more than was read.
TEST(PortDownload, EveryEarlyEnd) {
  const struct {
    const char* legend;
    bool continuous;                       // a desk's port: the result comes through onResult
    std::function<void(PortRig&)> before;  // before the start, when the port is the matter
    std::function<void(PortRig&)> run;
    int status;
    const char* told;
    int points;       // in the result
    bool cancelSent;  // the last bytes written are the cancel, at 4800 bit/s
    bool flightKept;  // an automatic file holds what was read, and the result names it
  } cases[] = {
      {"interrupted in the track (Ctrl+C)", false, nullptr,
       [](PortRig& r) {
         r.PartOfTheTrack();
         r.download->Stop(130, SignalWords(SIGINT));
       },
       130, "interrupted: the transfer was cancelled", 4, true, false},
      {"terminated in the track", false, nullptr,
       [](PortRig& r) {
         r.PartOfTheTrack();
         r.download->Stop(143, SignalWords(SIGTERM));
       },
       143, "terminated: the transfer was cancelled", 4, true, false},
      {"a desk's port whose standard output was closed in the track", true, nullptr,
       [](PortRig& r) {
         r.PartOfTheTrack();
         r.download->Stop(141, kOutputLostWords);
       },
       141, kOutputLostWords, 4, true, false},
      {"the port lost in the track, and not back within the timeout", false, nullptr,
       [](PortRig& r) {
         r.PartOfTheTrack();
         r.port.openFails = true;
         r.port.OnLost("the line was hung up");
         r.Settle();
         r.Pass(3000);
       },
       ceINCOMPLETE, "the logger was not read again within 2 s", 4, false, true},
      {"the logger falls silent in the track for good", false, nullptr,
       [](PortRig& r) {
         r.PartOfTheTrack();
         r.Pass(10000);
       },
       ceINCOMPLETE, "the logger was not read again within 2 s", 4, false, true},
      {"no logger answers", false, nullptr, [](PortRig& r) { r.Pass(3000); }, ceNO_LOGGER,
       "no logger answered on ttyS9 within 2 s", 0, false, false},
      {"the port is not there and does not appear", false,
       [](PortRig& r) {
         r.port.openFails = true;
         r.notFound = true;
       },
       [](PortRig& r) { r.Pass(3000); }, cePORT,
       "port ttyS9 did not appear within 2 s (No such device)", 0, false, false},
      {"the port refuses to open", false, [](PortRig& r) { r.port.openFails = true; },
       [](PortRig&) {}, cePORT, "can't open port ttyS9: No such device", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    PortRig rig;
    TPortDownloadOptions options;
    options.continuous = c.continuous;
    if (c.before) c.before(rig);
    rig.Start(options);
    c.run(rig);
    int status = -1;
    TDownloadResult result;
    if (c.continuous) {
      ASSERT_EQ(rig.results.size(), 1u) << rig.AllTold();
      std::tie(status, result) = rig.results.front();
    } else {
      ASSERT_TRUE(rig.download->Done()) << rig.AllTold();
      status = rig.download->Status();
      result = rig.download->Result();
    }
    EXPECT_EQ(status, c.status) << rig.AllTold();
    EXPECT_TRUE(rig.Told(c.told)) << rig.AllTold();
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.points, c.points);
    EXPECT_TRUE(std::find(result.messages.begin(), result.messages.end(), c.told) !=
                result.messages.end());
    const bool cancelLast =
        !rig.port.writes.empty() && rig.port.writes.back() == std::pair{4800, kCancel};
    EXPECT_EQ(cancelLast, c.cancelSent);
    EXPECT_EQ(rig.download->CancelSent(), c.cancelSent);
    EXPECT_EQ(result.automatic.has_value(), c.flightKept);
    EXPECT_EQ(rig.Flights().size(), c.flightKept ? 1u : 0u);
    if (c.flightKept && result.automatic) {
      EXPECT_EQ(rig.Flights(), std::vector<fs::path>{*result.automatic});
    }
    // Nothing more happens on the port: its timers are stopped.
    EXPECT_FALSE(rig.watch.enabled || rig.mode.enabled || rig.timeout.enabled ||
                 rig.reconnect.enabled);
  }
}

}  // namespace
