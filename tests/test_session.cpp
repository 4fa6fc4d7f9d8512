// The download session on its own: bytes, ticks, cancel and Force download in, typed events out,
// with no window between. The frames are built as the logger sends them; the automatic file is
// written into a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "logdata/IgcFileNames.h"
#include "logdata/IgcFileSystem.h"
#include "session/DownloadSession.h"
#include "support/Frames.h"
#include "support/Points.h"
#include "support/SessionAccess.h"
#include "support/TempDir.h"

namespace {

constexpr int32_t T0 = 1714557600;  // 2024-05-01 10:00:00 UTC
constexpr int64_t kNow = T0 + 7200;

const std::string kZda = Sentence("GPZDA,100000.00,01,05,2024,00,00");
std::string IdSentence(const std::string& serial) {
  return Sentence("PMLR,IDGPS,1,FAI,x," + serial + ",2.05,PRO");
}

const std::vector<MlrWayPoint> kEvents = {PilotEvent({T0 - 60, 47.1, 8.5, 512.3}, "START"),
                                          PilotEvent({T0 + 5, 47.2, 8.6, 0.0}, "GOAL")};

// Six track points in two recordings, two points a frame: start marker, three frames of records,
// end marker.
const std::vector<MlrTrackPoint> kTrack = {
    TrackPoint({T0, 47.0, 8.0, 1000.0}, 1),     TrackPoint({T0 + 1, 47.001, 8.0, 1001.0}),
    TrackPoint({T0 + 2, 47.002, 8.0, 1002.0}),  TrackPoint({T0 + 300, 47.01, 8.0, 990.0}, 1),
    TrackPoint({T0 + 301, 47.011, 8.0, 991.0}), TrackPoint({T0 + 302, 47.012, 8.0, 992.0}),
};
std::vector<std::string> TrackFramesOf2() {
  return TrackFrames(kTrack, 2);
}

std::string Joined(const std::vector<std::string>& frames) {
  std::string bytes;
  for (const std::string& frame : frames) bytes += frame;
  return bytes;
}

// The automatic file cannot be written: the disk is full.
class FullDisk : public TIgcFileSystem {
 public:
  bool Exists(const std::string&) override { return false; }
  TOpenResult OpenExclusive(const std::string&) override { return orOPENED; }
  bool OpenTruncate(const std::string&) override { return true; }
  bool Write(const char*, size_t) override { return true; }
  bool Close() override { return false; }
  std::string ErrorText() const override { return "No space left on device"; }
};

// Writes down every event as it comes, and acts as the window does on the one event that asks
// for it (the last download blanked when a new logger answers).
class Recorder : public ISessionObserver {
 public:
  TDownloadSession session{*this};
  std::vector<TSessionEventKind> kinds;
  std::vector<TMlrCommand> sent;
  std::vector<TTransferEnd> ends;
  std::vector<std::string> frameErrors;
  int pointsShown = 0;      // track points stored in the flight as they came
  int pointsHeld = 0;       // track points of later passes, put in place at the pass's end
  int segmentsMissing = 0;  // a shown point without its segment
  int readAgain = 0;
  std::vector<int> pointsKept;  // at each rebuild of the track
  std::string identified;       // the serial number in the flight at skIDENTIFIED

  Recorder() {
    session.Flight().now = [] { return kNow; };
  }

  void OnSessionEvent(const TSessionEvent& event) override {
    kinds.push_back(event.kind);
    switch (event.kind) {
      case skSEND:
        sent.push_back(event.command);
        break;
      case skNEW_LOGGER:
        session.ClearFlight();
        break;
      case skIDENTIFIED:
        identified = session.Flight().serialNumber;
        break;
      case skPOINT_STORED:
        ++(event.shown ? pointsShown : pointsHeld);
        if (event.shown && event.segment == nullptr) ++segmentsMissing;
        break;
      case skFRAME_ERROR:
        frameErrors.emplace_back(event.text);
        break;
      case skTRACK_REBUILT:
        pointsKept.push_back(event.count);
        break;
      case skREAD_AGAIN:
        ++readAgain;
        break;
      case skTRANSFER_ENDED:
        ends.push_back(*event.end);
        break;
      default:
        break;
    }
  }

  void Say(const std::string& bytes) { session.Receive(bytes.data(), bytes.size()); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) session.Tick();
  }
  // Identification and the pilot events: the track is asked for at the next tick.
  void UpToTheTrack(const std::string& serial = "SN4711") {
    Say(kZda);
    Say(IdSentence(serial));
    Ticks(1);
    Say(WayTransfer(kEvents));
    Ticks(1);
  }
  // The logger says who it is, as it is asked before each further pass: the pass is asked for.
  void Again(const std::string& serial = "SN4711") {
    ASSERT_EQ(session.State(), stIDREQ) << "asked who it is";
    Say(IdSentence(serial));
  }
  int Count(TSessionEventKind kind) const {
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
  }
};

// ---- How a download ends, through the real frames ----------------------------------------------

struct EndCase {
  const char* name;
  std::function<void(Recorder&)> run;
  TDownloadEnd how;
  bool ran;
  size_t track;  // track points in the flight at the end
  int missingTrackFrames;
  bool written;
  bool heldAgain;
  TDownloadState state;  // where the table stands after it
  int readAgain;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class SessionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SessionEnd, EndsAsTheBytesSay) {
  const EndCase& c = GetParam();
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  c.run(r);

  ASSERT_EQ(r.ends.size(), 1u) << c.name;
  const TTransferEnd& end = r.ends.back();
  EXPECT_EQ(end.how, c.how) << kDownloadEndNames[end.how];
  EXPECT_EQ(end.ran, c.ran);
  EXPECT_EQ(end.missing.trackFrames, c.missingTrackFrames);
  EXPECT_EQ(end.written, c.written);
  EXPECT_EQ(end.heldAgain, c.heldAgain);
  EXPECT_EQ(r.session.HeldAgain(), c.heldAgain);
  EXPECT_EQ(r.session.Flight().track.size(), c.track);
  EXPECT_EQ(r.session.State(), c.state);
  EXPECT_EQ(r.readAgain, c.readAgain);
  // The transfer's parser is closed at its end (unexpected data leaves it for the next request).
  if (c.how != deUNEXPECTED) {
    EXPECT_EQ(r.session.Parser(), nullptr);
  }
  EXPECT_EQ(r.segmentsMissing, 0);
  // The file is on the disk exactly when the end says it was written, under the name it gives.
  const std::string file = DownloadFileName("SN4711", static_cast<int32_t>(kNow));
  EXPECT_EQ(std::filesystem::exists(dir / file), c.written);
  if (c.written) {
    EXPECT_EQ(end.file, file);
    EXPECT_EQ(end.plainFile, file);
    const std::string igc = TempDir::Read(dir / file);
    const auto lines = [&igc](const char* start) {
      size_t n = 0;
      for (size_t at = igc.find(start); at != std::string::npos; at = igc.find(start, at + 1)) ++n;
      return n;
    };
    // A B record for each point of the flight, and one after each pilot event's E record.
    EXPECT_EQ(lines("\nB") - lines("\nE"), c.track) << igc;
    // A flight that is not whole says so in its file.
    EXPECT_EQ(igc.find("missing") != std::string::npos, c.missingTrackFrames > 0) << igc;
  }
  ASSERT_FALSE(r.sent.empty());
  // Whatever ended it, the cancel went out last; unexpected data and a lost line send nothing.
  if (c.how != deABANDONED && c.how != deUNEXPECTED) {
    EXPECT_EQ(r.sent.back(), cmCANCEL);
  }
}

const EndCase kEndCases[] = {
    {"whole",
     [](Recorder& r) {
       r.UpToTheTrack();
       r.Say(Joined(TrackFramesOf2()));
     },
     deCOMPLETE, true, 6, 0, true, false, stDONE, 0},
    {"a damaged frame read whole in the second pass",
     [](Recorder& r) {
       r.UpToTheTrack();
       std::vector<std::string> frames = TrackFramesOf2();
       frames[2] = Damaged(frames[2]);
       r.Say(Joined(frames));
       r.Again();
       r.Say(Joined(TrackFramesOf2()));
     },
     deCOMPLETE, true, 6, 0, true, false, stDONE, 1},
    {"a frame damaged in every pass",
     [](Recorder& r) {
       r.UpToTheTrack();
       std::vector<std::string> frames = TrackFramesOf2();
       frames[2] = Damaged(frames[2]);
       for (int pass = 0; pass < TTransferFrames::kMaxPasses; ++pass) {
         if (pass > 0) r.Again();
         r.Say(Joined(frames));
       }
     },
     deINCOMPLETE, true, 4, 1, true, true, stDONE, 2},
    {"a stray start byte before a frame",
     [](Recorder& r) {
       r.UpToTheTrack();
       std::vector<std::string> frames = TrackFramesOf2();
       frames[2] = std::string(1, static_cast<char>(MlrFrame::kStartByte)) + "x" + frames[2];
       r.Say(Joined(frames));
     },
     deCOMPLETE, true, 6, 0, true, false, stDONE, 0},
    {"the logger stalls in mid-frame",
     [](Recorder& r) {
       r.UpToTheTrack();
       const std::vector<std::string> frames = TrackFramesOf2();
       r.Say(frames[0] + frames[1] + frames[2].substr(0, 9));
       r.Ticks(TDownloadSession::kStallTicks);
     },
     // What was read is kept, its file marked where it stopped.
     deSTALLED, true, 2, 0, true, true, stIDLE, 0},
    {"the logger falls silent when asked who it is before a further pass",
     [](Recorder& r) {
       r.UpToTheTrack();
       std::vector<std::string> frames = TrackFramesOf2();
       frames[2] = Damaged(frames[2]);
       r.Say(Joined(frames));
       r.Ticks(TDownloadSession::kStallTicks);
     },
     deSTALLED, true, 4, 0, true, true, stIDLE, 1},
    {"the official cancels in mid-track",
     [](Recorder& r) {
       r.UpToTheTrack();
       const std::vector<std::string> frames = TrackFramesOf2();
       r.Say(frames[0] + frames[1]);
       r.session.Cancel();
     },
     deCANCELLED, true, 2, 0, false, false, stIDLE, 0},
    {"track records while pilot events are expected",
     [](Recorder& r) {
       r.Say(kZda);
       r.Say(IdSentence("SN4711"));
       r.Ticks(1);
       r.Say(Joined(TrackFramesOf2()));
     },
     deUNEXPECTED, true, 0, 0, false, true, stIDLE, 0},
    // Asked twice who it is, the logger answered twice, the second time after its pilot
    // events: the same logger, no news.
    {"a late second answer of the same logger before the track",
     [](Recorder& r) {
       r.Say(kZda);
       r.Say(IdSentence("SN4711"));
       r.Ticks(1);
       r.Say(WayTransfer(kEvents) + IdSentence("SN4711"));
       r.Ticks(1);
       r.Say(Joined(TrackFramesOf2()));
     },
     deCOMPLETE, true, 6, 0, true, false, stDONE, 0},
    // Another serial number in the same place is another logger: never passed over.
    {"another logger answers before the track",
     [](Recorder& r) {
       r.Say(kZda);
       r.Say(IdSentence("SN4711"));
       r.Ticks(1);
       r.Say(WayTransfer(kEvents) + IdSentence("SN4712"));
       r.Ticks(1);
       r.Say(Joined(TrackFramesOf2()));
     },
     deUNEXPECTED, true, 0, 0, false, true, stIDREQ, 0},
    {"the port is lost in mid-track",
     [](Recorder& r) {
       r.UpToTheTrack();
       r.Say(TrackFramesOf2()[0] + TrackFramesOf2()[1]);
       r.session.Abandon();
     },
     deABANDONED, true, 2, 0, true, true, stIDLE, 0},
};

INSTANTIATE_TEST_SUITE_P(Ends, SessionEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// ---- What comes out on the way
// -------------------------------------------------------------------

TEST(Session, WholeDownloadSendsTheFourRequestsAndStoresEachRecordOnce) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  r.UpToTheTrack();
  r.Say(Joined(TrackFramesOf2()));
  EXPECT_EQ(r.identified, "SN4711");
  EXPECT_EQ(r.sent,
            (std::vector<TMlrCommand>{cmIDREQ, cmCANCEL, cmWPTREQ, cmCANCEL, cmTRKREQ, cmCANCEL}));
  EXPECT_EQ(r.pointsShown, 6);
  EXPECT_EQ(r.Count(skEVENT_STORED), 2);
  EXPECT_EQ(r.Count(skMARKER), 2);
  EXPECT_EQ(r.Count(skFAST_MODE_SOON), 2);
  EXPECT_EQ(r.session.Flight().wayPoints.size(), 2u);
  EXPECT_EQ(r.session.Flight().segments.size(), 2u) << "the start flag opens a second segment";
  EXPECT_TRUE(r.session.Flight().incomplete.empty());
}

TEST(Session, RepeatedPassPutsTheRecordsInPlaceOnce) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  r.UpToTheTrack();
  std::vector<std::string> frames = TrackFramesOf2();
  frames[2] = Damaged(frames[2]);
  r.Say(Joined(frames));
  EXPECT_EQ(r.frameErrors, std::vector<std::string>{"Error: Invalid checksum"});
  EXPECT_EQ(r.session.State(), stIDREQ) << "asking who it is before the track request";
  EXPECT_TRUE(r.session.RepeatPending());
  r.Again();
  EXPECT_EQ(r.session.Pass(), 2);
  r.Say(Joined(TrackFramesOf2()));
  // Pass 1 showed the four points it verified; pass 2's six wait until the end puts them in place.
  EXPECT_EQ(r.pointsShown, 4);
  EXPECT_EQ(r.pointsHeld, 6);
  EXPECT_EQ(r.pointsKept, std::vector<int>{0}) << "the missing frame lies between: all anew";
  std::vector<int32_t> times;
  for (const MlrTrackPoint& p : r.session.Flight().track) times.push_back(p.time);
  EXPECT_EQ(times, (std::vector<int32_t>{T0, T0 + 1, T0 + 2, T0 + 300, T0 + 301, T0 + 302}));
}

// However the logger numbers its frames, a frame damaged in the first pass is read again and
// the flight is whole, each point once and in order.
TEST(Session, DamagedFrameReadAgainUnderEveryNumbering) {
  for (TNumbering numbering : Numberings()) {
    TempDir dir;
    ScopedCurrentDir inDir(dir.path());
    Recorder r;
    r.Say(kZda);
    r.Say(IdSentence("SN4711"));
    r.Ticks(1);
    r.Say(numbering.Transfer(WayFrames(kEvents)));
    if (numbering.step == 0) {
      r.Again();
      r.Say(numbering.Transfer(WayFrames(kEvents)));
    }
    r.Ticks(1);
    std::vector<std::string> frames = numbering.Apply(TrackFramesOf2());
    frames[2] = Damaged(frames[2]);
    r.Say(Joined(frames));
    // Under one fixed number the clean pass is confirmed by another.
    const int passes = numbering.step == 0 ? 3 : 2;
    for (int pass = 1; pass < passes; ++pass) {
      r.Again();
      r.Say(numbering.Transfer(TrackFramesOf2()));
    }
    ASSERT_EQ(r.ends.size(), 1u) << numbering.name;
    EXPECT_EQ(r.ends[0].how, deCOMPLETE) << numbering.name;
    EXPECT_EQ(r.readAgain, numbering.step == 0 ? passes : passes - 1) << numbering.name;
    std::vector<int32_t> times;
    for (const MlrTrackPoint& p : r.session.Flight().track) times.push_back(p.time);
    EXPECT_EQ(times, (std::vector<int32_t>{T0, T0 + 1, T0 + 2, T0 + 300, T0 + 301, T0 + 302}))
        << numbering.name;
    EXPECT_EQ(r.session.Flight().wayPoints.size(), 2u) << numbering.name;
  }
}

TEST(Session, FramesReadAgainAfterTheShownOnesAreAddedWithoutRebuildingTheTrack) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  r.UpToTheTrack();
  std::vector<std::string> frames = TrackFramesOf2();
  frames[3] = Damaged(frames[3]);  // the last frame of records
  r.Say(Joined(frames));
  r.Again();
  r.Say(Joined(TrackFramesOf2()));
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_EQ(r.ends[0].how, deCOMPLETE);
  EXPECT_EQ(r.pointsKept, std::vector<int>{4});
  std::vector<int32_t> times;
  for (const MlrTrackPoint& p : r.session.Flight().track) times.push_back(p.time);
  EXPECT_EQ(times, (std::vector<int32_t>{T0, T0 + 1, T0 + 2, T0 + 300, T0 + 301, T0 + 302}));
  // The segments are those of the whole track read at once.
  ASSERT_EQ(r.session.Flight().segments.size(), 2u);
  EXPECT_EQ(r.session.Flight().segments[0].points, 3);
  EXPECT_EQ(r.session.Flight().segments[1].points, 3);
}

TEST(Session, RecordsWaitForTheirFramesChecksum) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  r.UpToTheTrack();
  const std::vector<std::string> frames = TrackFramesOf2();
  r.Say(frames[0] + frames[1].substr(0, frames[1].size() - 3));
  EXPECT_EQ(r.pointsShown, 0) << "the checksum's last byte has not come";
  r.kinds.clear();
  r.Say(frames[1].substr(frames[1].size() - 3, 1));
  EXPECT_EQ(r.pointsShown, 2);
  // Each record is stored by the table's own step: stop, store, restart, status.
  const std::vector<TSessionEventKind> step = {skSTOP_TIMEOUT, skPOINT_STORED, skRESTART_TIMEOUT,
                                               skSTATUS};
  std::vector<TSessionEventKind> expected = {skSTOP_TIMEOUT, skRESTART_TIMEOUT};  // a frame byte
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), step.begin(), step.end());
  expected.push_back(skPROGRESS);
  EXPECT_EQ(r.kinds, expected);
}

TEST(Session, TimeoutWithoutAnswerTracesAndAsksAgain) {
  Recorder r;
  r.Ticks(1);
  r.kinds.clear();
  r.sent.clear();
  r.Ticks(1);
  EXPECT_EQ(r.kinds, (std::vector<TSessionEventKind>{skSTOP_TIMEOUT, skTRACE_EVENT, skSEND,
                                                     skRESTART_TIMEOUT, skTRACE_STATE, skSTATUS}));
  EXPECT_EQ(r.sent, std::vector<TMlrCommand>{cmIDREQ});
  EXPECT_EQ(r.session.State(), stIDREQ);
}

TEST(Session, StallNeedsSilenceNotJustTicks) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  r.UpToTheTrack();
  const std::string bytes = Joined(TrackFramesOf2());
  // A byte of a frame before every tick: the transfer goes on however long it takes.
  for (size_t i = 0; i + 1 < bytes.size() && i < 3u * TDownloadSession::kStallTicks; ++i) {
    r.Say(bytes.substr(i, 1));
    r.Ticks(1);
  }
  EXPECT_TRUE(r.ends.empty());
  EXPECT_EQ(r.session.State(), stTRK);
  EXPECT_EQ(r.Count(skSTALLED), 0);
  // The tick after the last byte was the first of the silence.
  r.Ticks(TDownloadSession::kStallTicks - 2);
  EXPECT_TRUE(r.ends.empty());
  r.Ticks(1);
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_EQ(r.ends[0].how, deSTALLED);
}

TEST(Session, ThirdTryThatFallsShortWaitsForForce) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  std::vector<std::string> frames = TrackFramesOf2();
  frames[2] = Damaged(frames[2]);
  for (int round = 0; round < TDownloadSession::kMaxTries; ++round) {
    r.UpToTheTrack();
    for (int pass = 0; pass < TTransferFrames::kMaxPasses; ++pass) {
      if (pass > 0) r.Again();
      r.Say(Joined(frames));
    }
    r.Ticks(1);
  }
  ASSERT_EQ(r.ends.size(), 3u);
  EXPECT_TRUE(r.ends[0].heldAgain);
  EXPECT_TRUE(r.ends[1].heldAgain);
  EXPECT_FALSE(r.ends[2].heldAgain);
  // Held no more: the same logger's next answer is the one already downloaded.
  r.Say(kZda);
  r.Say(IdSentence("SN4711"));
  EXPECT_EQ(r.session.State(), stDONE);
  EXPECT_EQ(r.ends.size(), 3u);
  // Force download: the same logger is downloaded again.
  r.session.ClearFlight();
  r.session.Force();
  r.Say(kZda);
  r.Say(IdSentence("SN4711"));
  EXPECT_EQ(r.session.State(), stIDENT);
}

TEST(Session, WholeFlightThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder r;
  r.session.Flight().files = std::make_shared<FullDisk>();
  r.UpToTheTrack();
  r.Say(Joined(TrackFramesOf2()));
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_EQ(r.ends[0].how, deCOMPLETE);
  EXPECT_FALSE(r.ends[0].written);
  EXPECT_TRUE(r.ends[0].FileFailed());
  EXPECT_EQ(r.ends[0].writeError, "No space left on device");
  EXPECT_FALSE(r.ends[0].heldAgain) << "downloading it again would not help";
}

// The mark of two errors that cancel in a frame's checksum: a fix that jumps away and back.
TEST(Session, AFixThatJumpsAndReturnsIsTold) {
  const auto track = [](std::vector<MlrPoint> at) {
    std::vector<MlrTrackPoint> points;
    for (const MlrPoint& p : at) points.push_back(TrackPoint(p));
    return points;
  };
  const struct {
    const char* legend;
    std::vector<MlrTrackPoint> points;
    bool jumps;
  } cases[] = {
      {"a glider at 40 m/s",
       track({{T0, 47.0, 8.0, 1000}, {T0 + 1, 47.00036, 8.0, 1001}, {T0 + 2, 47.00072, 8.0, 1002}}),
       false},
      {"600 m north and back in a second",
       track({{T0, 47.0, 8.0, 1000}, {T0 + 1, 47.0055, 8.0, 1000}, {T0 + 2, 47.00002, 8.0, 1000}}),
       true},
      {"a time 18 hours late between two a second apart",
       track({{T0, 47.0, 8.0, 1000}, {T0 + 65536, 47.0, 8.0, 1000}, {T0 + 2, 47.0, 8.0, 1000}}),
       true},
      {"6.5 km up and back",
       track({{T0, 47.0, 8.0, 1000}, {T0 + 1, 47.0, 8.0, 7553}, {T0 + 2, 47.0, 8.0, 1001}}), true},
      // A new recording elsewhere goes on from there: no return.
      {"a jump that stays",
       track({{T0, 47.0, 8.0, 1000}, {T0 + 1, 47.1, 8.0, 1000}, {T0 + 2, 47.10001, 8.0, 1000}}),
       false},
      // The fix at a frame's edge has a neighbour on one side only.
      {"a jump at the frame's edge", track({{T0, 47.0, 8.0, 1000}, {T0 + 1, 47.0055, 8.0, 1000}}),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(JumpsAndReturns(c.points), c.jumps) << c.legend;
}

TEST(Session, TwoSessionsKeepToThemselves) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.path());
  Recorder a, b;
  a.Say(kZda);
  b.Say(kZda);
  a.Say(IdSentence("SN0001"));
  b.Say(IdSentence("SN0002"));
  a.Ticks(1);
  std::vector<std::string> damaged = TrackFramesOf2();
  damaged[1] = Damaged(damaged[1]);
  b.Ticks(1);
  a.Say(WayTransfer(kEvents));
  b.Say(WayTransfer({}));
  a.Ticks(1);
  b.Ticks(1);
  const std::string track = Joined(TrackFramesOf2());
  a.Say(track.substr(0, track.size() / 2));
  b.Say(Joined(damaged));
  a.Say(track.substr(track.size() / 2));
  ASSERT_EQ(a.ends.size(), 1u);
  EXPECT_EQ(a.ends[0].how, deCOMPLETE);
  EXPECT_EQ(a.session.Flight().serialNumber, "SN0001");
  EXPECT_EQ(a.session.Flight().wayPoints.size(), 2u);
  EXPECT_EQ(b.session.Flight().serialNumber, "SN0002");
  EXPECT_TRUE(b.session.RepeatPending())
      << "b reads its damaged frame again; a knows nothing of it";
  EXPECT_EQ(a.readAgain, 0);
  EXPECT_TRUE(b.session.Flight().wayPoints.empty());
}

}  // namespace
