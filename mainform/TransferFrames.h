// Which frames of a pilot-event or track transfer have been read whole, over the passes of a
// transfer. A frame counts only once its checksum verified (and, on a noisy line, once a second
// reading agreed: the logic decides when a frame is taken and marks it here); a frame not taken
// is read again by asking for the whole transfer once more, and the flight is made of the
// frames taken in any pass. Frames are told apart by their place in the transfer, from the logger's sequence
// byte: the logger numbers the frames of a transfer from 0 (the start marker) upwards, one
// byte wrapping after 255, so a place is the first number at or after the last frame verified
// in this pass that has the same low byte (frames only move forward; fewer than 256 frames in a
// row can be lost without the count being thrown off).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

class TTransferFrames {
 public:
  static constexpr int kMaxPasses = 3;

  // A new transfer: pass 1, nothing verified.
  void Reset();
  // The transfer requested again: the next pass, keeping what earlier passes verified.
  void BeginPass();
  int Pass() const { return pass_; }

  // The place of the frame whose sequence byte is `sequence`, just verified. Moves this pass's
  // reading position forward.
  uint32_t Place(uint8_t sequence);

  // True when the frame at `place` was taken in an earlier pass (or already in this one).
  bool Verified(uint32_t place) const { return frames_.count(place) != 0; }
  // The frame at `place` taken with `records` records (0 for a marker).
  void MarkVerified(uint32_t place, int records, bool startMarker);
  // The end marker verified at `place`: the transfer holds the frames 0 to `place`.
  void MarkEnd(uint32_t place);
  bool EndSeen() const { return end_.has_value(); }

  // Frames from 0 to the end marker not taken in any pass; 0 before the end is seen.
  int MissingFrames() const;
  // The records in the missing frames, where that is known: every missing frame lies between
  // frames of records (or is the start marker, once a pass has shown which place that is) and
  // every verified frame of records but the last holds the same number. Nothing otherwise.
  std::optional<int64_t> MissingRecords() const;


 private:
  int pass_ = 1;
  int64_t last_ = -1;                // place of the last frame verified in this pass
  std::map<uint32_t, bool> frames_;  // verified places, true for the start marker
  std::map<uint32_t, int> records_;  // verified places and their records
  std::optional<uint32_t> end_;
};
