#include "session/DownloadSession.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "logdata/IgcFileNames.h"
#include "types/Trim.h"

const char* const kSessionEventNames[] = {
    "STOP_TIMEOUT",     "RESTART_TIMEOUT", "SEND",           "FAST_MODE_SOON",  "FAST_MODE_OFF",
    "TRACE_EVENT",      "TRACE_STATE",     "STATUS",         "SENTENCE",        "SENTENCE_REJECTED",
    "LOGGER_ARRIVED",   "LOGGER_BACK",     "NEW_LOGGER",     "IDENTIFIED",      "TRANSFER_BEGUN",
    "PROGRESS",         "MARKER",          "FRAME_ERROR",    "POINT_STORED",    "EVENT_STORED",
    "NUMBERING_FAULTS", "READ_AGAIN",      "FRAMES_UNREAD",  "BEST_ROUND_KEPT", "TRACK_REBUILT",
    "FLIGHT_DROPPED",   "STALLED",         "TRANSFER_ENDED",
};
static_assert(sizeof kSessionEventNames / sizeof *kSessionEventNames == skTRANSFER_ENDED + 1);

std::string MissingText(const TMissing& missing) {
  std::string text;
  const auto part = [&text](int frames, const std::optional<int64_t>& records, const char* what) {
    if (frames == 0) return;
    if (!text.empty()) text += ", ";
    if (records && *records > 0) {
      text += std::to_string(*records) + " " + what + " missing";
    } else {
      text += std::string(what) + " missing from " + std::to_string(frames) +
              (frames == 1 ? " damaged frame" : " damaged frames");
    }
  };
  part(missing.eventFrames, missing.events, "pilot events");
  part(missing.trackFrames, missing.trackPoints, "track points");
  return text;
}

namespace {

// The frame's checksum is a 16-bit sum: two errors that cancel in it (one byte up by k, another
// down by k) pass as a good frame. The desk cannot see such a pair in general; it can see a
// fix that jumps away and comes back: faster than any aircraft, or a time out of the track's
// order, with the fixes before and after it close together. A genuine glitch of the logger
// reads the same in a second pass; an error of the line does not. Fixes at the edges of a
// frame have a neighbour on one side only and are not judged.
constexpr double kJumpSpeed = 150.0;  // m/s, horizontally
constexpr double kJumpClimb = 100.0;  // m/s, vertically
constexpr int64_t kJumpSeconds = 60;  // out of the order of the fixes around it
constexpr double kMetresPerDegree = 111195.0;

double Metres(const MlrPoint& a, const MlrPoint& b) {
  constexpr double kRadians = 3.14159265358979323846 / 180.0;
  const double dy = (b.latitude - a.latitude) * kMetresPerDegree;
  double dlon = std::fabs(b.longitude - a.longitude);
  if (dlon > 180.0) dlon = 360.0 - dlon;
  const double dx = dlon * kMetresPerDegree * std::cos((a.latitude + b.latitude) / 2 * kRadians);
  return std::hypot(dx, dy);
}

bool JumpsAndReturns(const MlrTrackPoint& p, const MlrTrackPoint& q, const MlrTrackPoint& r) {
  const auto seconds = [](const MlrPoint& a, const MlrPoint& b) {
    return std::max<int64_t>(1, std::llabs(static_cast<int64_t>(b.time) - a.time));
  };
  if (p.time <= r.time &&
      (q.time + kJumpSeconds < p.time || q.time > static_cast<int64_t>(r.time) + kJumpSeconds))
    return true;
  const double out = Metres(p, q), back = Metres(q, r), across = Metres(p, r);
  if (out > kJumpSpeed * seconds(p, q) && back > kJumpSpeed * seconds(q, r) &&
      across < (out + back) / 8)
    return true;
  const double up = std::fabs(q.altitude - p.altitude), down = std::fabs(q.altitude - r.altitude);
  return up > kJumpClimb * seconds(p, q) && down > kJumpClimb * seconds(q, r) &&
         std::fabs(r.altitude - p.altitude) < (up + down) / 8;
}

}  // namespace

bool JumpsAndReturns(const std::vector<MlrTrackPoint>& points) {
  for (size_t i = 1; i + 1 < points.size(); ++i)
    if (JumpsAndReturns(points[i - 1], points[i], points[i + 1])) return true;
  return false;
}

// ---- The table ---------------------------------------------------------------------------------

void TDownloadSession::Send(TMlrCommand command) {
  TSessionEvent event;
  event.kind = skSEND;
  event.command = command;
  Emit(event);
}

void TDownloadSession::Step(TDownloadEvent event, bool trace, const TRecord& record) {
  Emit(skSTOP_TIMEOUT);
  if (trace) {
    TSessionEvent traced;
    traced.kind = skTRACE_EVENT;
    traced.event = event;
    traced.state = state_;
    Emit(traced);
  }
  const TDownloadState before = state_;
  const TDownloadAction action = ProtoStep(state_, event);
  DoAction(action, record);
  if (trace) {
    TSessionEvent traced;
    traced.kind = skTRACE_STATE;
    traced.state = state_;
    Emit(traced);
  }
  if (event == evCAN) {
    // The official's word: this logger waits for Force download (or another logger).
    heldAgain_ = false;
    failedTries_ = 0;
    keepFile_ = false;
    TTransferEnd end;
    end.how = deCANCELLED;
    end.ran = Downloading(before) || passFrom_ != stIDLE;
    passFrom_ = stIDLE;
    repeatPending_ = false;
    if (end.ran) {
      // What was read before the cancel stays as an incomplete flight of its own transfer: a
      // save of it says so, in its file too.
      flight_.incomplete = "cancelled after " + std::to_string(flight_.track.size()) +
                           " track points; the rest of the flight was not read";
      flight_.transferTime = static_cast<int32_t>(flight_.now());
    }
    Ended(std::move(end));
  } else if (action == acUNEXP) {
    TTransferEnd end;
    end.how = deUNEXPECTED;
    end.ran = Downloading(before) || passFrom_ != stIDLE;
    if (end.ran) {
      // Within 100 ms of a request the line would otherwise still switch to the fast speed.
      Emit(skFAST_MODE_OFF);
      passFrom_ = stIDLE;
      repeatPending_ = false;
      CountTry(true);
      KeepPartialFlight(end, "the logger sent what was not expected");
    }
    Ended(std::move(end));
  }
  Emit(skSTATUS);
}

void TDownloadSession::DoAction(TDownloadAction action, const TRecord& record) {
  switch (action) {
    case acNONE:
    case acUNEXP:
      break;
    case acWPT:
      // The pilot event of a verified frame.
      if (record.wayPoint) StoreWayPoint(*record.wayPoint);
      break;
    case acTRK:
      // The track point of a verified frame.
      if (record.point) StoreTrackPoint(*record.point);
      break;
    case acREQID:
      Send(cmIDREQ);
      if (passFrom_ != stIDLE) ++idAsks_;
      break;
    case acDONE:
      CompleteDownload();
      [[fallthrough]];
    case acCANCEL:
      Send(cmCANCEL);
      parserOpen_ = false;
      Emit(skFAST_MODE_OFF);
      repeatPending_ = false;
      break;
    case acREQWPT:
    case acREQTRK:
      Send(action == acREQWPT ? cmWPTREQ : cmTRKREQ);
      Emit(skFAST_MODE_SOON);
      parser_ = TMlrPacket();
      parserOpen_ = true;
      BeginTransfer();
      break;
  }
  // Measured from the last applied event: Apply stopped it first.
  RestartTimeout();
}

void TDownloadSession::Force() {
  heldAgain_ = true;
  failedTries_ = 0;
  keepFile_ = false;
  Do(acCANCEL);
}

void TDownloadSession::ClearFlight() {
  identifying_ = false;
  flight_.Clear();
}

void TDownloadSession::Tick() {
  quietTicks_ = heardSinceTick_ ? 0 : quietTicks_ + 1;
  heardSinceTick_ = false;
  // What was heard was not a logger after all: the previous pilot's identity comes back.
  if (identifying_ && quietTicks_ >= kArrivalQuietTicks) LoggerHeldAfterAll();
  const bool inTransfer = BinaryExpected(state_) && parserOpen_;
  Apply(evTOUT, true);
  if (IdentityUnanswered()) return;
  if (!inTransfer || !BinaryExpected(state_) || !parserOpen_) return;
  // Each byte of a frame restarts the timer: a tick in a transfer is a second without one.
  // Bytes hunted over between frames (the logger's sentences after an end marker that did not
  // verify) are no sign of a transfer going on.
  ++silentTicks_;
  if (silentTicks_ >= kStallTicks) {
    Stalled();
  } else {
    Emit(skPROGRESS);
  }
}

// ---- Dispatch and identification ---------------------------------------------------------------

void TDownloadSession::Receive(const char* bytes, size_t count) {
  timeoutRestarted_ = false;
  if (count > 0) {
    if (quietTicks_ >= kArrivalQuietTicks) LoggerArrived();
    quietTicks_ = 0;
    heardSinceTick_ = true;
  }
  for (size_t i = 0; i < count; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // Asked again for every byte: a packet or sentence handled here may change the state or
    // close the parser, and the rest of the batch follows the new state.
    if (BinaryExpected(state_)) {
      if (parserOpen_) {
        ++transferBytes_;
        FrameByte(b);
      }
    } else {
      SentenceByte(b);
    }
  }
}

void TDownloadSession::SentenceByte(uint8_t b) {
  const int before = nmea_.state;
  if (nmea_.ParseChar(b)) {
    HandleSentence();
  } else if (nmea_.state == nsERROR && before != nsERROR) {
    // The framer signals only accepted sentences; a rejected one is reported once, on the
    // byte that rejected it.
    TSessionEvent event;
    event.kind = skSENTENCE_REJECTED;
    event.sentence = &nmea_;
    Emit(event);
  }
}

void TDownloadSession::HandleSentence() {
  TSessionEvent event;
  event.kind = skSENTENCE;
  event.sentence = &nmea_;
  Emit(event);
  if (nmea_.identifier == "GPZDA") {
    Apply(evTIME, true);
    IdentityUnanswered();
  } else if (nmea_.identifier == "PMLR" && nmea_.Field(0) == "IDGPS") {
    IdentifyLogger();
  }
}

void TDownloadSession::LoggerArrived() {
  if (identifying_ || Downloading(state_) || flight_.serialNumber.empty()) return;
  identifying_ = true;
  Emit(skLOGGER_ARRIVED);
}

void TDownloadSession::LoggerHeldAfterAll() {
  if (!identifying_) return;
  identifying_ = false;
  Emit(skLOGGER_BACK);
}

void TDownloadSession::IdentifyLogger() {
  const std::string serial = nmea_.Field(4);
  if (passFrom_ != stIDLE && state_ == stIDREQ) {
    const bool same = serial == flight_.serialNumber;
    IdentifiedBeforePass(serial);
    if (same) return;
    state_ = stIDREQ;  // the new logger's identification goes on as the answer to a request
  }
  // The logger being downloaded, asked twice who it is (by a time sentence and by the
  // timeout), answers twice; on a loaded line the second answer can come after its pilot
  // events, as the track is about to be asked for. That is no data out of place: it says again
  // what is known. Another serial number there is another logger, and ends the download.
  if (state_ == stWPTEND && serial == flight_.serialNumber) return;
  // The logger held, plugged in again (or heard again after a quiet line).
  if (identifying_ && serial == flight_.serialNumber) LoggerHeldAfterAll();
  identifying_ = false;
  // Byte for byte: a serial number differing only in letter case is another logger.
  const bool known = serial == flight_.serialNumber && !heldAgain_;
  // Only the answer to a request (stIDREQ) identifies. A logger asked twice (by a time sentence
  // and by the timeout) answers twice, the second answer coming late on a loaded line; acted on
  // outside stIDREQ it would use up a Force download without downloading, or make its logger
  // the one held, which the next answer would find downloaded already.
  if (known || state_ != stIDREQ) {
    Apply(known ? evIDNT : evID, true);
    return;
  }
  if (serial != flight_.serialNumber) {
    // Another logger: tries and a file of its own.
    failedTries_ = 0;
    keepFile_ = false;
  }
  // A download stopped in mid-transfer keeps its file for the rounds after it.
  if (failedTries_ == 0 && !keepFile_) {
    // A new download, not another round of one that fell short: a file of its own, and none
    // of the frames read before.
    flight_.NewDownload();
    bestRound_.reset();
    eventFrames_.Reset();
    trackFrames_.Reset();
  }
  heldAgain_ = false;
  // The observer blanks the last download, the flight included (ClearFlight).
  Emit(skNEW_LOGGER);
  flight_.serialNumber = serial;
  flight_.loggerType = "MLR " + TrimControls(nmea_.Field(2)) + " " + TrimControls(nmea_.Field(6));
  flight_.firmwareVersion = TrimControls(nmea_.Field(5));
  Emit(skIDENTIFIED);
  Apply(evID, true);
}

// ---- The frames of a transfer ------------------------------------------------------------------

void TDownloadSession::BeginTransfer() {
  if (repeatPending_) {
    repeatPending_ = false;
    frames_->BeginPass();
  } else {
    // The first request of this transfer in this round: its frames join those that earlier
    // rounds of the download read.
    frames_ = state_ == stTRK ? &trackFrames_ : &eventFrames_;
    frames_->BeginRound();
    // The first request of a round: nothing of it is missing yet.
    if (state_ == stWPT) missing_ = TMissing{0, 0, 0, 0};
  }
  frameOpen_ = false;
  frameHeaderSize_ = 0;
  silentTicks_ = 0;
  transferBytes_ = 0;
  Emit(skTRANSFER_BEGUN);
}

void TDownloadSession::FrameByte(uint8_t b) {
  const bool packet = parser_.ParseChar(b);
  const uint8_t role = parser_.lastByte;
  if (role != mbOUTSIDE && !timeoutRestarted_) {
    // A byte of a frame: the logger is sending. Once for the bytes that arrived together.
    silentTicks_ = 0;
    Emit(skSTOP_TIMEOUT);
    RestartTimeout();
    timeoutRestarted_ = true;
  }
  if (role == mbBEGIN) {
    // A frame begins: whatever an unfinished one left is not kept.
    frameOpen_ = true;
    frameMarker_ = -1;
    frameTrack_.clear();
    frameEvents_.clear();
    frameRaw_.clear();
    frameHeaderSize_ = 0;
  }
  const bool inHeader = role == mbBEGIN || role == mbHEADER || role == mbHEADER_REFUSED;
  if (frameOpen_ && inHeader && frameHeaderSize_ < sizeof frameHeader_)
    frameHeader_[frameHeaderSize_++] = b;
  if (role == mbHEADER_REFUSED && frameOpen_) {
    // A protocol letter, mode or content byte no frame has: the start byte was line noise,
    // not a damaged frame. The bytes after it may begin a frame of their own.
    frameOpen_ = false;
    HandlePacket();
    uint8_t after[sizeof frameHeader_];
    const size_t count = frameHeaderSize_ - 1;
    std::copy(frameHeader_ + 1, frameHeader_ + frameHeaderSize_, after);
    frameHeaderSize_ = 0;
    for (size_t i = 0; i < count && parserOpen_ && BinaryExpected(state_); ++i) FrameByte(after[i]);
    return;
  }
  if (packet) {
    HandlePacket();
  } else if (role == mbVERIFIED) {
    FrameVerified();
  }
}

void TDownloadSession::HandlePacket() {
  // Records and markers wait for their frame's checksum (FrameVerified); an error ends the
  // frame, and nothing of it is kept.
  switch (parser_.kind) {
    case pkTRKSTART:
    case pkTRKEND:
    case pkWPTSTART:
    case pkWPTEND:
      frameMarker_ = parser_.kind;
      break;
    case pkTRKPOINT:
      frameRaw_.append(reinterpret_cast<const char*>(parser_.data), MlrFrame::kTrackRecordSize);
      frameTrack_.push_back(parser_.DecodeTrackPoint());
      break;
    case pkWPT:
      frameRaw_.append(reinterpret_cast<const char*>(parser_.data), MlrFrame::kWayPointRecordSize);
      frameEvents_.push_back(parser_.DecodeWayPoint());
      break;
    case pkERROR: {
      const uint8_t* data = parser_.data;
      const uint8_t* end = std::find(data, data + sizeof parser_.data, 0);
      TSessionEvent event;
      event.kind = skFRAME_ERROR;
      event.text =
          std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
      Emit(event);
      FrameFailed();
      break;
    }
    default:
      break;
  }
}

void TDownloadSession::FrameFailed() {
  if (!frameOpen_) return;  // the trailer of a frame already verified
  frameOpen_ = false;
  frameTrack_.clear();
  frameEvents_.clear();
  frames_->AddDamaged();
  Emit(skPROGRESS);
}

void TDownloadSession::FrameVerified() {
  if (!frameOpen_) return;
  frameOpen_ = false;
  TTransferFrames::TFrame frame;
  frame.sequence = parser_.sequence;
  switch (frameMarker_) {
    case pkTRKSTART:
    case pkWPTSTART: {
      TSessionEvent event;
      event.kind = skMARKER;
      event.track = frameMarker_ == pkTRKSTART;
      Emit(event);
      frame.kind = TTransferFrames::fkSTART;
      frames_->AddVerified(std::move(frame));
      break;
    }
    case pkTRKEND:
    case pkWPTEND:
      frame.kind = TTransferFrames::fkEND;
      frames_->AddVerified(std::move(frame));
      EndOfTransfer(frameMarker_ == pkTRKEND);
      return;  // the transfer is over
    default: {
      frame.raw = frameRaw_;
      frame.records = static_cast<int>(frameTrack_.size() + frameEvents_.size());
      frame.suspect = JumpsAndReturns(frameTrack_);
      // The frame just before it once more: its records are in already.
      if (!frames_->AddVerified(std::move(frame))) break;
      // Each record through the table; a record it does not expect ends the transfer there.
      for (const MlrTrackPoint& point : frameTrack_) {
        Step(evTRK, false, TRecord{&point, nullptr});
        if (!BinaryExpected(state_) || !parserOpen_) break;
      }
      for (const MlrWayPoint& point : frameEvents_) {
        if (!BinaryExpected(state_) || !parserOpen_) break;
        Step(evWPT, false, TRecord{nullptr, &point});
      }
      break;
    }
  }
  Emit(skPROGRESS);
}

void TDownloadSession::StoreTrackPoint(const MlrTrackPoint& point) {
  TSessionEvent event;
  event.kind = skPOINT_STORED;
  event.point = &point;
  // Shown at once in the first pass. Frames read again in a later pass wait beside the flight
  // until the end of that pass puts them in their place.
  event.shown = frames_->Pass() == 1;
  if (event.shown) event.segment = &flight_.AddTrackPoint(point);
  Emit(event);
}

void TDownloadSession::StoreWayPoint(const MlrWayPoint& point) {
  TSessionEvent event;
  event.kind = skEVENT_STORED;
  event.wayPoint = &point;
  event.shown = frames_->Pass() == 1;
  if (event.shown) flight_.AddWayPoint(point);
  Emit(event);
}

void TDownloadSession::EndOfTransfer(bool trackTransfer) {
  const TDownloadEvent end = trackTransfer ? evTND : evWND;
  if (state_ != (trackTransfer ? stTRK : stWPT)) {
    Apply(end, true);  // the end of the other kind of transfer: the table says unexpected
    return;
  }
  const TTransferFrames::TVerdict verdict = frames_->EndPass();
  if (frames_->NumberingFaults() > 0) {
    TSessionEvent event;
    event.kind = skNUMBERING_FAULTS;
    event.count = frames_->NumberingFaults();
    Emit(event);
  }
  if (verdict == TTransferFrames::tvAGAIN) {
    RepeatTransfer(trackTransfer);
    return;
  }
  if (verdict == TTransferFrames::tvANOTHER) {
    AnotherLogger();
    return;
  }
  // The flight is made again of the frames taken unless it is what the first pass showed.
  if (!frames_->FlightAsShown()) PutTakenFramesInPlace(trackTransfer);
  const int missing = frames_->MissingFrames();
  if (missing > 0) {
    TSessionEvent event;
    event.kind = skFRAMES_UNREAD;
    event.count = missing;
    event.passes = frames_->Pass();
    Emit(event);
  }
  if (trackTransfer) {
    missing_.trackFrames = missing;
    missing_.trackPoints = frames_->MissingRecords();
  } else {
    missing_.eventFrames = missing;
    missing_.events = frames_->MissingRecords();
  }
  Apply(end, true);
}

void TDownloadSession::RepeatTransfer(bool trackTransfer) {
  TSessionEvent event;
  event.kind = skREAD_AGAIN;
  event.count = frames_->MissingFrames();
  event.again = frames_->Again();
  Emit(event);
  Do(acCANCEL);
  // The logger on the line is asked who it is before it is read again: one unplugged and
  // another plugged in on the same adapter is no further pass of this one. Its answer asks
  // for the pass (IdentifiedBeforePass); meanwhile each time sentence or timeout asks again.
  passFrom_ = trackTransfer ? stWPTEND : stIDENT;
  state_ = stIDREQ;
  repeatPending_ = true;
  idAsks_ = 0;
  Do(acREQID);
  Emit(skSTATUS);
}

bool TDownloadSession::IdentityUnanswered() {
  // Asked before a further pass, the logger answers within a second or has fallen silent.
  if (passFrom_ == stIDLE || idAsks_ <= kStallTicks) return false;
  Stalled();
  return true;
}

void TDownloadSession::IdentifiedBeforePass(const std::string& serial) {
  const TDownloadState from = passFrom_;
  passFrom_ = stIDLE;
  if (serial != flight_.serialNumber) {
    // Another logger: this download ends with what the first one verified, and the new
    // logger's own download follows from its identification.
    AnotherLogger();
    return;
  }
  // The same logger: its further pass is asked for at once.
  state_ = from == stIDENT ? stWPT : stTRK;
  DoAction(from == stIDENT ? acREQWPT : acREQTRK, TRecord());
  Emit(skSTATUS);
}

void TDownloadSession::AnotherLogger() {
  parserOpen_ = false;
  repeatPending_ = false;
  passFrom_ = stIDLE;
  Emit(skFAST_MODE_OFF);
  if (state_ == stTRK || state_ == stWPT) Send(cmCANCEL);
  state_ = stIDLE;
  TTransferEnd end;
  end.how = deANOTHER;
  end.ran = true;
  KeepPartialFlight(end, "another logger answered");
  // Not the first logger's fault: whoever answers next is downloaded from the start, under a
  // file of its own.
  failedTries_ = 0;
  heldAgain_ = true;
  keepFile_ = false;
  Ended(std::move(end));
  Emit(skSTATUS);
}

void TDownloadSession::PutTakenFramesInPlace(bool trackTransfer) {
  const std::vector<const TTransferFrames::TFrame*> flight = frames_->Flight();
  TMlrPacket decoder;  // the records decoded again from their frames' bytes
  const auto records = [&decoder](const TTransferFrames::TFrame& frame, size_t size, auto take) {
    for (size_t at = 0; at + size <= frame.raw.size(); at += size) {
      std::memcpy(decoder.data, frame.raw.data() + at, size);
      take();
    }
  };
  if (!trackTransfer) {
    flight_.wayPoints.clear();
    for (const TTransferFrames::TFrame* frame : flight)
      records(*frame, MlrFrame::kWayPointRecordSize,
              [&] { flight_.wayPoints.push_back(decoder.DecodeWayPoint()); });
    return;
  }
  // The flight is what pass 1 showed with frames after it: those are added. Otherwise the
  // segments are worked out again from the first point.
  size_t from = frames_->FlightStartAsShown();
  if (from < frames_->FramesShown()) {
    flight_.ClearTrack();
    from = 0;
  }
  TSessionEvent event;
  event.kind = skTRACK_REBUILT;
  event.count = static_cast<int>(flight_.track.size());
  for (size_t i = from; i < flight.size(); ++i)
    records(*flight[i], MlrFrame::kTrackRecordSize,
            [&] { flight_.AddTrackPoint(decoder.DecodeTrackPoint()); });
  Emit(event);
}

// ---- The ends of a download --------------------------------------------------------------------

void TDownloadSession::KeepBestFlight() {
  const int missing = missing_.eventFrames + missing_.trackFrames;
  const size_t records = flight_.track.size() + flight_.wayPoints.size();
  if (bestRound_) {
    const int bestMissing = bestRound_->missing.eventFrames + bestRound_->missing.trackFrames;
    const size_t bestRecords = bestRound_->track.size() + bestRound_->events.size();
    if (missing > bestMissing || (missing == bestMissing && records <= bestRecords)) {
      // The automatic file keeps the better flight, and the observer shows what it holds.
      Emit(skBEST_ROUND_KEPT);
      flight_.ClearTrack();
      flight_.wayPoints = bestRound_->events;
      for (const MlrTrackPoint& point : bestRound_->track) flight_.AddTrackPoint(point);
      Emit(skTRACK_REBUILT);  // none kept
      flight_.FinishTrack();
      missing_ = bestRound_->missing;
      return;
    }
  }
  bestRound_ = TRoundFlight{flight_.wayPoints, flight_.track, missing_};
}

void TDownloadSession::CompleteDownload() {
  flight_.FinishTrack();
  const bool whole = missing_.None();
  if (whole) {
    bestRound_.reset();
  } else {
    KeepBestFlight();
  }
  // The automatic file (and any save) of a flight that is not whole says what it lacks.
  flight_.incomplete = whole ? std::string() : MissingText(missing_);
  TTransferEnd end;
  end.how = whole ? deCOMPLETE : deINCOMPLETE;
  end.ran = true;
  end.missing = missing_;
  end.written = flight_.WriteDownloadIgc();
  end.noTrack = flight_.track.empty();
  end.file = flight_.downloadFileName;
  end.plainFile = DownloadFileName(flight_.serialNumber, flight_.transferTime);
  if (!end.written && flight_.files) end.writeError = flight_.files->ErrorText();
  if (!whole) {
    CountTry(true);
  } else {
    // Whole: kept, or not kept for a reason that downloading it again would not mend.
    heldAgain_ = false;
    failedTries_ = 0;
    keepFile_ = false;
  }
  Ended(std::move(end));
}

void TDownloadSession::KeepPartialFlight(TTransferEnd& end, const char* why) {
  // The frames verified in the passes of this transfer so far, in their places where the
  // numbers gave them (what pass 1 showed otherwise); a further pass has shown nothing.
  if (frames_->TakeVerified() && !frames_->FlightAsShown())
    PutTakenFramesInPlace(frames_ == &trackFrames_);
  flight_.FinishTrack();
  // An earlier round of this download that read more is the flight kept.
  if (bestRound_ && bestRound_->track.size() > flight_.track.size()) {
    Emit(skBEST_ROUND_KEPT);
    flight_.ClearTrack();
    flight_.wayPoints = bestRound_->events;
    for (const MlrTrackPoint& point : bestRound_->track) flight_.AddTrackPoint(point);
    Emit(skTRACK_REBUILT);
    flight_.FinishTrack();
  }
  if (flight_.track.empty()) {
    // Nothing of the track: no flight to keep (the pilot events alone are no file).
    flight_.wayPoints.clear();
    Emit(skFLIGHT_DROPPED);
    return;
  }
  flight_.incomplete =
      "stopped after " + std::to_string(flight_.track.size()) + " track points: " + why;
  end.kept = true;
  end.stopped = flight_.incomplete;
  keepFile_ = true;
  end.written = flight_.WriteDownloadIgc();
  end.file = flight_.downloadFileName;
  end.plainFile = DownloadFileName(flight_.serialNumber, flight_.transferTime);
  if (!end.written && flight_.files) end.writeError = flight_.files->ErrorText();
  if (!bestRound_ || bestRound_->track.size() < flight_.track.size())
    bestRound_ = TRoundFlight{flight_.wayPoints, flight_.track, missing_};
}

void TDownloadSession::CountTry(bool countsAsTry) {
  if (countsAsTry) ++failedTries_;
  heldAgain_ = !countsAsTry || failedTries_ < kMaxTries;
}

void TDownloadSession::Ended(TTransferEnd end) {
  end.heldAgain = heldAgain_;
  if (end.ran) lastEnd_ = end.how;
  TSessionEvent event;
  event.kind = skTRANSFER_ENDED;
  event.end = &end;
  Emit(event);
}

void TDownloadSession::Stalled() {
  Emit(skSTALLED);
  Do(acCANCEL);
  state_ = stIDLE;
  passFrom_ = stIDLE;
  CountTry(true);
  TTransferEnd end;
  end.how = deSTALLED;
  end.ran = true;
  KeepPartialFlight(end, "the logger fell silent");
  Ended(std::move(end));
  Emit(skSTATUS);
}

void TDownloadSession::Abandon() {
  if (!Downloading(state_) && passFrom_ == stIDLE) return;
  parserOpen_ = false;
  repeatPending_ = false;
  passFrom_ = stIDLE;
  Emit(skFAST_MODE_OFF);
  state_ = stIDLE;
  CountTry(false);
  TTransferEnd end;
  end.how = deABANDONED;
  end.ran = true;
  KeepPartialFlight(end, "the line to the logger was lost");
  Ended(std::move(end));
}
