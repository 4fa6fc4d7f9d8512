// The whole download logic on fakes, driven by the input as a list of steps: time and
// identification sentences, the frames of a logger's transfers (some with a bit flipped, cut
// short, lost whole, sent twice or out of order), raw bytes, timer ticks, clicks on the
// download button, a port lost and found again. The first byte picks how the logger numbers
// its frames: from 0 in each transfer, on across transfers, from N in each, or N for all.
// After every step the flight log must hold together, and every stored track point and pilot
// event must be a record of a frame whose checksum verified in the bytes the parser was given.
// A flight called complete holds each frame of the logger's transfers exactly once, in order,
// wherever the numbering can show a frame lost (each at most once under one fixed number).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mainform/MainForm.h"
#include "proto/MlrEncoder.h"
#include "support/Fakes.h"
#include "support/Frames.h"

namespace {

// Names the broken rule's line before stopping.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_download: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// Files written nowhere; every B record is checked for its length on the way.
class NullFiles : public TIgcFileSystem {
 public:
  bool Exists(const std::string&) override { return false; }
  TOpenResult OpenExclusive(const std::string&) override { return orOPENED; }
  bool OpenTruncate(const std::string&) override { return true; }
  bool Write(const char* data, size_t size) override {
    if (size > 0 && data[0] == 'B') Check(size == 35);
    return true;
  }
  bool Close() override { return true; }
};

// The logger's flight: three frames of track (256, 256 and 40 points) and one of six pilot
// events, each transfer framed by its markers and numbered from 0.
struct Transfers {
  std::vector<std::string> track, events;
  std::vector<MlrTrackPoint> points;
  std::vector<MlrWayPoint> wayPoints;
  std::set<std::string> genuine;  // each frame but its number and checksum
  Transfers() {
    const int32_t t0 = 1714557600;
    for (int i = 0; i < 552; ++i) {
      MlrTrackPoint p;
      p.recordWord = i;
      p.time = t0 + i * 2 + (i >= 300 ? 600 : 0);
      p.latitude = 46.5 + i * 1e-4;
      p.longitude = -7.25 - i * 1e-4;
      p.altitude = 500.0 + i;
      p.startFlag = (i == 0 || i == 300) ? 1 : 0;
      points.push_back(p);
    }
    track.push_back(EncodeStartFrame(0, 'T', 1));
    uint8_t seq = 1;
    for (size_t at = 0; at < points.size(); at += 256, ++seq) {
      std::string records;
      for (size_t i = at; i < points.size() && i < at + 256; ++i)
        AppendTrackRecord(records, points[i]);
      track.push_back(EncodeRecordsFrame(seq, 'T', 1, records));
    }
    track.push_back(EncodeEndFrame(seq, 'T', 1));
    std::string records;
    for (int i = 0; i < 6; ++i) {
      MlrWayPoint w;
      w.name = "EV" + std::to_string(i);
      w.time = t0 + 100 * i;
      w.latitude = 46.5;
      w.longitude = 7.0;
      w.altitude = 1000;
      AppendWayRecord(records, w);
      wayPoints.push_back(w);
    }
    events = {EncodeStartFrame(0, 'W', 1), EncodeRecordsFrame(1, 'W', 1, records),
              EncodeEndFrame(2, 'W', 1)};
    for (const auto* frames : {&track, &events})
      for (const std::string& frame : *frames) genuine.insert(Genuine(frame));
    // The records as the parser decodes them (the units of a position round).
    points.clear();
    wayPoints.clear();
    TMlrPacket parser;
    for (const auto* frames : {&track, &events})
      for (const std::string& frame : *frames)
        for (char c : frame) {
          if (!parser.ParseChar(static_cast<uint8_t>(c))) continue;
          if (parser.kind == pkTRKPOINT) points.push_back(parser.DecodeTrackPoint());
          if (parser.kind == pkWPT) wayPoints.push_back(parser.DecodeWayPoint());
        }
  }
  static std::string Genuine(const std::string& frame) {
    return frame.size() < 6 ? std::string() : frame.substr(2, frame.size() - 6);
  }
};

using TrackKey = std::tuple<int32_t, int32_t, double, double, double, int>;
using EventKey = std::tuple<std::string, int32_t, double, double, double>;
TrackKey Key(const MlrTrackPoint& p) {
  return {p.recordWord, p.time, p.latitude, p.longitude, p.altitude, p.startFlag};
}
EventKey Key(const MlrWayPoint& p) {
  return {p.name, p.time, p.latitude, p.longitude, p.altitude};
}

// Reads frames from the bytes the logic's parser is given, as the logic does (a start byte whose
// header no frame has is noise, and the bytes after it are read again), and keeps the records
// of every frame whose checksum verified: the only records the flight may hold. Notes whether
// a frame verified that the logger never sent (bytes damaged so that the checksum still holds).
class VerifiedRecords {
 public:
  std::set<TrackKey> track;
  std::set<EventKey> events;
  bool forged = false;

  explicit VerifiedRecords(const std::set<std::string>& genuine) : genuine_(genuine) {}
  void Restart() {
    parser_ = TMlrPacket();
    open_ = false;
  }
  void Feed(uint8_t b) {
    const int32_t before = parser_.state;
    const bool packet = parser_.ParseChar(b);
    if (before == msSTART && parser_.state == msSEQ) {
      frameTrack_.clear();
      frameEvents_.clear();
      bytes_.clear();
      open_ = true;
    }
    if (open_) bytes_ += static_cast<char>(b);
    if (packet && parser_.kind == pkERROR && open_ && before >= msPROTO && before <= msCONTENT) {
      open_ = false;
      const std::string again = bytes_.substr(1);
      for (char c : again) Feed(static_cast<uint8_t>(c));
      return;
    }
    if (packet) {
      if (parser_.kind == pkTRKPOINT) frameTrack_.push_back(Key(parser_.DecodeTrackPoint()));
      if (parser_.kind == pkWPT) frameEvents_.push_back(Key(parser_.DecodeWayPoint()));
      if (parser_.kind == pkERROR) open_ = false;
    } else if (before == msSUMLO && parser_.state == msCR) {
      track.insert(frameTrack_.begin(), frameTrack_.end());
      events.insert(frameEvents_.begin(), frameEvents_.end());
      // The frame's bytes but its number and checksum: as the logger sent one?
      if (genuine_.count(bytes_.substr(2, bytes_.size() - 4)) == 0) forged = true;
      open_ = false;
    }
  }

 private:
  const std::set<std::string>& genuine_;
  TMlrPacket parser_;
  bool open_ = false;
  std::string bytes_;
  std::vector<TrackKey> frameTrack_;
  std::vector<EventKey> frameEvents_;
};

int32_t Diff32(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

void CheckFlightLog(const TMlrLogData& log, const VerifiedRecords& verified) {
  int64_t points = 0;
  for (const TLogSegment& s : log.segments) {
    Check(s.points >= 1);
    Check(s.recorded == Diff32(s.finish, s.start));
    points += s.points;
  }
  const int64_t stored = static_cast<int64_t>(log.track.size());
  if (stored == 0) {
    Check(log.segments.empty());
  } else {
    Check(log.current.points >= 1);
    Check(log.current.recorded == Diff32(log.current.finish, log.current.start));
    // Before FinishTrack the current segment is apart; after it, the last of `segments`.
    Check(points == stored || points + log.current.points == stored);
  }
  Check(log.NextWayPoint() <= log.wayPoints.size());
  for (const MlrTrackPoint& p : log.track) Check(verified.track.count(Key(p)) == 1);
  for (const MlrWayPoint& p : log.wayPoints) Check(verified.events.count(Key(p)) == 1);
}

// The flight just called complete: every frame of the logger's transfers once and in order where
// the numbering shows a frame lost; at most once under one fixed number.
void CheckCompleteFlight(const TMlrLogData& log, const Transfers& transfers, bool consecutive) {
  if (consecutive) {
    Check(log.track.size() == transfers.points.size());
    for (size_t i = 0; i < log.track.size() && i < transfers.points.size(); ++i)
      Check(Key(log.track[i]) == Key(transfers.points[i]));
    Check(log.wayPoints.size() == transfers.wayPoints.size());
    for (size_t i = 0; i < log.wayPoints.size() && i < transfers.wayPoints.size(); ++i)
      Check(Key(log.wayPoints[i]) == Key(transfers.wayPoints[i]));
  } else {
    std::set<TrackKey> points;
    for (const MlrTrackPoint& p : log.track) Check(points.insert(Key(p)).second);
    std::set<EventKey> events;
    for (const MlrWayPoint& p : log.wayPoints) Check(events.insert(Key(p)).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const Transfers transfers;
  FakeView view;
  FakePort port;
  FakeTimer mode, timeout, reconnect;
  view.texts[TControl::PortName] = "ttyFUZZ";
  TMainForm form(view, port, mode, timeout, reconnect);
  form.SetFiles(std::make_shared<NullFiles>());
  // The journal's lines go nowhere: appended over a long run they would fill the folder.
  form.SetJournalFile("/dev/null");
  double now = 0;
  form.SetClock([&now] { return now; });
  form.Create(true);

  VerifiedRecords verified(transfers.genuine);
  size_t loggedLines = 0;
  const std::vector<std::string>* transfer = &transfers.events;
  size_t nextFrame = 0;
  size_t verdicts = 0;

  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? bytes[at++] : 0; };
  // How the logger numbers its frames.
  const uint8_t kind = next() % 4;
  const uint8_t value = next();
  TNumbering numbering = kind == 0   ? TNumbering{"per transfer", 0, 1}
                         : kind == 1 ? TNumbering{"onwards", value, 1, true}
                         : kind == 2 ? TNumbering{"from N", value, 1}
                                     : TNumbering{"N for all", value, 0};
  std::vector<std::string> numbered = numbering.Apply(*transfer);

  // A request made meanwhile: the logger starts that transfer, the logic a new parser.
  auto sync = [&] {
    for (; loggedLines < view.log.size(); ++loggedLines) {
      const std::string& line = view.log[loggedLines];
      if (line == "Requesting WAYPOINTS" || line == "Requesting TRACKS") {
        transfer = line == "Requesting TRACKS" ? &transfers.track : &transfers.events;
        numbered = numbering.Apply(*transfer);
        nextFrame = 0;
        verified.Restart();
      }
    }
  };
  // Hands bytes to the logic one at a time, so that the oracle sees just those that reach the
  // parser, in the state in which they reach it.
  auto deliver = [&](const std::string& data) {
    for (char c : data) {
      if (BinaryExpected(form.State()) && form.Parser() != nullptr)
        verified.Feed(static_cast<uint8_t>(c));
      port.Receive(std::string(1, c));
      sync();
    }
  };

  for (int steps = 0; at < size && steps < 2000; ++steps) {
    const uint8_t op = next();
    switch (op % 13) {
      case 0:
        deliver(Sentence("GPZDA,100000.00,01,05,2024,00,00"));
        break;
      case 1: {
        static const char* const serials[] = {"SN1", "", "SN2"};
        deliver(Sentence(std::string("PMLR,IDGPS,1,FAI,x,") + serials[next() % 3] + ",2.05,PRO"));
        break;
      }
      case 2: {
        // The next frame of the transfer asked for, perhaps with one bit flipped.
        if (nextFrame >= numbered.size()) nextFrame = 0;
        std::string frame = numbered[nextFrame++];
        const uint8_t damage = next();
        if (damage & 1) {
          const size_t pos = (static_cast<size_t>(next()) * 131 + next()) % frame.size();
          frame[pos] = static_cast<char>(frame[pos] ^ (1 << ((damage >> 1) % 8)));
        }
        if (damage & 0x10) frame.resize(frame.size() / 2);  // cut short
        deliver(frame);
        break;
      }
      case 3: {
        std::string raw(next() % 48, '\0');
        for (char& c : raw) c = static_cast<char>(next());
        deliver(raw);
        break;
      }
      case 4:
        now += 1.0;
        timeout.Tick();
        sync();
        break;
      case 5:
        mode.Tick();
        sync();
        break;
      case 6:
        form.DownloadButtonClick();
        sync();
        break;
      case 7:
        if (port.OnLost) port.OnLost("gone");
        sync();
        break;
      case 8:
        reconnect.Tick();
        sync();
        break;
      case 9:
        nextFrame = next() % 8;  // the logger starts over, or skips ahead
        break;
      case 10:
        ++nextFrame;  // a frame lost whole
        break;
      case 11:
        // The frame before sent once more, with its number.
        if (nextFrame > 0 && nextFrame <= numbered.size()) deliver(numbered[nextFrame - 1]);
        break;
      case 12:
        // The next two frames in the other order.
        if (nextFrame + 1 < numbered.size()) {
          deliver(numbered[nextFrame + 1]);
          deliver(numbered[nextFrame]);
          nextFrame += 2;
        }
        break;
    }
    CheckFlightLog(form.Flight(), verified);
    if (view.verdicts.size() > verdicts && view.verdicts.back().first == TVerdict::vdCOMPLETE &&
        !verified.forged)
      CheckCompleteFlight(form.Flight(), transfers, numbering.step != 0);
    verdicts = view.verdicts.size();
    // A cancel (or any end of a transfer) leaves no switch to the fast speed pending.
    if (!BinaryExpected(form.State()) && form.State() != stIDLE) Check(!mode.enabled);
    Check(form.TransferPass() >= 1 && form.TransferPass() <= TTransferFrames::kMaxPasses);
  }
  return 0;
}
