// The logger's behaviour without its line: what it sends and when, what it makes of the
// commands it receives. The link (SimLink) feeds it the app's bytes with the speed they
// arrived at and pulls the bytes it has to send; time is given in seconds from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/SimFlight.h"
#include "sim/SimWire.h"

struct TSimFaults {
  double flipProb = 0.0;      // each byte of a binary frame flipped with this probability
  double loseProb = 0.0;      // each frame lost whole with this probability
  double twiceProb = 0.0;     // each frame sent twice with this probability
  int badChecksumEvery = 0;   // every Kth frame of a transfer carries a wrong checksum
  int noise = 0;              // noise bytes between frames
  bool mute = false;          // never answer a command
  int64_t stallAfter = -1;    // the first transfer to reach N records stops there
  bool stallForGood = false;  // after the stall it never speaks again (a flat battery)
  int64_t hangupAfter = -1;   // the first transfer to reach N records hangs up there
  bool switchSerial = false;  // after the first complete track, identify as `newSerial`
  std::string newSerial;
  // Frames of the track (by place in the transfer, the start marker being 0) whose record bytes
  // are damaged, that are not sent, or that are sent twice, by pass: the Nth track transfer
  // asked for is pass N, and pass 0 stands for every pass.
  std::vector<std::pair<int, int>> damage;
  std::vector<std::pair<int, int>> lose;
  std::vector<std::pair<int, int>> twice;
  // Frames sent after the frame that follows them (out of order).
  std::vector<std::pair<int, int>> reorder;
  // Frames with two errors that cancel in the checksum: a latitude byte of a record in the
  // middle of the frame up by one, its record word down by one (the fix jumps and returns).
  std::vector<std::pair<int, int>> cancel;
  // After the Nth track transfer the logger is unplugged and another plugged in on the same
  // line: it identifies as `swapSerial` and holds a flight of its own. Below 0: never.
  int swapAfter = -1;
  std::string swapSerial;
  double stallFor = -1.0;      // a stall ends after this many seconds; below 0: never
  double hangupReturn = -1.0;  // back this many seconds after a hang-up; below 0: never
};

// How the logger numbers the frames of its transfers (one byte, wrapping after 255).
struct TSimNumbering {
  enum TKind { kPerTransfer, kContinuous, kOffset, kConstant };
  TKind kind = kPerTransfer;
  uint8_t value = 0;  // the first number of each transfer (kOffset), or every number (kConstant)
  static const char* const Names[];
};
// "per-transfer", "continuous", "offset:N" (N 0 to 255), "constant" or "constant:N".
bool ParseNumbering(std::string_view text, TSimNumbering& numbering);

struct TSimConfig {
  TSimNumbering numbering;
  TSimIdent ident;
  TSimFaults faults;
  uint64_t seed = 1;
  int64_t startUtc = 0;      // wall-clock time of second 0, for the time sentences
  double answerDelay = 0.3;  // request to first frame, as a real logger takes
  double endPause = 0.5;     // after the end frame, back to sentences unless cancelled
};

class TSimLogger {
 public:
  // `transcript` receives one line per command received and per frame sent (no line end).
  TSimLogger(TSimConfig config, TSimFlight flight,
             std::function<void(const std::string&)> transcript = {});

  // Bytes from the app, received while the app's line was set to `appSpeed`.
  void Receive(std::string_view bytes, int appSpeed, double now);

  // Appends up to `max` bytes that are due at `now` to `out`, all to go out at the speed
  // returned (0 when nothing is due).
  int Pull(double now, size_t max, std::string& out);

  // When Pull may next have something (`now` when it has already).
  double NextDue(double now) const;

  // The hang-up fault has fired and every byte before it has been pulled.
  bool HungUp() const { return mode_ == kHungUp && queueAt_ == queue_.size(); }
  // After a hang-up, plugged in again: talking sentences, the transfer forgotten.
  void ComeBack();
  // True while a transfer is open (requested and neither finished nor cancelled).
  bool InTransfer() const { return mode_ != kSentences; }

  static constexpr double kNever = std::numeric_limits<double>::infinity();

 private:
  enum TMode { kSentences, kWaiting, kTransfer, kAfterEnd, kStalled, kHungUp };
  enum TPhase { kStart, kRecords, kEnd, kDone };

  void Command(std::string_view line, bool atSentenceSpeed, int appSpeed, double now);
  void StartTransfer(uint8_t proto, double now);
  void NextFrame(double now);
  bool Chosen(const std::vector<std::pair<int, int>>& frames) const;
  // The other logger is on the line (swapAfter).
  bool Swapped() const;
  const TSimFlight& Flight() const { return Swapped() ? other_ : flight_; }
  void Log(double now, const std::string& text);

  TSimConfig config_;
  TSimFlight flight_;
  TSimFlight other_;  // the flight of the logger plugged in instead (swapAfter)
  std::function<void(const std::string&)> transcript_;
  TSimRandom rng_;
  TSimCommandReader reader_;
  bool lineAtWrongSpeed_ = false;

  TMode mode_ = kSentences;
  std::string queue_;  // bytes to send, from queueAt_
  size_t queueAt_ = 0;
  int queueSpeed_ = kSentenceBitsPerSecond;
  double nextTick_ = 0.0;
  double waitUntil_ = 0.0;

  // The open transfer.
  uint8_t proto_ = 0;
  TPhase phase_ = kDone;
  size_t next_ = 0;  // next record
  size_t total_ = 0;
  uint8_t seq_ = 0;
  int frames_ = 0;
  bool stallFired_ = false;
  bool hangupFired_ = false;
  bool downloaded_ = false;  // a whole track has gone out
  int trackPass_ = 0;        // track transfers asked for so far
  std::string stallRest_;    // the rest of the frame a stall cut, sent when it ends
  std::string held_;         // a frame held back until the next one has gone (reorder)
  double stallUntil_ = 0.0;
};
