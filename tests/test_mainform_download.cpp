// The automatic download through the main window's logic: the sequencing, the dispatch of
// received bytes and the identification, with a fake window, port and timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "desk/Journal.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "logdata/IgcFileNames.h"
#include "mainform/MainForm.h"
#include "proto/MlrEncoder.h"
#include "support/Fakes.h"
#include "support/Frames.h"
#include "support/MainFormAccess.h"
#include "support/Points.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// ---- What the logger says --------------------------------------------------------------------

// The sentence as the log shows it: without CR LF.
std::string Logged(const std::string& sentence) {
  return sentence.substr(0, sentence.size() - 2);
}

const std::string kZda = Sentence("GPZDA,100000.00,01,05,2024,00,00");
const std::string kSerial = "SN4711";
std::string IdSentence(const std::string& serial) {
  return Sentence("PMLR,IDGPS,1,FAI,x," + serial + ",2.05,PRO");
}

const std::string kIdReq = "$PMLR,26,01,01,0339\r\n";
const std::string kCancel = "$PMLR,06,00,02A9\r\n";
const std::string kWptReq = "$PMLR,24,02,0201,039A\r\n";
const std::string kTrkReq = "$PMLR,24,02,0101,0399\r\n";

constexpr int32_t T0 = 1714557600;  // 2024-05-01 10:00:00 UTC

// Two pilot events; four track points in two segments (a start flag 290 s after the last point).
const std::vector<MlrWayPoint> kEvents = {
    PilotEvent({T0 - 60, 47.123456, 8.5, 512.3}, "START"),
    PilotEvent({T0 + 5, -33.9, -70.654321, 0.0}, "GOAL12"),
};
const std::vector<MlrTrackPoint> kTrack = {
    TrackPoint({T0, 47.0, 8.0, 1000.0}, 1, 0),
    TrackPoint({T0 + 10, 47.001, 8.002, 1010.5}, 0, 1),
    TrackPoint({T0 + 300, 47.01, 8.01, 990.0}, 1, 65535),
    TrackPoint({T0 + 304, 47.0105, 8.0102, 991.2}, 0, 2),
};

// ---- The fixture -----------------------------------------------------------------------------

// Remembers which kind of operation was made to fail.
class CountingPort : public FakePort {
 public:
  std::string failedOperation;
  bool Write(const char* data, size_t count) override {
    return Note("Write", FakePort::Write(data, count));
  }
  bool SetBaudRate(int b) override { return Note("SetBaudRate", FakePort::SetBaudRate(b)); }
  size_t ReadStr(std::string& text, size_t count) override {
    const size_t n = FakePort::ReadStr(text, count);
    Note("ReadStr", true);
    return n;
  }

 private:
  bool Note(const char* what, bool result) {
    if (failAt != 0 && operations == failAt && failedOperation.empty()) failedOperation = what;
    return result;
  }
};

// A logger that answers the commands that reached it, at the speed it talks at.
class ScriptedLogger {
 public:
  void Hear(const std::string& written) {
    size_t end;
    while ((end = written.find("\r\n", heard_)) != std::string::npos) {
      const std::string command = written.substr(heard_, end + 2 - heard_);
      heard_ = end + 2;
      if (command == kIdReq) idAsked_ = true;
      if (command == kWptReq) Start(WayTransfer(kEvents));
      if (command == kTrkReq) Start(TrackTransfer(kTrack));
      if (command == kCancel) {
        transfer_.clear();
        binary_ = false;
      }
    }
  }
  // What arrives in one second at the port's present speed; nothing when the speeds differ.
  std::string Speak(int baud) {
    if (binary_) {
      if (baud != kBinaryBitsPerSecond) return {};
      std::string out;
      out.swap(transfer_);
      return out;
    }
    if (baud != kSentenceBitsPerSecond) return {};
    if (idAsked_) {
      idAsked_ = false;
      return IdSentence(kSerial);
    }
    return kZda;
  }

 private:
  void Start(std::string transfer) {
    transfer_ = std::move(transfer);
    binary_ = true;
    idAsked_ = false;
  }
  size_t heard_ = 0;
  bool idAsked_ = false;
  bool binary_ = false;
  std::string transfer_;
};

// The logic on fakes, started as the program starts it, with one logger in the list.
struct Rig {
  TempDir dir;
  ScopedCurrentDir cd{dir.path()};
  FakeView view;
  CountingPort port;
  FakeTimer mode, timeout, reconnect;
  TMainForm form{view, port, mode, timeout, reconnect};
  TLoggerList list;

  Rig() {
    view.texts[TControl::PortName] = "ttyS9";
    view.texts[TControl::DownloadButton] = "Force download";
    form.Create(true);
    form.SetLoggerList(&list);
    list.rows = {{kSerial, "042", "Ann Pilot"}};
    view.log.clear();
    port.written.clear();
    port.writes.clear();
    port.operations = 0;
  }

  void Hear(const std::string& bytes) { port.Receive(bytes); }
  Lines LogSince(size_t from) const { return Lines(view.log.begin() + from, view.log.end()); }
  std::string Info() const { return view.Text(TControl::InfoPanel); }

  // The steps of a download up to the transfers, the logger answering at once.
  void Identify() {
    Hear(kZda);
    Hear(IdSentence(kSerial));
  }
  void ReachWpt() {
    Identify();
    timeout.Tick();
    mode.Tick();
  }
  void ReachTrk(const std::vector<MlrWayPoint>& events = kEvents) {
    ReachWpt();
    Hear(WayTransfer(events));
    Hear(kZda);
    mode.Tick();
  }
  void WholeDownload() {
    ReachTrk();
    Hear(TrackTransfer(kTrack));
  }
  // The same logger downloaded again whole, after Force download.
  void WholeDownloadAgain() {
    Hear(kZda);
    Hear(IdSentence(kSerial));
    timeout.Tick();
    mode.Tick();
    Hear(WayTransfer(kEvents));
    Hear(kZda);
    mode.Tick();
    Hear(TrackTransfer(kTrack));
  }
  // The logger answers an identification request: the rest of a download, the logger
  // answering at once.
  void DownloadAnswering(const std::string& serial) {
    Hear(IdSentence(serial));
    timeout.Tick();
    mode.Tick();
    Hear(WayTransfer(kEvents));
    Hear(kZda);
    mode.Tick();
    Hear(TrackTransfer(kTrack));
  }

  bool Complete() const {
    return form.Flight().wayPoints.size() == kEvents.size() &&
           form.Flight().track.size() == kTrack.size() && form.Flight().segments.size() == 2;
  }
  // Seconds of a scripted logger on the line, at most `limit`; the operator cancels a transfer
  // that has stalled, and forces the download again when it ended incomplete. Returns the
  // seconds it took to hold the whole flight, 0 when it never did.
  int Run(int limit) {
    ScriptedLogger logger;
    int stalled = 0;
    for (int second = 1; second <= limit; ++second) {
      logger.Hear(port.written);
      mode.Tick();
      const std::string bytes = logger.Speak(port.baud);
      if (!bytes.empty()) Hear(bytes);
      logger.Hear(port.written);
      if (Complete()) return second;
      stalled = BinaryExpected(form.State()) && bytes.empty() ? stalled + 1 : 0;
      if (stalled >= 3 || form.State() == stDONE) form.DownloadButtonClick();
      logger.Hear(port.written);
      timeout.Tick();
    }
    return 0;
  }
};

class Download : public ::testing::Test, public Rig {};

// ---- Sequencing --------------------------------------------------------------------------------

TEST_F(Download, NothingHappensWithoutALogger) {
  EXPECT_FALSE(timeout.Tick());
  EXPECT_FALSE(mode.Tick());
  EXPECT_TRUE(port.written.empty());
  EXPECT_TRUE(view.log.empty());
  EXPECT_EQ(form.State(), stIDLE);
}

TEST_F(Download, IdentificationIsAskedAgainEverySecond) {
  Hear(kZda);
  EXPECT_EQ(LogSince(0), (Lines{Logged(kZda), "evTIME", "0", "Requesting ID", "1"}));
  for (int i = 0; i < 2; ++i) {
    const size_t before = view.log.size();
    ASSERT_TRUE(timeout.Tick());
    EXPECT_EQ(LogSince(before), (Lines{"evTOUT", "1", "Requesting ID", "1"}));
    EXPECT_EQ(timeout.interval, std::chrono::milliseconds(1000));
    EXPECT_TRUE(timeout.enabled);
  }
  EXPECT_EQ(port.written, kIdReq + kIdReq + kIdReq);
}

TEST_F(Download, ForceDownloadAtStartUpStartsTheTimeout) {
  form.DownloadButtonClick();
  EXPECT_EQ(view.log, (Lines{"Requesting CANCEL"}));
  EXPECT_EQ(port.written, kCancel);
  EXPECT_EQ(form.State(), stIDLE);
  ASSERT_TRUE(timeout.enabled);
  EXPECT_EQ(timeout.interval, std::chrono::milliseconds(1000));

  timeout.Tick();
  timeout.Tick();
  EXPECT_EQ(LogSince(1), (Lines{"evTOUT", "0", "Requesting ID", "1",  //
                                "evTOUT", "1", "Requesting ID", "1"}));
  EXPECT_EQ(port.written, kCancel + kIdReq + kIdReq);
}

TEST_F(Download, ATrackPointAmongPilotEventsIsUnexpected) {
  ReachWpt();
  ASSERT_EQ(form.State(), stWPT);
  const TMlrPacket* parser = form.Parser();
  ASSERT_NE(parser, nullptr);
  const std::string written = port.written;
  const size_t before = view.log.size();

  Hear(EncodeRecordsFrame(1, 'T', 1, TrackRecords({kTrack[0]})));
  EXPECT_EQ(form.State(), stIDLE);
  EXPECT_EQ(port.written, written);      // no cancel
  EXPECT_EQ(form.Parser(), parser);      // left alone
  EXPECT_EQ(LogSince(before), Lines{});  // applied without trace, nothing stored
  EXPECT_TRUE(form.Flight().track.empty());
  EXPECT_EQ(Info(), " Logger not connected or logger's serial port inactive");
  EXPECT_TRUE(timeout.enabled);

  // Back to sentences: the next time sentence asks for identification again.
  Hear(kZda);
  EXPECT_EQ(form.State(), stIDREQ);
}

TEST_F(Download, CancelByTheOperator) {
  ReachWpt();
  form.DownloadButtonClick();  // reads "Cancel download" while downloading
  EXPECT_EQ(LogSince(view.log.size() - 4), (Lines{"evCAN", "3", "Requesting CANCEL", "0"}));
  EXPECT_EQ(form.State(), stIDLE);
  EXPECT_EQ(form.Parser(), nullptr);
  EXPECT_EQ(view.Text(TControl::DownloadButton), "Force download");
}

// ---- A whole download
// ----------------------------------------------------------------------------

TEST_F(Download, AWholeDownloadThroughThePort) {
  Hear(kZda);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(Info(), " Logger identified. Requesting pilot events...");
  EXPECT_EQ(view.Text(TControl::DownloadButton), "Cancel download");

  timeout.Tick();
  EXPECT_EQ(form.State(), stWPT);
  EXPECT_NE(form.Parser(), nullptr);
  EXPECT_TRUE(mode.enabled);
  EXPECT_EQ(mode.interval, std::chrono::milliseconds(100));
  EXPECT_EQ(Info(), " Downloading pilot events...");
  mode.Tick();
  EXPECT_EQ(port.baud, 38400);

  Hear(WayTransfer(kEvents));
  EXPECT_EQ(form.State(), stWPTEND);
  EXPECT_EQ(form.Parser(), nullptr);
  EXPECT_EQ(Info(), " Requesting track...");

  Hear(kZda);
  EXPECT_EQ(form.State(), stTRK);
  const TMlrPacket* trackParser = form.Parser();
  EXPECT_NE(trackParser, nullptr);
  mode.Tick();

  // The first point alone fills row 1 and leaves 2 rows.
  Hear(EncodeStartFrame(0, 'T', 1) + EncodeRecordsFrame(1, 'T', 1, TrackRecords({kTrack[0]})));
  EXPECT_EQ(Info(), " Downloading track...");
  EXPECT_EQ(view.gridRows, 2);
  EXPECT_EQ(view.Cell(5, 1), "1");
  EXPECT_EQ(view.Cell(6, 1), "1");
  EXPECT_EQ(view.Cell(3, 1), "");

  Hear(EncodeRecordsFrame(2, 'T', 1, TrackRecords({kTrack.begin() + 1, kTrack.end()})) +
       EncodeEndFrame(3, 'T', 1));
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_EQ(form.Parser(), nullptr);

  const Lines expected = {
      Logged(kZda),
      "evTIME",
      "0",
      "Requesting ID",
      "1",
      Logged(IdSentence(kSerial)),
      "evID",
      "1",
      "Requesting CANCEL",
      "2",
      "evTOUT",
      "2",
      "Requesting WAYPOINTS",
      "3",
      "Change to MLR fast mode",
      "WAYPOINTS START",
      "WayPt: START 1714557540 47.123456 8.500000 512.3",
      "WayPt: GOAL12 1714557605 -33.900000 -70.654321 0.0",
      "evWND",
      "3",
      "Requesting CANCEL",
      "4",
      Logged(kZda),
      "evTIME",
      "4",
      "Requesting TRACKS",
      "5",
      "Change to MLR fast mode",
      "TRACK START",
      "TrkPt: 0 1714557600 47.000000 8.000000 1000.0 START",
      "TrkPt: 1 1714557610 47.001000 8.002000 1010.5 ",
      "TrkPt: 65535 1714557900 47.010000 8.010000 990.0 START",
      "TrkPt: 2 1714557904 47.010500 8.010200 991.2 ",
      "evTND",
      "5",
      "Automatic file " + DownloadFileName(kSerial, form.Flight().transferTime) + " written",
      "Requesting CANCEL",
      "6",
  };
  EXPECT_EQ(view.log, expected);

  const std::vector<std::pair<int, std::string>> writes = {
      {4800, kIdReq},  {4800, kCancel}, {4800, kWptReq},
      {4800, kCancel}, {4800, kTrkReq}, {4800, kCancel},
  };
  EXPECT_EQ(port.writes, writes);

  // Row 1 keeps what its last point showed; row 2 is the second segment.
  EXPECT_EQ(view.gridRows, 3);
  const Lines row1 = {"1", "2024/05/01  10:00:00", "2024/05/01  10:00:10", "", " 0:00:10", "2",
                      "2"};
  const Lines row2 = {
      "2", "2024/05/01  10:05:00", "2024/05/01  10:05:04", " 0:04:50", " 0:00:04", "2", ""};
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(view.Cell(c, 1), row1[c]) << "column " << c;
    EXPECT_EQ(view.Cell(c, 2), row2[c]) << "column " << c;
  }

  EXPECT_EQ(form.Flight().wayPoints.size(), kEvents.size());
  EXPECT_EQ(form.Flight().track.size(), kTrack.size());
  EXPECT_EQ(form.Flight().segments.size(), 2u);
  EXPECT_EQ(form.Status(), " Download complete. You may save track...");
  EXPECT_EQ(Info(), form.Status());
  EXPECT_EQ(view.Text(TControl::DownloadButton), "Force download");
  EXPECT_EQ(form.Flight().serialNumber, kSerial);

  // The automatic file of the whole flight: a B record per track point, and an E and a B
  // record for the pilot event inside the track (the one before the first fix is not written).
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".igc") files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with(kSerial + "-"));
  const std::string igc = TempDir::Read(files[0]);
  std::map<char, int> records;
  for (size_t at = 0; at < igc.size(); at = igc.find('\n', at) + 1) {
    ++records[igc[at]];
    if (igc.find('\n', at) == std::string::npos) break;
  }
  EXPECT_EQ(records['B'], 5);
  EXPECT_EQ(records['E'], 1);
}

TEST_F(Download, TheSameLoggerAgainIsNotDownloadedAgain) {
  WholeDownload();
  ASSERT_EQ(form.State(), stDONE);
  const size_t before = view.log.size();
  timeout.Tick();
  Hear(IdSentence(kSerial));
  EXPECT_EQ(LogSince(before),
            (Lines{"evTOUT", "6", "Requesting ID", "1", Logged(IdSentence(kSerial)), "evIDNT", "1",
                   "Requesting CANCEL", "6"}));
  EXPECT_EQ(form.Flight().track.size(), kTrack.size());
  EXPECT_EQ(view.Text(TControl::LoggerSN), kSerial);
}

TEST_F(Download, ForceDownloadWhenDoneDownloadsTheSameLoggerAgain) {
  WholeDownload();
  const std::string info = Info();
  const size_t before = view.log.size();
  const std::string written = port.written;

  form.DownloadButtonClick();
  EXPECT_EQ(LogSince(before), Lines{"Requesting CANCEL"});
  EXPECT_EQ(port.written, written + kCancel);
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_EQ(Info(), info);
  for (TControl c :
       {TControl::LoggerSN, TControl::LoggerType, TControl::CompetNo, TControl::PilotNames})
    EXPECT_EQ(view.Text(c), "");
  EXPECT_EQ(view.gridRows, 2);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(view.Cell(c, 1), "") << "column " << c;
  EXPECT_TRUE(form.Flight().track.empty());
  EXPECT_TRUE(timeout.enabled);

  timeout.Tick();
  EXPECT_EQ(form.State(), stIDREQ);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stIDENT);
  timeout.Tick();
  mode.Tick();
  Hear(WayTransfer(kEvents));
  Hear(kZda);
  mode.Tick();
  Hear(TrackTransfer(kTrack));
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_EQ(form.Flight().track.size(), kTrack.size());
  EXPECT_EQ(form.Flight().segments.size(), 2u);
}

// Asked by a time sentence and by the timeout, the logger answers twice; the second answer
// comes after the first has been handled, and after the official pressed Force download: it
// does not use the press up.
TEST_F(Download, AnAnswerOutsideItsRequestIdentifiesNothing) {
  WholeDownload();
  timeout.Tick();
  Hear(IdSentence(kSerial));  // held: nothing more to download
  ASSERT_EQ(form.State(), stDONE);
  form.DownloadButtonClick();  // Force download
  Hear(IdSentence(kSerial));   // the late answer
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_TRUE(form.HeldAgain());
  EXPECT_EQ(view.Text(TControl::LoggerSN), "");
  timeout.Tick();
  ASSERT_EQ(form.State(), stIDREQ);
  DownloadAnswering(kSerial);
  EXPECT_TRUE(Complete()) << "the forced download is made";
}

// ---- Frames take effect once verified; damaged ones are read again ----------------------------

// Six track points, two a frame: frames 1 to 3 hold records, 4 is the end.
const std::vector<MlrTrackPoint> kSix = {
    TrackPoint({T0, 47.0, 8.0, 1000.0}, 1, 0),      TrackPoint({T0 + 2, 47.1, 8.1, 1001.0}, 0, 1),
    TrackPoint({T0 + 4, 47.2, 8.2, 1002.0}, 0, 2),  TrackPoint({T0 + 60, 47.3, 8.3, 1003.0}, 1, 3),
    TrackPoint({T0 + 62, 47.4, 8.4, 1004.0}, 0, 4), TrackPoint({T0 + 64, 47.5, 8.5, 1005.0}, 0, 5),
};

std::vector<int32_t> Words(const std::vector<MlrTrackPoint>& points) {
  std::vector<int32_t> words;
  for (const auto& p : points) words.push_back(p.recordWord);
  return words;
}

TEST_F(Download, NothingOfAFrameTakesEffectBeforeItsChecksum) {
  ReachTrk();
  const std::vector<std::string> frames = TrackFrames(kTrack, 2);
  Hear(frames[0]);
  // A whole frame but its checksum: nothing stored, logged or drawn yet.
  const std::string& first = frames[1];
  Hear(first.substr(0, first.size() - 4));
  EXPECT_TRUE(form.Flight().track.empty());
  EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(),
                          [](const std::string& l) { return l.starts_with("TrkPt: "); }),
            0);
  Hear(first.substr(first.size() - 4));
  EXPECT_EQ(Words(form.Flight().track), (std::vector<int32_t>{0, 1}));

  // A damaged frame: counted, nothing of it stored.
  const size_t before = view.log.size();
  Hear(Damaged(frames[2]));
  EXPECT_EQ(LogSince(before), Lines{"evERR Error: Invalid checksum"});
  EXPECT_EQ(form.Flight().track.size(), 2u);
  ASSERT_FALSE(view.progress.empty());
  EXPECT_EQ(view.progress.back().damagedFrames, 1);

  // A start marker flipped into an end marker is not acted on.
  std::string flipped = EncodeStartFrame(3, 'T', 1);
  flipped[4] = 'F';
  Hear(flipped);
  EXPECT_EQ(form.State(), stTRK);
  EXPECT_NE(form.Parser(), nullptr);
}

TEST_F(Download, DamagedFramesAreReadAgain) {
  struct Case {
    const char* legend;
    std::vector<std::vector<size_t>> damaged;  // frames damaged in each pass, by place
    std::vector<int32_t> stored;               // record words stored, in order
    size_t segments;
    const char* status;
    TVerdict verdict;
  };
  const char* whole = " Download complete. You may save track...";
  const Case cases[] = {
      {"whole in the first pass", {{}}, {0, 1, 2, 3, 4, 5}, 2, whole, TVerdict::vdCOMPLETE},
      {"one frame read again", {{2}, {}}, {0, 1, 2, 3, 4, 5}, 2, whole, TVerdict::vdCOMPLETE},
      {"other frames in each pass, the last one clean",
       {{1, 3}, {3}, {}},
       {0, 1, 2, 3, 4, 5},
       2,
       whole,
       TVerdict::vdCOMPLETE},
      // A frame verified once is kept in its place, whatever else its pass lost.
      {"in noisy passes each frame verified once is kept",
       {{1}, {3}},
       {0, 1, 2, 3, 4, 5},
       2,
       whole,
       TVerdict::vdCOMPLETE},
      {"the same frame damaged twice, then read",
       {{1}, {1}, {}},
       {0, 1, 2, 3, 4, 5},
       2,
       whole,
       TVerdict::vdCOMPLETE},
      {"the same frame damaged in every pass",
       {{1}, {1}, {1}},
       {2, 3, 4, 5},
       2,
       " Download incomplete: 2 track points missing; it is downloaded again when it answers",
       TVerdict::vdINCOMPLETE},
      {"an inner frame damaged every time",
       {{2}, {2}, {2}},
       {0, 1, 4, 5},
       1,
       " Download incomplete: 2 track points missing; it is downloaded again when it answers",
       TVerdict::vdINCOMPLETE},
      {"the last frame of records damaged every time: how many is not known",
       {{3}, {3, 1}, {3}},
       {0, 1, 2, 3},
       2,
       " Download incomplete: track points missing from 1 damaged frame; it is downloaded again "
       "when it answers",
       TVerdict::vdINCOMPLETE},
  };
  const std::vector<std::string> frames = TrackFrames(kSix, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case is a download of its own, within the same second: its file is not the last's.
    for (const auto& file : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(file.path());
    form.DownloadButtonClick();  // "Force download": the whole download again
    view.verdicts.clear();
    ReachTrk();
    for (size_t pass = 0; pass < c.damaged.size(); ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass + 1));
      if (pass > 0) {
        // Asked who it is first: the same logger's answer asks for the pass.
        ASSERT_EQ(form.State(), stIDREQ);
        EXPECT_EQ(Info(),
                  " Requesting track again (pass " + std::to_string(pass + 1) + " of 3)...");
        const size_t requests = port.written.size();
        Hear(IdSentence(kSerial));
        EXPECT_EQ(port.written.substr(requests), kTrkReq);
        mode.Tick();
      }
      ASSERT_EQ(form.State(), stTRK);
      for (size_t place = 0; place < frames.size(); ++place) {
        const auto& bad = c.damaged[pass];
        Hear(std::find(bad.begin(), bad.end(), place) != bad.end() ? Damaged(frames[place])
                                                                   : frames[place]);
      }
    }
    ASSERT_EQ(form.State(), stDONE);
    EXPECT_EQ(Words(form.Flight().track), c.stored);
    EXPECT_EQ(form.Flight().segments.size(), c.segments);
    EXPECT_EQ(Info(), c.status);
    ASSERT_EQ(view.verdicts.size(), 2u);
    EXPECT_EQ(view.verdicts[0].first, TVerdict::vdNONE);
    EXPECT_EQ(view.verdicts[1], std::make_pair(c.verdict, std::string(c.status)));
    // The rows show the flight put together in transfer order.
    EXPECT_EQ(view.gridRows, static_cast<int>(c.segments) + 1);
    EXPECT_EQ(view.Cell(5, 1), std::to_string(form.Flight().segments[0].points));
  }
}

// Frames read again until whole, then the whole flight: the same as the scripted logger's.
TEST_F(Download, AnIncompleteDownloadIsDownloadedAgainAtMostThreeTimes) {
  const std::vector<std::string> frames = TrackFrames(kSix, 2);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("download " + std::to_string(attempt));
    if (attempt == 1) {
      ReachTrk();
    } else {
      timeout.Tick();  // identification asked again
      Hear(IdSentence(kSerial));
      ASSERT_EQ(form.State(), stIDENT) << "downloaded again";
      timeout.Tick();
      mode.Tick();
      Hear(WayTransfer(kEvents));
      Hear(kZda);
      mode.Tick();
    }
    for (int pass = 1; pass <= 3; ++pass) {
      if (pass > 1) {
        Hear(IdSentence(kSerial));  // asked who it is before the pass
        mode.Tick();
      }
      for (size_t place = 0; place < frames.size(); ++place)
        Hear(place == 2 ? Damaged(frames[place]) : frames[place]);
    }
    ASSERT_EQ(form.State(), stDONE);
  }
  EXPECT_EQ(Info(),
            " Download incomplete: 2 track points missing; press Force download to try again");
  timeout.Tick();
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stDONE) << "the logger now waits for Force download";
  EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "Requesting WAYPOINTS"), 3);
}

// ---- However the logger numbers its frames --------------------------------------------------

std::string AutomaticFile(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".igc") return TempDir::Read(entry.path());
  return {};
}

// One pass a transfer where the frames are numbered; under one fixed number a second pass
// confirms each.
TEST(Numbering, ACleanLineWritesTheSameFileUnderEveryNumbering) {
  std::string reference;
  for (TNumbering numbering : Numberings()) {
    SCOPED_TRACE(numbering.name);
    Rig rig;
    // The files are compared whole: their transfer time is the same second in every numbering.
    rig.form.SetNow([] { return int64_t{T0}; });
    const int passes = numbering.step == 0 ? 2 : 1;
    const auto transfer = [&](const std::vector<std::string>& frames) {
      for (int pass = 1; pass <= passes; ++pass) {
        if (pass > 1) {
          ASSERT_EQ(rig.form.State(), stIDREQ);
          rig.Hear(IdSentence(kSerial));
          rig.mode.Tick();
        }
        rig.Hear(numbering.Transfer(frames));
      }
    };
    rig.ReachWpt();
    transfer(WayFrames(kEvents));
    ASSERT_EQ(rig.form.State(), stWPTEND);
    rig.Hear(kZda);
    rig.mode.Tick();
    transfer(TrackFrames(kSix, 2));
    ASSERT_EQ(rig.form.State(), stDONE);
    EXPECT_EQ(rig.Info(), " Download complete. You may save track...");
    EXPECT_EQ(std::count(rig.view.log.begin(), rig.view.log.end(), "Requesting WAYPOINTS"), passes);
    EXPECT_EQ(std::count(rig.view.log.begin(), rig.view.log.end(), "Requesting TRACKS"), passes);
    EXPECT_EQ(Words(rig.form.Flight().track), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.form.Flight().wayPoints.size(), kEvents.size());
    const std::string file = AutomaticFile(rig.dir);
    ASSERT_FALSE(file.empty());
    if (reference.empty()) reference = file;
    EXPECT_EQ(file, reference) << "byte for byte the file of the first numbering";
  }
}

// A start byte whose header no frame can have: noise, neither a damaged frame nor a pass.
TEST_F(Download, AStrayStartByteIsLineNoise) {
  ReachTrk();
  const std::vector<std::string> frames = TrackFrames(kSix, 2);
  const std::string noise[] = {
      std::string("\x8B\x00\x00", 3),          // no protocol letter
      std::string("\x8B", 1),                  // just before the next frame's own start byte
      std::string("\x8B\x05\x54\x02", 4),      // a mode no track frame has
      std::string("\x8B\x07\x54\x01\x33", 5),  // no content byte
  };
  std::string bytes = frames[0];
  for (size_t i = 1; i < frames.size(); ++i) bytes += noise[i - 1] + frames[i];
  Hear(bytes);
  ASSERT_EQ(form.State(), stDONE);
  EXPECT_EQ(Info(), " Download complete. You may save track...");
  EXPECT_EQ(Words(form.Flight().track), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "Requesting TRACKS"), 1);
  ASSERT_FALSE(view.progress.empty());
  EXPECT_EQ(view.progress.back().damagedFrames, 0);
}

// Under a consecutive numbering a frame lost whole shows as a jump, a frame sent twice as a
// repeat: the pass is read again, and no record is stored twice.
TEST(Numbering, FramesLostWholeOrSentTwiceAreReadAgain) {
  struct Case {
    const char* legend;
    std::vector<std::vector<size_t>> passes;  // the frames of the logger's transfer each pass sent
    std::vector<int32_t> stored;
    const char* status;
  };
  const char* whole = " Download complete. You may save track...";
  const Case cases[] = {
      {"a frame lost whole", {{0, 1, 3, 4}, {0, 1, 2, 3, 4}}, {0, 1, 2, 3, 4, 5}, whole},
      // Each frame is in its place by its number: whole in one pass.
      {"a frame sent twice", {{0, 1, 2, 2, 3, 4}}, {0, 1, 2, 3, 4, 5}, whole},
      {"the start marker sent twice", {{0, 0, 1, 2, 3, 4}}, {0, 1, 2, 3, 4, 5}, whole},
      {"two frames out of order", {{0, 2, 1, 3, 4}}, {0, 1, 2, 3, 4, 5}, whole},
      {"out of order, then the last frame of records lost",
       {{0, 2, 1, 4}, {0, 2, 1, 4}, {0, 2, 1, 4}},
       {0, 1, 2, 3},
       " Download incomplete: track points missing from 1 damaged frame; it is downloaded again "
       "when it answers"},
      {"a frame lost whole in every pass",
       {{0, 1, 3, 4}, {0, 1, 3, 4}, {0, 1, 3, 4}},
       {0, 1, 4, 5},
       " Download incomplete: 2 track points missing; it is downloaded again when it answers"},
  };
  const std::vector<std::string> frames = TrackFrames(kSix, 2);
  for (TNumbering numbering : Numberings()) {
    if (numbering.step == 0) continue;  // one number for all shows neither
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(numbering.name) + ": " + c.legend);
      Rig rig;
      rig.ReachTrk();
      for (size_t pass = 0; pass < c.passes.size(); ++pass) {
        if (pass > 0) {
          ASSERT_EQ(rig.form.State(), stIDREQ) << "read again, once it said who it is";
          rig.Hear(IdSentence(kSerial));
          rig.mode.Tick();
        }
        const std::vector<std::string> sent = numbering.Apply(frames);
        for (size_t frame : c.passes[pass]) {
          rig.Hear(sent[frame]);
          std::vector<int32_t> words = Words(rig.form.Flight().track);
          std::sort(words.begin(), words.end());
          EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end())
              << "a record shown twice";
        }
      }
      ASSERT_EQ(rig.form.State(), stDONE);
      EXPECT_EQ(Words(rig.form.Flight().track), c.stored);
      EXPECT_EQ(rig.Info(), c.status);
    }
  }
  // One number for all: a frame sent twice is the frame just before it once more, and a
  // second pass has to agree.
  for (TNumbering numbering : Numberings()) {
    if (numbering.step != 0) continue;
    SCOPED_TRACE(numbering.name);
    Rig rig;
    rig.ReachTrk();
    const std::vector<std::string> sent = numbering.Apply(frames);
    rig.Hear(sent[0] + sent[1] + sent[2] + sent[2] + sent[3] + sent[4]);
    ASSERT_EQ(rig.form.State(), stIDREQ);
    EXPECT_EQ(rig.Info(),
              " Requesting track: reading again to confirm: this logger does not "
              "number its frames (pass 2 of 3)...");
    rig.Hear(IdSentence(kSerial));
    rig.mode.Tick();
    rig.Hear(numbering.Transfer(frames));
    ASSERT_EQ(rig.form.State(), stDONE);
    EXPECT_EQ(Words(rig.form.Flight().track), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.Info(), whole);
  }
}

// The rounds of one download that fell short write one automatic file: each round replaces it
// with the best flight read so far, under the same name, and the file says what is missing.
TEST_F(Download, TheRoundsOfADownloadKeepOneFileWithTheBestFlight) {
  int64_t now = T0 + 3600;
  form.SetNow([&now] { return now; });
  const std::vector<std::string> frames = TrackFrames(kSix, 2);
  const std::string name = kSerial + "-20240501-110000.igc";
  const auto igcFiles = [this] {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir.path()))
      if (file.path().extension() == ".igc") names.push_back(file.path().filename().string());
    return names;
  };
  struct Round {
    const char* legend;
    std::vector<size_t> damaged;  // frames damaged in every pass
    std::vector<int32_t> stored;  // what the window and the file hold afterwards
    const char* missing;          // the file's words; "" for a whole flight
  };
  const Round rounds[] = {
      {"one frame lost", {2}, {0, 1, 4, 5}, "2 track points missing"},
      {"two frames lost: the first round's flight is kept",
       {1, 2},
       {0, 1, 4, 5},
       "2 track points missing"},
      {"whole at last", {}, {0, 1, 2, 3, 4, 5}, ""},
  };
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.legend);
    if (&r == &rounds[0]) {
      ReachTrk();
    } else {
      now += 60;  // the next round, a minute later
      Hear(kZda);
      Hear(IdSentence(kSerial));
      ASSERT_EQ(form.State(), stIDENT) << "downloaded again";
      timeout.Tick();
      mode.Tick();
      Hear(WayTransfer(kEvents));
      Hear(kZda);
      mode.Tick();
    }
    for (int pass = 1; pass <= (r.damaged.empty() ? 1 : 3); ++pass) {
      if (pass > 1) {
        Hear(IdSentence(kSerial));
        mode.Tick();
      }
      for (size_t place = 0; place < frames.size(); ++place) {
        const bool bad = std::find(r.damaged.begin(), r.damaged.end(), place) != r.damaged.end();
        Hear(bad ? Damaged(frames[place]) : frames[place]);
      }
    }
    ASSERT_EQ(form.State(), stDONE);
    EXPECT_EQ(Words(form.Flight().track), r.stored);
    EXPECT_EQ(form.Flight().downloadFileName, name);
    EXPECT_EQ(igcFiles(), std::vector<std::string>{name});
    const std::string igc = TempDir::Read(dir / name);
    EXPECT_NE(igc.find("LBRLSTSTDATATRANSFERTIME:110000\r\n"), std::string::npos);
    // Each pilot event in the range is an E record and a B record of its own fix.
    const auto count = [&igc](const char* record) {
      size_t n = 0;
      for (size_t at = igc.find(record); at != std::string::npos; at = igc.find(record, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count("\nB") - count("\nE"), r.stored.size()) << igc;
    if (*r.missing) {
      EXPECT_NE(igc.find("LBRLSTZNTIMEZONEOFFSET:+0000\r\nLBRLSINCDOWNLOADINCOMPLETE:" +
                         std::string(r.missing) + "\r\nB"),
                std::string::npos)
          << igc;
      EXPECT_EQ(Info(), " Download incomplete: " + std::string(r.missing) +
                            "; it is downloaded again when it answers");
    } else {
      EXPECT_EQ(igc.find("INCOMPLETE"), std::string::npos);
      EXPECT_EQ(Info(), " Download complete. You may save track...");
    }
  }
  // A new download of the same logger (Force download) gets a file of its own.
  form.DownloadButtonClick();
  WholeDownloadAgain();
  EXPECT_EQ(igcFiles().size(), 2u);
}

// After a whole download, a Force download cancelled in mid-track leaves what it read on
// screen: neither Save writes it unless the official confirms that it is incomplete, and a file
// saved so says it is, with the moment of its own transfer.
TEST_F(Download, APartialFlightIsSavedOnlyWhenTheOfficialConfirmsIt) {
  TTaskList tasks;
  tasks.rows = {{"01", "2024/05/01", "10:00:00", "11:00:00"}};
  form.SetTaskList(&tasks);
  view.texts[TControl::WindowTask] = "01";
  view.texts[TControl::ManTask] = "01";
  form.SetNow([] { return int64_t{T0 + 3600}; });
  WholeDownload();
  ASSERT_EQ(form.State(), stDONE);
  ASSERT_TRUE(form.Flight().incomplete.empty());

  form.SetNow([] { return int64_t{T0 + 7322}; });  // 12:02:02
  form.DownloadButtonClick();                      // Force download
  ReachTrk();
  const std::vector<std::string> frames = TrackFrames(kTrack, 2);
  for (size_t place = 0; place + 1 < frames.size(); ++place) Hear(frames[place]);  // no end
  ASSERT_EQ(form.State(), stTRK);
  form.DownloadButtonClick();  // Cancel download
  ASSERT_EQ(form.State(), stIDLE);
  ASSERT_EQ(form.Flight().track.size(), kTrack.size());
  const std::string missing = "cancelled after 4 track points; the rest of the flight was not read";
  EXPECT_EQ(form.Flight().incomplete, missing);

  const std::string saved = "042T01V1_Ann_Pilot.igc";
  const auto saves = [this] {
    form.SegmentsGridSelectCell(0, 1);
    form.ManSaveClick();
    form.TimeSaveClick();
  };
  saves();
  EXPECT_EQ(view.incompleteQuestions, (std::vector<std::string>{missing, missing}));
  EXPECT_EQ(Info(), " Nothing saved: the flight is incomplete");
  EXPECT_FALSE(std::filesystem::exists(dir / saved));

  view.incompleteAnswer = true;
  saves();
  EXPECT_EQ(view.incompleteQuestions.size(), 4u);
  EXPECT_EQ(Info(), " 042T01V2_Ann_Pilot.igc saved");
  for (const std::string& file : {saved, std::string("042T01V2_Ann_Pilot.igc")}) {
    SCOPED_TRACE(file);
    const std::string igc = TempDir::Read(dir / file);
    EXPECT_NE(igc.find("LBRLSTSTDATATRANSFERTIME:120202\r\n"), std::string::npos) << igc;
    EXPECT_NE(igc.find("\r\nLBRLSINCDOWNLOADINCOMPLETE:" + missing + "\r\n"), std::string::npos);
  }
}

TEST_F(Download, AStalledTransferEndsAfterFiveSilentSeconds) {
  ReachTrk();
  const std::vector<std::string> frames = TrackFrames(kTrack, 2);
  // Every byte of a frame restarts the timeout, a byte hunted over between frames does not:
  // a tick in a transfer is a second without a byte of a frame.
  timeout.enabled = false;
  Hear(kZda);
  EXPECT_FALSE(timeout.enabled);
  Hear(frames[0].substr(0, 1));
  EXPECT_TRUE(timeout.enabled);
  EXPECT_EQ(timeout.interval, std::chrono::milliseconds(1000));
  timeout.enabled = false;
  Hear(frames[0].substr(1) + Damaged(frames[1]));
  EXPECT_TRUE(timeout.enabled);
  for (int silent = 1; silent <= 4; ++silent) {
    const size_t before = view.log.size();
    ASSERT_TRUE(timeout.Tick());
    EXPECT_EQ(LogSince(before), (Lines{"evTOUT", "5", "5"}));
    // The logger's sentences between frames are no sign of a transfer.
    Hear(kZda);
  }
  const std::string written = port.written;
  ASSERT_TRUE(timeout.Tick());
  EXPECT_EQ(port.written, written + kCancel);
  EXPECT_EQ(form.State(), stIDLE);
  EXPECT_EQ(form.Parser(), nullptr);
  const std::string stalled =
      " Download stopped: no data from the logger for 5 seconds; it is downloaded again when it "
      "answers";
  EXPECT_EQ(Info(), stalled);
  ASSERT_FALSE(view.verdicts.empty());
  EXPECT_EQ(view.verdicts.back(), std::make_pair(TVerdict::vdFAILED, stalled));
  EXPECT_TRUE(form.Flight().track.empty());

  // Downloaded again at the next identification; after three stalls in a row it waits.
  for (int stall = 2; stall <= 3; ++stall) {
    Hear(kZda);
    Hear(IdSentence(kSerial));
    ASSERT_EQ(form.State(), stIDENT);
    timeout.Tick();
    for (int tick = 0; tick < TMainForm::kStallTicks; ++tick) timeout.Tick();
    ASSERT_EQ(form.State(), stIDLE);
  }
  EXPECT_EQ(Info(),
            " Download stopped: no data from the logger for 5 seconds; press Force download to try "
            "again");
  Hear(kZda);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_EQ(Info(), view.verdicts.back().second);

  form.DownloadButtonClick();  // Force download
  Hear(kZda);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stIDENT);
}

TEST_F(Download, CancelStopsTheFastModeAndTheLoggerWaitsForForceDownload) {
  Identify();
  timeout.Tick();  // pilot events requested; the line would switch 100 ms later
  ASSERT_TRUE(mode.enabled);
  form.DownloadButtonClick();
  EXPECT_FALSE(mode.enabled);
  EXPECT_EQ(port.baud, 4800);
  EXPECT_EQ(Info(), " Download cancelled");
  ASSERT_FALSE(view.verdicts.empty());
  EXPECT_EQ(view.verdicts.back(),
            std::make_pair(TVerdict::vdCANCELLED, std::string(" Download cancelled")));

  Hear(kZda);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_EQ(Info(), " Download cancelled");

  // Another logger is downloaded.
  timeout.Tick();
  Hear(IdSentence("OTHER"));
  EXPECT_EQ(form.State(), stIDENT);
}

TEST_F(Download, ALoggerWithoutASerialNumberIsDownloaded) {
  Hear(kZda);
  DownloadAnswering("");
  ASSERT_EQ(form.State(), stDONE);
  EXPECT_EQ(form.Flight().track.size(), kTrack.size());
  EXPECT_EQ(form.Flight().serialNumber, "");
  // Forced, downloaded again.
  form.DownloadButtonClick();
  timeout.Tick();
  Hear(IdSentence(""));
  EXPECT_EQ(form.State(), stIDENT);
}

TEST_F(Download, UnexpectedDataEndsTheDownloadAndTheLoggerIsDownloadedAgain) {
  ReachWpt();
  Hear(EncodeRecordsFrame(1, 'T', 1, TrackRecords({kTrack[0]})));
  ASSERT_EQ(form.State(), stIDLE);
  EXPECT_FALSE(mode.enabled);
  ASSERT_FALSE(view.verdicts.empty());
  EXPECT_EQ(view.verdicts.back().first, TVerdict::vdFAILED);
  Hear(kZda);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stIDENT);
}

TEST_F(Download, ALostPortAbandonsTheTransferAndTheLoggerIsDownloadedAgain) {
  ReachTrk();
  const std::vector<std::string> frames = TrackFrames(kTrack, 2);
  Hear(frames[0] + frames[1] + frames[2].substr(0, 10));
  ASSERT_EQ(form.Flight().track.size(), 2u);
  port.OnLost("Input/output error");
  EXPECT_EQ(form.State(), stIDLE);
  EXPECT_EQ(form.Parser(), nullptr);
  EXPECT_EQ(port.baud, 4800);
  EXPECT_FALSE(mode.enabled);
  EXPECT_FALSE(timeout.enabled);
  // The two points read stay, as an incomplete flight in the download's automatic file.
  EXPECT_EQ(form.Flight().track.size(), 2u);
  const std::string file = form.Flight().downloadFileName;
  const std::string lost =
      " Download abandoned: the serial port was lost; the 2 track points read are kept as an "
      "incomplete flight; it is downloaded again when it answers";
  EXPECT_EQ(Info(), lost);
  ASSERT_FALSE(view.verdicts.empty());
  EXPECT_EQ(view.verdicts.back(), std::make_pair(TVerdict::vdINCOMPLETE, lost));
  ASSERT_FALSE(file.empty());
  EXPECT_NE(TempDir::Read(dir / file)
                .find("LBRLSINCDOWNLOADINCOMPLETE:stopped after 2 track points: the line to the "
                      "logger was lost\r\n"),
            std::string::npos);
  EXPECT_FALSE(timeout.Tick());

  port.openFails = true;
  reconnect.Tick();
  EXPECT_EQ(Info(), lost);  // until the port is back
  port.openFails = false;
  reconnect.Tick();
  EXPECT_EQ(Info(), " Serial port open");
  EXPECT_TRUE(timeout.enabled);

  // The same logger answers: downloaded whole from the start.
  timeout.Tick();
  DownloadAnswering(kSerial);
  ASSERT_EQ(form.State(), stDONE);
  EXPECT_EQ(Words(form.Flight().track), Words(kTrack));
  EXPECT_EQ(Info(), " Download complete. You may save track...");
  // The whole flight took the place of the partial one: one file.
  EXPECT_EQ(form.Flight().downloadFileName, file);
  EXPECT_EQ(TempDir::Read(dir / file).find("INCOMPLETE"), std::string::npos);
}

TEST_F(Download, ChoosingAnotherPortDuringATransferAbandonsIt) {
  ReachTrk();
  ASSERT_EQ(port.baud, 38400);
  view.texts[TControl::PortName] = "ttyS8";
  form.PortNameChange();
  EXPECT_EQ(form.State(), stIDLE);
  EXPECT_EQ(form.Parser(), nullptr);
  EXPECT_EQ(port.baud, 4800);
  EXPECT_FALSE(mode.enabled);
  EXPECT_EQ(Info(), " Serial port open");
  ASSERT_FALSE(view.verdicts.empty());
  EXPECT_EQ(view.verdicts.back().first, TVerdict::vdFAILED);
  Hear(kZda);
  Hear(IdSentence(kSerial));
  EXPECT_EQ(form.State(), stIDENT);
}

TEST_F(Download, ProgressDuringATransferAndTheVerdictAtItsEnd) {
  double now = 100.0;
  form.SetClock([&now] { return now; });
  ReachWpt();
  ASSERT_FALSE(view.progress.empty());
  EXPECT_EQ(view.progress.back().phase, TTransferProgress::tpEVENTS);
  EXPECT_EQ(view.progress.back().events, 0);
  Hear(WayTransfer(kEvents));
  Hear(kZda);
  mode.Tick();
  view.progress.clear();
  const std::vector<std::string> frames = TrackFrames(kSix, 2);
  for (size_t place = 0; place + 1 < frames.size(); ++place) {
    now += 0.5;
    Hear(frames[place]);
  }
  // One showing a frame, never one a record.
  ASSERT_EQ(view.progress.size(), frames.size() - 1);
  const TTransferProgress& last = view.progress.back();
  EXPECT_EQ(last.phase, TTransferProgress::tpTRACK);
  EXPECT_EQ(last.pass, 1);
  EXPECT_EQ(last.points, 6);
  EXPECT_EQ(last.events, 2);
  EXPECT_DOUBLE_EQ(last.elapsedSeconds, 2.0);
  size_t bytes = 0;
  for (size_t place = 0; place + 1 < frames.size(); ++place) bytes += frames[place].size();
  EXPECT_EQ(last.bytes, static_cast<int64_t>(bytes) - 2);  // shown at the checksum, before CR LF
  Hear(frames.back());
  ASSERT_EQ(form.State(), stDONE);
  EXPECT_EQ(view.verdicts.back(),
            std::make_pair(TVerdict::vdCOMPLETE,
                           std::string(" Download complete. You may save track...")));
}

TEST_F(Download, AnAutomaticFileThatCannotBeWrittenIsReported) {
  // The disk is full.
  class DevFull : public TRealFileSystem {
    TOpenResult OpenExclusive(const std::string&) override {
      return TRealFileSystem::OpenTruncate("/dev/full") ? orOPENED : orFAILED;
    }
  };
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  form.SetNow([] { return int64_t{T0}; });
  form.SetFiles(std::make_shared<DevFull>());
  WholeDownload();
  const std::string status =
      " Download complete, but the automatic file couldn't be written: No space left on device";
  EXPECT_EQ(Info(), status);
  EXPECT_EQ(view.verdicts.back(), std::make_pair(TVerdict::vdFAILED, status));
  EXPECT_NE(std::find(view.log.begin(), view.log.end(),
                      "Automatic file " + kSerial +
                          "-20240501-100000.igc: the automatic file couldn't be written: No space "
                          "left on device"),
            view.log.end());
}

// Files that have the automatic file's name are another download's (a logger with the same
// serial number in the same second, a clock set back): they stay, and the status and the log
// name the file that was written.
TEST_F(Download, AFileUnderTheAutomaticNameIsKept) {
  form.SetNow([] { return int64_t{T0}; });
  const std::string plain = kSerial + "-20240501-100000.igc";
  std::filesystem::create_directory(dir / plain);
  TempDir::Write(dir / (kSerial + "-20240501-100000-2.igc"), "theirs");
  WholeDownload();
  const std::string written = kSerial + "-20240501-100000-3.igc";
  const std::string file = " Automatic file " + written + " (" + plain + " is another download's)";
  const std::string status = " Download complete. You may save track..." + file;
  EXPECT_EQ(Info(), status);
  EXPECT_EQ(view.verdicts.back(), std::make_pair(TVerdict::vdCOMPLETE, status));
  EXPECT_EQ(form.Flight().downloadFileName, written);
  EXPECT_NE(
      std::find(view.log.begin(), view.log.end(),
                "Automatic file " + written + " written (" + plain + " is another download's)"),
      view.log.end());
  EXPECT_TRUE(std::filesystem::is_directory(dir / plain));
  EXPECT_EQ(TempDir::Read(dir / (kSerial + "-20240501-100000-2.igc")), "theirs");
  EXPECT_NE(TempDir::Read(dir / written).find("AXXXXXX"), std::string::npos);

  // The command line's invitation ends without a full stop: the file's sentence is its own.
  form.SetNextSteps("; run download again to try again",
                    ". Run download again with --task N to save a task");
  form.DownloadButtonClick();  // Force download: the same logger again
  WholeDownloadAgain();
  const std::string fourth = kSerial + "-20240501-100000-4.igc";
  EXPECT_EQ(Info(),
            " Download complete. Run download again with --task N to save a task. "
            "Automatic file " +
                fourth + " (" + plain + " is another download's)");
}

// The last record frame, the end marker and the next sentence in one arrival: the frames go to
// the parser, the sentence (after the end marker's trailer) to the sentence framer.
TEST_F(Download, ABatchIsSplitWhereTheStateChanges) {
  ReachWpt();
  Hear(EncodeStartFrame(0, 'W', 1));
  const size_t before = view.log.size();
  Hear(EncodeRecordsFrame(1, 'W', 1, WayRecords({kEvents[1]})) + EncodeEndFrame(2, 'W', 1) + kZda);
  EXPECT_EQ(LogSince(before), (Lines{"WayPt: GOAL12 1714557605 -33.900000 -70.654321 0.0", "evWND",
                                     "3", "Requesting CANCEL", "4", Logged(kZda), "evTIME", "4",
                                     "Requesting TRACKS", "5"}));
  EXPECT_EQ(form.State(), stTRK);
  EXPECT_EQ(form.Flight().wayPoints.size(), 1u);

  // Likewise after the track's end marker.
  mode.Tick();
  const size_t beforeTrack = view.log.size();
  Hear(TrackTransfer(kTrack) + kZda);
  EXPECT_EQ(form.State(), stIDREQ);
  const Lines tail = {"evTND",
                      "5",
                      "Automatic file " + form.Flight().downloadFileName + " written",
                      "Requesting CANCEL",
                      "6",
                      Logged(kZda),
                      "evTIME",
                      "6",
                      "Requesting ID",
                      "1"};
  const Lines got = LogSince(beforeTrack);
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(Lines(got.end() - tail.size(), got.end()), tail);
}

TEST_F(Download, BytesSplitAnywhereGiveTheSameDownload) {
  ReachWpt();
  const std::string events = WayTransfer(kEvents);
  for (char b : events) Hear(std::string(1, b));
  for (char b : kZda) Hear(std::string(1, b));
  mode.Tick();
  const std::string track = TrackTransfer(kTrack);
  for (size_t i = 0; i < track.size(); i += 7) Hear(track.substr(i, 7));
  EXPECT_EQ(form.State(), stDONE);
  EXPECT_EQ(form.Flight().wayPoints.size(), kEvents.size());
  EXPECT_EQ(form.Flight().segments.size(), 2u);
}

// The window toolkit sets the process locale from the environment; the log keeps "." anyway.
TEST_F(Download, NumbersInTheLogIgnoreTheLocale) {
  struct Restore {
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
  } restore;
  bool found = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "German"})
    if (std::setlocale(LC_NUMERIC, name)) {
      found = true;
      break;
    }
  if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
  ReachWpt();
  Hear(WayTransfer({kEvents[0]}));
  EXPECT_NE(std::find(view.log.begin(), view.log.end(),
                      "WayPt: START 1714557540 47.123456 8.500000 512.3"),
            view.log.end());
}

// ---- Sentences ---------------------------------------------------------------------------------

TEST_F(Download, SentencesOtherThanTimeAndIdentificationAreOnlyLogged) {
  const std::string others[] = {
      Sentence("GPGGA,100000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,,,,"),
      Sentence("PMLR,IDXXX,1,FAI,x,SN1,2.05,PRO"),
      Sentence("GPZDAX,1,2"),
  };
  for (const std::string& s : others) {
    const size_t before = view.log.size();
    Hear(s);
    EXPECT_EQ(LogSince(before), Lines{Logged(s)});
  }
  EXPECT_EQ(form.State(), stIDLE);
  EXPECT_TRUE(port.written.empty());

  // Any content at all: the time sentence's fields are not read.
  Hear(Sentence("GPZDA,"));
  Hear(Sentence("GPZDA,garbage,,"));
  EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "evTIME"), 2);
  EXPECT_EQ(form.State(), stIDREQ);
}

TEST_F(Download, ARejectedSentenceIsReportedOnce) {
  struct Case {
    const char* legend;
    std::string bytes;
    std::string line;
  };
  const std::string noise = "$GP" + std::string(5000, 'x');
  const Case cases[] = {
      {"checksum mismatch", "$GPZDA,1,2*00\r\n", "$GPZDA,1,2*00NMEA ERROR"},
      {"CR without LF", "$GPZDA,1,2\r$", "$GPZDA,1,2NMEA ERROR"},
      {"endless noise", noise + "\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const size_t before = view.log.size();
    Hear(c.bytes);
    const Lines got = LogSince(before);
    ASSERT_EQ(got.size(), 1u);
    if (!c.line.empty()) {
      EXPECT_EQ(got[0], c.line);
    }
    EXPECT_TRUE(got[0].ends_with("NMEA ERROR"));
    EXPECT_EQ(form.State(), stIDLE);
  }
  EXPECT_TRUE(port.written.empty());
  // The framer is ready for the next sentence.
  Hear(kZda);
  EXPECT_EQ(form.State(), stIDREQ);
}

// ---- Identification ----------------------------------------------------------------------------

TEST_F(Download, IdentificationShowsTheLoggerAndItsCompetitor) {
  struct Case {
    const char* legend;
    std::vector<TLoggerList::Row> rows;
    bool attached;
    std::string id;  // the fields after "PMLR,"
    std::string serial, type, firmware, competNo, names;
    bool readOnly;
  };
  const Case cases[] = {
      {"in the list",
       {{"SN1", "042", "Ann Pilot"}},
       true,
       "IDGPS,1,FAI,x,SN1,2.05,PRO",
       "SN1",
       "MLR FAI PRO",
       "2.05",
       "042",
       "Ann Pilot",
       true},
      {"not in the list",
       {{"SN2", "042", "Ann Pilot"}},
       true,
       "IDGPS,1,FAI,x,SN1,2.05,PRO",
       "SN1",
       "MLR FAI PRO",
       "2.05",
       "???",
       "????????????",
       false},
      {"no list attached",
       {},
       false,
       "IDGPS,1,FAI,x,SN1,2.05,PRO",
       "SN1",
       "MLR FAI PRO",
       "2.05",
       "???",
       "????????????",
       false},
      {"empty competitor id",
       {{"SN1", "", "Ann Pilot"}},
       true,
       "IDGPS,1,FAI,x,SN1,2.05,PRO",
       "SN1",
       "MLR FAI PRO",
       "2.05",
       "",
       "Ann Pilot",
       true},
      {"trimmed type and firmware, serial as received",
       {},
       true,
       "IDGPS,1, \tFAI \x7F\x01, x, SN1 ,\x1f 2.05 ,",
       " SN1 ",
       "MLR FAI \x7F ",
       "2.05",
       "???",
       "????????????",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    list.rows = c.rows.empty() ? std::vector<TLoggerList::Row>{{}} : c.rows;
    form.SetLoggerList(c.attached ? &list : nullptr);
    TMainFormTestAccess::Flight(form).serialNumber = "held before";
    TMainFormTestAccess::SetState(form, stIDREQ);  // the answer to a request
    view.texts[TControl::ManFrom] = "stale";
    const size_t before = view.log.size();
    Hear(Sentence("PMLR," + c.id));
    EXPECT_EQ(form.Flight().serialNumber, c.serial);
    EXPECT_EQ(form.Flight().loggerType, c.type);
    EXPECT_EQ(form.Flight().firmwareVersion, c.firmware);
    EXPECT_EQ(view.Text(TControl::LoggerSN), c.serial);
    EXPECT_EQ(view.Text(TControl::LoggerType), c.type);
    EXPECT_EQ(view.Text(TControl::CompetNo), c.competNo);
    EXPECT_EQ(view.Text(TControl::PilotNames), c.names);
    EXPECT_EQ(view.readOnly[TControl::CompetNo], c.readOnly);
    EXPECT_EQ(view.readOnly[TControl::PilotNames], c.readOnly);
    EXPECT_EQ(view.Text(TControl::ManFrom), "");  // the display of the last download is blanked
    const Lines got = LogSince(before);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "evID");
  }
}

TEST_F(Download, WhichLoggerIsTheOneHeld) {
  struct Case {
    const char* legend;
    std::string held;
    std::string sentence;
    const char* event;
  };
  const Case cases[] = {
      {"same serial number", "SN1", Sentence("PMLR,IDGPS,1,FAI,x,SN1,2.05,PRO"), "evIDNT"},
      {"differs only in case", "sn1", Sentence("PMLR,IDGPS,1,FAI,x,SN1,2.05,PRO"), "evID"},
      {"differs by a blank", "SN1", Sentence("PMLR,IDGPS,1,FAI,x,SN1 ,2.05,PRO"), "evID"},
      {"fewer than five fields, the empty one held", "", Sentence("PMLR,IDGPS,1,FAI,x"), "evIDNT"},
      {"fewer than five fields, one held", "SN1", Sentence("PMLR,IDGPS,1,FAI,x"), "evID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMainFormTestAccess::Flight(form).serialNumber = c.held;
    TMainFormTestAccess::SetHeldAgain(form, false);  // held as downloaded
    view.texts[TControl::LoggerSN] = c.held;
    const size_t before = view.log.size();
    Hear(c.sentence);
    const Lines got = LogSince(before);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], c.event);
    if (std::string(c.event) == "evIDNT") {
      EXPECT_EQ(form.Flight().serialNumber, c.held);
      EXPECT_EQ(view.Text(TControl::LoggerSN), c.held);
    }
  }
}

TEST_F(Download, TheSameLoggerTwiceLeavesTheEditsAsTheyWere) {
  list.rows = {{"SN9", "007", "Bo"}};
  Hear(kZda);
  Hear(IdSentence("SN1"));  // not in the list: the operator types the competitor
  ASSERT_EQ(form.State(), stIDENT);
  view.texts[TControl::CompetNo] = "123";
  view.texts[TControl::PilotNames] = "Typed Name";
  view.readOnly.clear();

  const size_t before = view.log.size();
  Hear(IdSentence("SN1"));
  EXPECT_EQ(LogSince(before), (Lines{Logged(IdSentence("SN1")), "evIDNT", "2", "2"}));
  EXPECT_EQ(view.Text(TControl::CompetNo), "123");
  EXPECT_EQ(view.Text(TControl::PilotNames), "Typed Name");
  EXPECT_TRUE(view.readOnly.empty());
  EXPECT_EQ(form.State(), stIDENT);
}

// ---- A port that fails
// ---------------------------------------------------------------------------

// Each operation of a whole download, the Nth, fails once: the download still ends with the
// whole flight, and a failed write is in the log.
// Each end of a download is one line of the journal in the working folder: how it ended, the
// points of the flight on the desk, why, and the automatic file when one was written.
TEST(DownloadJournal, EachEndOfADownloadIsOneLine) {
  struct Case {
    const char* legend;
    std::function<void(Rig&)> run;
    const char* verdict;
    int64_t points;
    bool file;
    const char* reason;  // the start of it
  };
  const Case cases[] = {
      {"whole", [](Rig& r) { r.WholeDownload(); }, "complete", 4, true, ""},
      {"incomplete",
       [](Rig& r) {
         const std::vector<std::string> frames = TrackFrames(kSix, 2);
         r.ReachTrk();
         for (int pass = 1; pass <= 3; ++pass) {
           if (pass > 1) {
             r.Hear(IdSentence(kSerial));
             r.mode.Tick();
           }
           for (size_t place = 0; place < frames.size(); ++place)
             r.Hear(place == 2 ? Damaged(frames[place]) : frames[place]);
         }
       },
       "incomplete", 4, true,
       "Download incomplete: 2 track points missing; it is downloaded again when it answers"},
      {"cancelled",
       [](Rig& r) {
         r.ReachTrk();
         r.Hear(TrackFrames(kTrack, 2)[1]);
         r.form.DownloadButtonClick();
       },
       "cancelled", 2, false, "cancelled after 2 track points"},
      {"stalled",
       [](Rig& r) {
         r.ReachTrk();
         for (int tick = 0; tick <= TMainForm::kStallTicks; ++tick) r.timeout.Tick();
       },
       "failed", 0, false, "Download stopped: no data from the logger for 5 seconds"},
      {"unexpected data",
       [](Rig& r) {
         r.ReachWpt();
         r.Hear(EncodeRecordsFrame(1, 'T', 1, TrackRecords({kTrack[0]})));
       },
       "failed", 0, false, "Download stopped: unexpected data from the logger"},
      {"port lost",
       [](Rig& r) {
         r.ReachTrk();
         r.port.OnLost("Input/output error");
       },
       "failed", 0, false, "Download abandoned: the serial port was lost"},
      // What a transfer stopped in mid-track read is kept, in its automatic file.
      {"stalled after track points",
       [](Rig& r) {
         r.ReachTrk();
         r.Hear(TrackFrames(kTrack, 2)[0] + TrackFrames(kTrack, 2)[1]);
         for (int tick = 0; tick <= TMainForm::kStallTicks; ++tick) r.timeout.Tick();
       },
       "incomplete", 2, true,
       "Download stopped: no data from the logger for 5 seconds; the 2 track points read are "
       "kept as an incomplete flight"},
      {"port lost after track points",
       [](Rig& r) {
         r.ReachTrk();
         r.Hear(TrackFrames(kTrack, 2)[0] + TrackFrames(kTrack, 2)[1]);
         r.port.OnLost("Input/output error");
       },
       "incomplete", 2, true, "Download abandoned: the serial port was lost; the 2 track points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Rig rig;
    rig.form.SetNow([] { return int64_t{T0}; });
    c.run(rig);
    TJournalReader journal(rig.dir / kJournalFileName);
    journal.Read();
    ASSERT_EQ(journal.Rows().size(), 1u);
    ASSERT_TRUE(journal.Rows()[0].ok) << journal.Rows()[0].error;
    const TJournalEntry& e = journal.Rows()[0].entry;
    EXPECT_EQ(e.time, "2024-05-01T10:00:00Z");
    EXPECT_EQ(e.what, "download");
    EXPECT_EQ(e.port, rig.port.Port());
    EXPECT_EQ(e.serial, kSerial);
    EXPECT_EQ(e.id, "042");
    EXPECT_EQ(e.names, "Ann Pilot");
    EXPECT_EQ(e.task, "");
    EXPECT_EQ(e.verdict, c.verdict);
    EXPECT_EQ(e.points, c.points);
    EXPECT_EQ(e.reason.rfind(c.reason, 0), 0u) << e.reason;
    if (!*c.reason) {
      EXPECT_EQ(e.reason, "");
    }
    if (c.file) {
      ASSERT_EQ(e.files, std::vector<std::string>{rig.form.Flight().downloadFileName});
      EXPECT_TRUE(std::filesystem::exists(rig.dir / e.files[0]));
    } else {
      EXPECT_TRUE(e.files.empty());
    }
  }
}

// A whole download checked against the route of the task chosen: its route line follows its
// download line, with the same logger, competitor, points and file.
TEST(DownloadJournal, AWholeDownloadCheckedAgainstARouteHasItsRouteLine) {
  Rig rig;
  rig.form.SetNow([] { return int64_t{T0}; });
  rig.view.texts[TControl::WindowTask] = "01";
  std::filesystem::create_directory(rig.dir / "routes");
  // Out of a 500 m start around the first fix, into a 300 m goal around the third.
  TempDir::Write(rig.dir / "routes" / "01.xctsk", R"({"date": "2024-05-01", "turnpoints": [
    {"type": "SSS", "radius": 500, "waypoint": {"name": "A", "lat": 47.0, "lon": 8.0}},
    {"type": "ESS", "radius": 300, "waypoint": {"name": "B", "lat": 47.01, "lon": 8.01}}],
  "sss": {"type": "RACE", "direction": "EXIT"}, "goal": {"type": "CYLINDER"}})");
  rig.WholeDownload();
  TJournalReader journal(rig.dir / kJournalFileName);
  journal.Read();
  ASSERT_EQ(journal.Rows().size(), 2u);
  for (const TJournalRow& row : journal.Rows()) ASSERT_TRUE(row.ok) << row.error;
  const TJournalEntry& download = journal.Rows()[0].entry;
  const TJournalEntry& route = journal.Rows()[1].entry;
  EXPECT_EQ(download.what, "download");
  EXPECT_EQ(route.what, "route");
  EXPECT_EQ(route.task, "01");
  EXPECT_EQ(route.verdict, "goal");
  EXPECT_EQ(route.reason.rfind("Goal 10:0", 0), 0u) << route.reason;
  for (auto field : {&TJournalEntry::time, &TJournalEntry::port, &TJournalEntry::serial,
                     &TJournalEntry::id, &TJournalEntry::names})
    EXPECT_EQ(route.*field, download.*field);
  EXPECT_EQ(route.points, 4);
  EXPECT_EQ(route.files, download.files);
}

TEST(FailingPort, EveryOperationOfADownloadMayFail) {
  int operations = 0;
  {
    Rig rig;
    ASSERT_GT(rig.Run(30), 0);
    operations = rig.port.operations;
  }
  ASSERT_GT(operations, 10);
  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    Rig rig;
    rig.port.failAt = n;
    EXPECT_GT(rig.Run(60), 0);
    EXPECT_EQ(rig.form.Flight().serialNumber, kSerial);
    const bool logged = std::find(rig.view.log.begin(), rig.view.log.end(),
                                  "Write to COM port failed") != rig.view.log.end();
    if (rig.port.failedOperation == "Write") {
      EXPECT_TRUE(logged);
    } else if (rig.port.failedOperation == "ReadStr") {
      EXPECT_FALSE(logged);
    }
  }
}

}  // namespace
