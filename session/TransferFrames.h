// The frames of a pilot-event or track transfer over its passes and rounds, and the flight they
// make. Each pass is the whole transfer asked for again; a round is a download of the logger
// again after one that fell short, and every pass of every round of one download is pooled here.
// Frames come in as verified (checksum held) or damaged, and the end marker closes the pass with
// a verdict: the flight is whole, the transfer is to be read again (and why), the pass came from
// another logger, or (after the last pass of a round) the flight is incomplete.
//
// How the logger numbers its frames is not known. It may number them from 0 in each transfer,
// count on across transfers, start anywhere, wrap after 255, or send one number for all; so:
// - Where the numbers of a pass move at all, they are taken for a consecutive numbering: they
//   give each frame its place in the transfer, counted from the start marker (or back from the
//   end marker, once a pass showed its place). A frame verified once is kept at its place,
//   whatever else went wrong in its pass (frames damaged, lost whole, sent twice or out of
//   order). Numbers that move by anything but one leave places that no frame fills, so a
//   logger numbering by another rule is never read whole: it is never called whole wrongly.
//   Two readings that differ at one place settle nothing until a third agrees with one of
//   them; a pass whose frames differ at every place it shares with the earlier passes (two at
//   least) is another logger's.
// - Under one fixed number nothing is told apart by its number, and a frame lost whole cannot
//   be seen: whole means two passes that agree frame for frame (every frame verified in one of
//   them, the same where both verified it, and the frames only one of them verified read the
//   same in a third). A single clean pass is read again to confirm it.
// A frame whose records hold a fix that jumps and returns (`suspect`: two errors that cancel in
// the frame's additive checksum) is kept once another pass read it the same. A frame identical
// to the one just before it is the same frame sent twice; one identical to an earlier one of
// the pass is the transfer begun again. No record is ever taken twice.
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
    // Its records hold a fix that jumps and returns: it counts once another pass read it so.
    bool suspect = false;
    int Records() const { return records; }
  };
  // tvANOTHER: the pass's frames differ from the earlier ones at every place both read; it is
  // left out of the pool.
  enum TVerdict { tvWHOLE, tvAGAIN, tvINCOMPLETE, tvANOTHER };
  // Why a transfer is read again (tvAGAIN).
  enum TAgain {
    taFRAMES,   // frames not yet read whole
    taCONFIRM,  // the logger does not number its frames: a second pass has to agree
    taCHECK,    // a fix that jumps and returns is read again
  };
  // How the numbers of the last pass were read.
  enum TNumbering { nbNONE, nbCONSECUTIVE, nbCONSTANT, nbOTHER };
  static const char* const NumberingNames[];

  // A new download: round 1, pass 1, nothing read.
  void Reset();
  // The transfer of a new round of the same download: pass 1 again, keeping what every earlier
  // pass read. The first call after Reset begins round 1.
  void BeginRound();
  // The transfer requested again: the next pass, keeping what earlier passes read.
  void BeginPass();
  // The pass of this round, from 1.
  int Pass() const { return static_cast<int>(passes_.size() - roundStart_); }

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
  // Why the transfer is read again, after tvAGAIN.
  TAgain Again() const { return again_; }
  // Frames lost whole or sent twice in the last pass, as its numbers show them.
  int NumberingFaults() const { return faults_; }

  // A transfer stopped before its end: the flight becomes the frames verified so far, in their
  // places (or as the first pass of this round showed them, where that is more). False when
  // nothing was verified.
  bool TakeVerified();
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
    bool placed = false;   // its frames were given places by their numbers
    bool ended = false;    // its end marker came
    bool foreign = false;  // another logger's (tvANOTHER): no reading of it counts
    TNumbering numbering = nbNONE;
  };
  struct TPlace {
    std::vector<std::pair<int, int>> readings;  // pass, frame
    int taken = -1;                             // the frame taken for this place
  };
  // The frame its readings settle on, or -1.
  int Settle(const TPlace& place) const;

  bool Same(int a, int b) const;
  // Another pass read the frame the same.
  bool Confirmed(int frame) const;
  // The pass's frames in order, damaged runs as one -1 each.
  std::vector<int> Tokens(const TPass& pass) const;
  // The frames of records among `tokens`, each content once.
  std::vector<int> RecordsOf(const std::vector<int>& tokens) const;
  std::optional<std::vector<int>> Merge(const TPass& a, const TPass& b) const;
  // Every frame of records verified in an ended pass is in `flight`.
  bool HoldsEveryRead(const std::vector<int>& flight) const;
  void FlightFromPlaces();
  void BestUnplacedFlight();
  std::optional<int64_t> PlacedMissingRecords() const;

  std::vector<TFrame> frames_;  // every frame verified, in any pass
  std::vector<int> passOf_;     // the pass each was read in
  std::vector<TPass> passes_ = std::vector<TPass>(1);
  size_t roundStart_ = 0;    // the first pass of this round
  bool roundBegun_ = false;  // BeginRound called since Reset
  std::vector<int> shown_;   // frames of records shown in pass 1 of this round
  std::map<uint32_t, TPlace> places_;
  std::optional<uint32_t> end_;  // place of the end marker
  std::vector<int> flight_;      // frames of records of the flight
  TNumbering numbering_ = nbNONE;
  int faults_ = 0;
  TAgain again_ = taFRAMES;
  int missingFrames_ = 0;
  std::optional<int64_t> missingRecords_;
};
