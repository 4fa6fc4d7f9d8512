// The frames of a pilot-event or track transfer over its passes, and the flight they make. Each
// pass is the whole transfer asked for again; its frames come in as verified (checksum held)
// or damaged, and the end marker closes the pass with a verdict: the flight is whole, the
// transfer is to be read again, or (after the last pass) the flight is incomplete.
//
// How the logger numbers its frames is not known. It may number them from 0 in each transfer,
// count on across transfers, start anywhere, wrap after 255, or send one number for all; so:
// - Where the numbers of a pass step by one (somewhere; a consecutive numbering), they give
//   each frame its place in the transfer, counted from the start marker (or back from the end
//   marker, once a pass showed its place). A jump by more than the damaged frames between
//   (frames lost whole), a repeat or a step back (a frame sent twice, frames out of order) is a
//   fault of that pass, like a damaged frame. Frames are told apart across passes by their
//   places only.
// - Under one fixed number nothing is told apart by its number: a pass in which every frame
//   verified is the flight, or two passes that agree frame for frame (every frame verified in
//   one of them, the same where both verified it, and the frames only one of them verified
//   read the same in a third). Numbers that move but never by one follow
//   no rule a pass could be checked by: such a pass is the flight once another agrees with it.
// A frame read in a pass with a fault counts once another pass read it the same (the frame's
// additive checksum lets two opposite flips of one bit through). A frame identical to the one
// just before it is the same frame sent twice; one identical to an earlier one of the pass is
// the transfer begun again, a fault. No record is ever taken twice.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "types/LogTypes.h"

class TTransferFrames {
 public:
  static constexpr int kMaxPasses = 3;

  enum TFrameKind : uint8_t { fkSTART, fkRECORDS, fkEND };
  struct TFrame {
    TFrameKind kind = fkRECORDS;
    uint8_t sequence = 0;
    // The record bytes, as received. The flight holds the records decoded; a frame put in its
    // place after a later pass is decoded again from these.
    std::string raw;
    int records = 0;
    int Records() const { return records; }
  };
  enum TVerdict { tvWHOLE, tvAGAIN, tvINCOMPLETE };
  // How the numbers of the last pass were read.
  enum TNumbering { nbNONE, nbCONSECUTIVE, nbCONSTANT, nbOTHER };
  static const char* const NumberingNames[];

  // A new transfer: pass 1, nothing read.
  void Reset();
  // The transfer requested again: the next pass, keeping what earlier passes read.
  void BeginPass();
  int Pass() const { return static_cast<int>(passes_.size()); }

  // A frame of this pass whose checksum held. False when it is the frame just before it once
  // more (the same bytes): its records are the ones already read in this pass.
  bool AddVerified(TFrame frame);
  // A frame of this pass that did not verify.
  void AddDamaged();
  int DamagedFrames() const { return passes_.back().damaged; }
  // Records in the frames verified in this pass, each frame counted once.
  int64_t RecordsThisPass() const { return passes_.back().records; }

  // Closes the pass after its end marker (given to AddVerified): what the passes make.
  TVerdict EndPass();
  TNumbering Numbering() const { return numbering_; }
  // Frames lost whole or sent twice in the last pass, as its numbers show them.
  int NumberingFaults() const { return faults_; }

  // After EndPass: the frames of records of the flight in transfer order; when it is not whole,
  // the best so far.
  std::vector<const TFrame*> Flight() const;
  // True when the flight is, frame for frame, what pass 1 showed as it came in (the frames for
  // which AddVerified returned true, in their order).
  bool FlightAsShown() const;
  // How many frames at the start of the flight are the frames pass 1 showed, in their order;
  // when that is all of them, the flight is what was shown with frames added after it.
  size_t FlightStartAsShown() const;
  size_t FramesShown() const { return shown_.size(); }
  // Frames of the transfer missing from the flight; 0 when it is whole.
  int MissingFrames() const { return missingFrames_; }
  // The records in the missing frames, where that is known: every missing frame lies between
  // frames of records (or is the start marker) and every frame of records but the last holds
  // the same number. Nothing otherwise.
  std::optional<int64_t> MissingRecords() const { return missingRecords_; }

 private:
  struct TPass {
    std::vector<int> arrivals;  // frames in arrival order; -1 for a damaged one
    int damaged = 0;
    int64_t records = 0;
    bool placed = false;  // its frames were given places by their numbers
    TNumbering numbering = nbNONE;
  };
  struct TPlace {
    std::vector<std::pair<int, int>> readings;  // pass, frame
    int taken = -1;                             // the frame taken for this place
  };

  bool Same(int a, int b) const;
  // Another pass read the frame the same.
  bool Confirmed(int frame) const;
  // The pass's frames in order, damaged runs as one -1 each.
  std::vector<int> Tokens(const TPass& pass) const;
  // The frames of records among `tokens`, each content once.
  std::vector<int> RecordsOf(const std::vector<int>& tokens) const;
  std::optional<std::vector<int>> Merge(const TPass& a, const TPass& b) const;
  void FlightFromPlaces();
  void BestUnplacedFlight();
  std::optional<int64_t> PlacedMissingRecords() const;

  std::vector<TFrame> frames_;  // every frame verified, in any pass
  std::vector<int> passOf_;     // the pass each was read in
  std::vector<TPass> passes_ = std::vector<TPass>(1);
  std::vector<int> shown_;  // frames of records shown in pass 1
  std::map<uint32_t, TPlace> places_;
  std::optional<uint32_t> end_;  // place of the end marker
  std::vector<int> flight_;      // frames of records of the flight
  TNumbering numbering_ = nbNONE;
  int faults_ = 0;
  int missingFrames_ = 0;
  std::optional<int64_t> missingRecords_;
};
