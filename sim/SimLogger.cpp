/*
 * Plays the logger as a state machine that moves only when called, with time passed in as `now`.
 * Receive collects the app's bytes into lines and Command acts on them, which may queue a reply,
 * open a transfer or cancel one. Pull makes the timed changes of mode_, has NextFrame build a
 * frame once the queue is empty, and hands out queued bytes. queue_, queueAt_ and queueSpeed_ are
 * shared by all of these, and one speed covers the whole queue, so bytes for the other speed may
 * be queued only when it is empty. NextFrame also applies the configured faults to the frames.
 */
#include "sim/SimLogger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "proto/MlrEncoder.h"
#include "proto/MlrFrame.h"

namespace {

// Printable form of what the app sent, for the transcript.
std::string Printable(std::string_view bytes) {
  std::string s;
  // Unsigned, so that a high byte prints as two hex digits (\xFF) and is not sign-extended. The
  // backslash is escaped too, which keeps a real one apart from an escape.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

}  // namespace

// In the order of TKind. ParseNumbering compares with literals of its own, so a renamed kind has
// to be changed in both places.
const char* const TSimNumbering::Names[] = {"per-transfer", "continuous", "offset", "constant"};

// Builds the result in a local and copies it out at the end, so `numbering` is untouched when the
// text is refused. "offset:12" splits at the colon into the name "offset" and the digits "12";
// without a colon, substr takes the whole text as the name.
bool ParseNumbering(std::string_view text, TSimNumbering& numbering) {
  const size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  TSimNumbering parsed;
  if (name == "per-transfer") {
    parsed.kind = TSimNumbering::kPerTransfer;
  } else if (name == "continuous") {
    parsed.kind = TSimNumbering::kContinuous;
  } else if (name == "offset") {
    parsed.kind = TSimNumbering::kOffset;
  } else if (name == "constant") {
    parsed.kind = TSimNumbering::kConstant;
  } else {
    return false;
  }
  const bool takesValue =
      parsed.kind == TSimNumbering::kOffset || parsed.kind == TSimNumbering::kConstant;
  if (colon == std::string_view::npos) {
    if (parsed.kind == TSimNumbering::kOffset) return false;  // offset needs its N
  } else {
    const std::string_view digits = text.substr(colon + 1);
    // Three digits at most keep `value` below 1000, so it cannot overflow before the check against
    // 255.
    if (!takesValue || digits.empty() || digits.size() > 3) return false;
    unsigned value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return false;
    parsed.value = static_cast<uint8_t>(value);
  }
  numbering = parsed;
  return true;
}

// rng_ reads the seed from config_, not from the parameter, which has been moved from by then;
// this relies on config_ being declared before rng_.
TSimLogger::TSimLogger(TSimConfig config, TSimFlight flight,
                       std::function<void(const std::string&)> transcript)
    : config_(std::move(config)),
      flight_(std::move(flight)),
      transcript_(std::move(transcript)),
      rng_(config_.seed) {
  // Another pilot's flight: elsewhere and at other times, so that no frame of it is one of
  // this flight's.
  other_ = flight_;
  for (MlrTrackPoint& p : other_.track) {
    p.latitude += 0.01;
    p.time += 7;
  }
  for (MlrWayPoint& e : other_.events) {
    e.latitude += 0.01;
    e.time += 7;
  }
}

// trackPass_ goes up when a track transfer starts. With swapAfter = 1, pass 1 still belongs to the
// first logger; the swap shows once mode_ is back to kSentences, and holds through pass 2 because
// 2 > 1.
bool TSimLogger::Swapped() const {
  // Unplugged once the transfer is over (answered or cancelled): the next one is the other's.
  const int swap = config_.faults.swapAfter;
  return swap >= 0 && (trackPass_ > swap || (trackPass_ == swap && mode_ == kSentences));
}

void TSimLogger::Log(double now, const std::string& text) {
  if (!transcript_) return;
  char time[32];
  std::snprintf(time, sizeof time, "%.3f ", now);
  transcript_(time + text);
}

// A line may arrive over several calls, so whether it was spoiled is kept in lineAtWrongSpeed_
// until the next '$'. Each complete line is acted on at once, before the bytes behind it are read.
void TSimLogger::Receive(std::string_view bytes, int appSpeed, double now) {
  const bool wrongSpeed = appSpeed != kSentenceBitsPerSecond;
  for (unsigned char b : bytes) {
    // A line is understood only when every byte of it came at the speed commands are sent at.
    if (b == '$') {
      lineAtWrongSpeed_ = wrongSpeed;
    } else if (wrongSpeed) {
      lineAtWrongSpeed_ = true;
    }
    if (reader_.ParseChar(b)) Command(reader_.Line(), !lineAtWrongSpeed_, appSpeed, now);
  }
}

// Every line is logged with what became of it, also when it has no effect. The checks run from the
// general to the particular: not understood, muted, stalled for good, then what the current mode
// allows.
void TSimLogger::Command(std::string_view line, bool atSentenceSpeed, int appSpeed, double now) {
  const TSimCommand c = atSentenceSpeed ? ClassifyCommand(line) : scINVALID;
  std::string entry = "rx " + std::to_string(appSpeed) + " " + Printable(line) + " " +
                      (atSentenceSpeed ? SimCommandName(c) : "wrong-speed");
  if (!atSentenceSpeed || c == scINVALID || c == scOTHER) {
    Log(now, entry);
    return;
  }
  if (config_.faults.mute) {
    Log(now, entry + " muted");
    return;
  }
  // Comes before the switch so that even a cancel cannot end this stall.
  if (mode_ == kStalled && config_.faults.stallForGood) {
    Log(now, entry + " ignored for good");
    return;
  }
  bool acted = false;
  switch (c) {
    case scIDREQ:
      if (mode_ == kSentences) {
        TSimIdent id = config_.ident;
        if (downloaded_ && config_.faults.switchSerial) id.serial = config_.faults.newSerial;
        // Comes after switchSerial, so the serial of the swapped logger wins when both faults
        // apply.
        if (Swapped()) id.serial = config_.faults.swapSerial;
        const std::string reply = IdentSentence(id);
        queue_ += reply;
        queueSpeed_ = kSentenceBitsPerSecond;
        Log(now, entry);
        Log(now, "tx " + std::to_string(kSentenceBitsPerSecond) + " " +
                     Printable(std::string_view(reply).substr(0, reply.size() - 2)));
        return;
      }
      break;
    case scWPTREQ:
    case scTRKREQ:
      // kAfterEnd counts as well: the app may ask for the next transfer during the pause after the
      // end frame, without waiting for sentences.
      if (mode_ == kSentences || mode_ == kAfterEnd) {
        Log(now, entry);
        StartTransfer(c == scTRKREQ ? MlrFrame::kProtoTrack : MlrFrame::kProtoWayPoint, now);
        return;
      }
      break;
    case scCANCEL:
      // Drops whatever is still queued, even in the middle of a frame. A logger that has hung up
      // does not react, and one already in sentences has nothing to cancel.
      if (mode_ != kSentences && mode_ != kHungUp) {
        queue_.clear();
        queueAt_ = 0;
        mode_ = kSentences;
        acted = true;
      }
      break;
    default:
      break;
  }
  Log(now, acted ? entry : entry + " ignored");
}

// Only prepares the state; the first frame is built by Pull after answerDelay. Clearing the queue
// drops unsent sentences, which belong to the other speed.
void TSimLogger::StartTransfer(uint8_t proto, double now) {
  queue_.clear();
  queueAt_ = 0;
  mode_ = kWaiting;
  waitUntil_ = now + config_.answerDelay;
  proto_ = proto;
  phase_ = kStart;
  next_ = 0;
  // The count holds for either logger, as other_ is a copy of flight_ with only positions and
  // times shifted.
  total_ = proto == MlrFrame::kProtoTrack ? Flight().track.size() : Flight().events.size();
  held_.clear();
  if (proto == MlrFrame::kProtoTrack) ++trackPass_;
  switch (config_.numbering.kind) {
    case TSimNumbering::kPerTransfer:
      seq_ = 0;
      break;
    case TSimNumbering::kContinuous:
      break;  // on from the last frame of the transfer before
    case TSimNumbering::kOffset:
    case TSimNumbering::kConstant:
      seq_ = config_.numbering.value;
      break;
  }
  frames_ = 0;
}

// Builds one frame, applies the faults and queues the result. It may queue nothing, when the frame
// is lost or held back or the transfer is over, and may leave mode_ at kStalled, kHungUp or
// kAfterEnd.
void TSimLogger::NextFrame(double now) {
  using namespace MlrFrame;
  const bool track = proto_ == kProtoTrack;
  const uint8_t mode = track ? kModeTrack : kModeWayPoint1;
  std::string frame;
  std::string what;
  size_t cutAt = std::string::npos;  // a stall or hang-up keeps only this much of the frame
  switch (phase_) {
    case kStart: {
      // The marker's body has no meaning to the app; the record count is a plausible content.
      const uint32_t n = static_cast<uint32_t>(total_);
      // High byte first: 300 records give 00 00 01 2C.
      const char body[kStartBodySize] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                         static_cast<char>(n >> 8), static_cast<char>(n)};
      frame = EncodeStartFrame(seq_, proto_, mode, std::string_view(body, sizeof body));
      what = "D";
      // An empty flight goes straight to the end frame, so kRecords has at least one record to
      // send.
      phase_ = total_ > 0 ? kRecords : kEnd;
      break;
    }
    case kRecords: {
      const size_t n = std::min(kMaxRecordsPerFrame, total_ - next_);
      std::string records;
      for (size_t i = next_; i < next_ + n; ++i) {
        if (track) {
          AppendTrackRecord(records, Flight().track[i]);
        } else {
          AppendWayRecord(records, Flight().events[i]);
        }
      }
      frame = EncodeRecordsFrame(seq_, proto_, mode, records);
      what = "records=" + std::to_string(n);
      const TSimFaults& f = config_.faults;
      // Chosen is true for tracks only, so the track record offsets used here and below are valid.
      if (Chosen(f.damage)) {
        // A bit of the first record's time: the checksum no longer holds.
        frame[kHeaderSize + 1 + kTrkOffTime + 1] ^= 0x10;
        what += " damaged";
      }
      const size_t size = track ? kTrackRecordSize : kWayPointRecordSize;
      // From three records up, record n / 2 has a neighbour on both sides (3 gives 1, 4 gives 2),
      // so the track jumps and returns within the frame.
      if (Chosen(f.cancel) && n >= 3) {
        // The second byte of the latitude up by one (about 600 m), a byte of the record word
        // down by one: the sum of the frame's bytes is the same.
        const size_t record = kHeaderSize + 1 + n / 2 * size;
        auto& up = reinterpret_cast<unsigned char&>(frame[record + kTrkOffLatitude + 1]);
        // 0xFF plus one would wrap to 0x00 and move the sum by 255, so that byte goes down
        // instead.
        const int d = up == 0xFF ? -1 : 1;
        up = static_cast<unsigned char>(up + d);
        auto& low = reinterpret_cast<unsigned char&>(frame[record + kTrkOffRecordWord + 1]);
        auto& high = reinterpret_cast<unsigned char&>(frame[record + kTrkOffRecordWord]);
        // The low byte takes the opposite step unless it would wrap, and then the high byte does:
        // with d = 1, a word of 12 00 becomes 11 00.
        auto& down = (d > 0 ? low != 0x00 : low != 0xFF) ? low : high;
        down = static_cast<unsigned char>(down - d);
        what += " cancelling-errors";
      }
      // True in the first frame that gets as far as the limit. With limit 10, next_ 8 and n 4, the
      // cut below keeps 10 - 8 = 2 records. It needs next_ from before this frame is added.
      auto reaches = [&](int64_t limit, bool fired) {
        return !fired && limit >= 0 && static_cast<uint64_t>(limit) <= next_ + n;
      };
      if (reaches(f.hangupAfter, hangupFired_)) {
        hangupFired_ = true;
        cutAt = kHeaderSize + 1 + (static_cast<size_t>(f.hangupAfter) - next_) * size;
        mode_ = kHungUp;
        what += " hangup-after=" + std::to_string(f.hangupAfter);
      } else if (reaches(f.stallAfter, stallFired_)) {
        stallFired_ = true;
        cutAt = kHeaderSize + 1 + (static_cast<size_t>(f.stallAfter) - next_) * size;
        mode_ = kStalled;
        what += " stall-after=" + std::to_string(f.stallAfter);
      }
      next_ += n;
      // The phase moves on even when this frame is cut, so a stall that ends continues with the
      // frame after it.
      if (next_ == total_) phase_ = kEnd;
      break;
    }
    case kEnd:
      frame = EncodeEndFrame(seq_, proto_, mode);
      what = "F";
      phase_ = kDone;
      if (track) downloaded_ = true;
      break;
    // Reached by one more call after the end frame has been pulled, so endPause counts from when
    // the queue ran empty.
    case kDone:
      mode_ = kAfterEnd;
      waitUntil_ = now + config_.endPause;
      return;
  }
  const TSimFaults& f = config_.faults;
  // A probability of zero draws nothing from rng_, so a fault that is off does not shift the draws
  // of the others for the same seed.
  const bool lost = Chosen(f.lose) || (f.loseProb > 0.0 && rng_.Unit() < f.loseProb);
  const bool twice = Chosen(f.twice) || (f.twiceProb > 0.0 && rng_.Unit() < f.twiceProb);
  // The end frame is never held back, since no frame follows to release it.
  const bool reorder = Chosen(f.reorder) && phase_ != kDone;
  // Until here frames_ is this frame's place, as Chosen needs it; from here on it counts this
  // frame too. badChecksumEvery = 3 therefore hits places 2, 5 and 8.
  ++frames_;

  if (f.badChecksumEvery > 0 && frames_ % f.badChecksumEvery == 0) {
    // The checksum sits before CR LF, high byte first.
    const size_t at = frame.size() - 4;
    // The sum is raised by one with the carry: 12 FF becomes 13 00, and FF FF wraps to 00 00.
    const uint16_t sum = static_cast<uint16_t>(
        ((static_cast<uint8_t>(frame[at]) << 8) | static_cast<uint8_t>(frame[at + 1])) + 1);
    frame[at] = static_cast<char>(sum >> 8);
    frame[at + 1] = static_cast<char>(sum & 0xFF);
    what += " bad-checksum";
  }
  if (f.flipProb > 0.0) {
    int flipped = 0;
    for (char& c : frame) {
      if (rng_.Unit() < f.flipProb) {
        c = static_cast<char>(c ^ (1 << rng_.Below(8)));
        ++flipped;
      }
    }
    if (flipped > 0) what += " flipped=" + std::to_string(flipped);
  }
  // Done after the flips, so the part kept for the end of a stall carries its errors too. After a
  // hang-up, or a stall without an end, the rest is dropped.
  if (cutAt != std::string::npos) {
    if (mode_ == kStalled && f.stallFor >= 0.0 && cutAt < frame.size()) {
      stallRest_ = frame.substr(cutAt);
      stallUntil_ = now + f.stallFor;
    }
    frame.resize(std::min(cutAt, frame.size()));
  }
  if (f.noise > 0 && frames_ > 1) {
    std::string noise;
    for (int i = 0; i < f.noise; ++i) {
      // Never a start byte, so noise alone does not open a false frame.
      uint8_t b = static_cast<uint8_t>(rng_.Below(256));
      if (b == kStartByte) b ^= 0x01;
      noise += static_cast<char>(b);
    }
    queue_ += noise;
    what += " noise=" + std::to_string(f.noise);
  }
  char head[64];
  std::snprintf(head, sizeof head, "tx %d frame seq=%u %c ", kBinaryBitsPerSecond, seq_, proto_);
  // Lost outranks held back, and held back outranks twice: a held frame goes out once.
  if (lost) {
    Log(now, head + what + " lost");
  } else if (reorder) {
    Log(now, head + what + " held back");
    held_ = frame;
  } else {
    if (twice) what += " twice";
    Log(now, head + what + " bytes=" + std::to_string(frame.size()));
    queue_ += frame;
    if (twice) queue_ += frame;
  }
  // Runs also when the following frame was lost, so the held one still goes out.
  if (!held_.empty() && !reorder) {
    // The frame held back goes after the one that followed it.
    Log(now, "tx " + std::to_string(kBinaryBitsPerSecond) + " frame held back");
    queue_ += held_;
    held_.clear();
  }
  queueSpeed_ = kBinaryBitsPerSecond;
  // A lost frame uses up its number as well, so the app sees a gap (4, 6). The byte wraps from 255
  // to 0.
  if (config_.numbering.kind != TSimNumbering::kConstant) ++seq_;
}

// Each pair is a pass and a place: {2, 3} means frame 3 of the second track transfer, {0, 3} frame
// 3 of each one. Passes count from 1, which leaves 0 free for that.
bool TSimLogger::Chosen(const std::vector<std::pair<int, int>>& frames) const {
  if (proto_ != MlrFrame::kProtoTrack) return false;
  for (const auto& [pass, place] : frames)
    if ((pass == 0 || pass == trackPass_) && place == frames_) return true;
  return false;
}

// The half-read command line is dropped and sentences are due at once. trackPass_, seq_ and the
// fired flags stay, so the same hang-up does not strike again.
void TSimLogger::ComeBack() {
  queue_.clear();
  queueAt_ = 0;
  reader_.Reset();
  mode_ = kSentences;
  nextTick_ = 0.0;
}

// First lets the mode add what is due, then hands out at most `max` bytes. A chunk may end inside
// a frame; the rest stays queued for the next call.
int TSimLogger::Pull(double now, size_t max, std::string& out) {
  switch (mode_) {
    case kSentences:
      if (now >= nextTick_) {
        const double second = std::floor(now);
        const int64_t utc = config_.startUtc + static_cast<int64_t>(second);
        const MlrPoint at = flight_.track.empty() ? MlrPoint{} : flight_.track.back();
        if (queueAt_ == queue_.size()) {
          queue_.clear();
          queueAt_ = 0;
        }
        queue_ += ZdaSentence(utc);
        queue_ += RmcSentence(utc, at);
        queue_ += GgaSentence(utc, at);
        queueSpeed_ = kSentenceBitsPerSecond;
        // Counted from the whole second and not from `now`, so late calls do not add up: at 12.4
        // the sentences carry second 12, and the next are due at 12 plus the interval.
        nextTick_ = second + std::chrono::duration<double>(kTimeSentenceInterval).count();
      }
      break;
    case kWaiting:
      // Nothing is queued yet, so this call returns 0 and the next one builds the first frame;
      // NextDue answers `now` in between.
      if (now >= waitUntil_) mode_ = kTransfer;
      break;
    case kAfterEnd:
      if (queueAt_ == queue_.size() && now >= waitUntil_) {
        mode_ = kSentences;
        // Goes one level deep only, as the kSentences case does not call Pull again.
        return Pull(now, max, out);
      }
      break;
    case kTransfer:
      if (queueAt_ == queue_.size()) {
        queue_.clear();
        queueAt_ = 0;
        NextFrame(now);
      }
      break;
    case kStalled:
      if (config_.faults.stallFor >= 0.0 && now >= stallUntil_) {
        Log(now, "stall over");
        // Goes behind any bytes of the cut frame not pulled yet, so the frame comes out whole and
        // in order.
        queue_ += stallRest_;
        stallRest_.clear();
        queueSpeed_ = kBinaryBitsPerSecond;
        mode_ = kTransfer;
      }
      break;
    case kHungUp:
      break;
  }
  const size_t take = std::min(max, queue_.size() - queueAt_);
  if (take == 0) return 0;
  out.append(queue_, queueAt_, take);
  queueAt_ += take;
  if (queueAt_ == queue_.size()) {
    queue_.clear();
    queueAt_ = 0;
  }
  return queueSpeed_;
}

// Has to agree with the modes in Pull: a time too late would delay bytes. Pull may still return 0
// at the time given, for instance after a lost frame. kNever is infinite, so a caller has to cap
// its wait.
double TSimLogger::NextDue(double now) const {
  if (queueAt_ < queue_.size()) return now;
  switch (mode_) {
    case kSentences:
      return std::max(now, nextTick_);
    case kWaiting:
    case kAfterEnd:
      return std::max(now, waitUntil_);
    case kTransfer:
      return now;
    case kStalled:
      if (config_.faults.stallFor >= 0.0) return std::max(now, stallUntil_);
      break;
    case kHungUp:
      break;
  }
  return kNever;
}
