#include "session/TransferFrames.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

const char* const TTransferFrames::NumberingNames[] = {"none", "consecutive", "constant", "other"};

namespace {

// A frame of a pass with the damaged frames just before it and the step of its number from the
// frame verified before it.
struct TStep {
  int frame;
  int damagedBefore;
  int delta;  // -127 to 128: a step back where the number fell
};

}  // namespace

void TTransferFrames::Reset() {
  *this = TTransferFrames();
}

void TTransferFrames::BeginRound() {
  if (roundBegun_) {
    roundStart_ = passes_.size();
    passes_.emplace_back();
  }
  roundBegun_ = true;
  shown_.clear();
}

void TTransferFrames::BeginPass() {
  passes_.emplace_back();
}

bool TTransferFrames::Same(int a, int b) const {
  const TFrame& x = frames_[static_cast<size_t>(a)];
  const TFrame& y = frames_[static_cast<size_t>(b)];
  return x.kind == y.kind && x.raw == y.raw;
}

bool TTransferFrames::AddVerified(TFrame frame) {
  TPass& pass = passes_.back();
  frames_.push_back(std::move(frame));
  passOf_.push_back(static_cast<int>(passes_.size()) - 1);
  const int index = static_cast<int>(frames_.size()) - 1;
  const bool again =
      !pass.arrivals.empty() && pass.arrivals.back() >= 0 && Same(pass.arrivals.back(), index);
  pass.arrivals.push_back(index);
  if (again) return false;
  const TFrame& added = frames_.back();
  pass.records += added.Records();
  if (Pass() == 1 && added.kind == fkRECORDS) shown_.push_back(index);
  return true;
}

void TTransferFrames::AddDamaged() {
  TPass& pass = passes_.back();
  ++pass.damaged;
  pass.arrivals.push_back(-1);
}

std::vector<int> TTransferFrames::Tokens(const TPass& pass) const {
  std::vector<int> tokens;
  for (int slot : pass.arrivals) {
    if (!tokens.empty() && tokens.back() == -1 && slot == -1) continue;
    if (slot >= 0 && !tokens.empty() && tokens.back() >= 0 && Same(tokens.back(), slot)) continue;
    tokens.push_back(slot);
  }
  return tokens;
}

TTransferFrames::TVerdict TTransferFrames::EndPass() {
  const int passIndex = static_cast<int>(passes_.size()) - 1;
  TPass& pass = passes_.back();
  pass.ended = true;
  again_ = taFRAMES;

  // How the numbers step from frame to frame. A consecutive numbering steps by one, or by more
  // where damaged frames lie between; the only numbering the logger may use besides is one
  // fixed number.
  std::vector<TStep> steps;
  int damaged = 0;
  for (int slot : pass.arrivals) {
    if (slot < 0) {
      ++damaged;
      continue;
    }
    const uint8_t sequence = frames_[static_cast<size_t>(slot)].sequence;
    int delta = steps.empty()
                    ? 0
                    : (sequence - frames_[static_cast<size_t>(steps.back().frame)].sequence) & 0xFF;
    if (delta > 128) delta -= 256;
    steps.push_back({slot, damaged, delta});
    damaged = 0;
  }
  const int moves = static_cast<int>(steps.size()) - 1;
  int repeats = 0, fits = 0, faults = 0;
  for (size_t k = 1; k < steps.size(); ++k) {
    const int delta = steps[k].delta;
    repeats += delta == 0;
    const bool fit = delta >= 1 && delta <= 1 + steps[k].damagedBefore;
    fits += fit;
    // A repeat or a step back (a frame sent twice, the transfer begun again), or a jump by
    // more than the damaged frames between (frames lost whole).
    faults += !fit;
  }
  if (moves <= 0) {
    numbering_ = nbNONE;
  } else if (repeats == moves) {
    numbering_ = nbCONSTANT;
  } else if (fits > 0 || moves == 1) {
    numbering_ = nbCONSECUTIVE;
  } else {
    numbering_ = nbOTHER;
  }
  // Numbers that move are placed as a consecutive numbering's: frames out of order, or lost
  // whole at every step, are no other rule, and a logger with another rule leaves places empty.
  const bool numbered = numbering_ == nbCONSECUTIVE || numbering_ == nbOTHER;
  faults_ = numbered ? faults : 0;
  // Whatever the numbering: a frame of records that came earlier in the pass than just before
  // (the transfer begun again within the pass).
  {
    std::unordered_set<std::string_view> seen;
    int previous = -1;
    for (const TStep& step : steps) {
      const TFrame& frame = frames_[static_cast<size_t>(step.frame)];
      const bool again = previous >= 0 && Same(previous, step.frame);
      if (frame.kind == fkRECORDS && !seen.insert(frame.raw).second && !again) ++faults_;
      previous = step.frame;
    }
  }
  pass.numbering = numbering_;

  // Places from the numbers: from the start marker at 0, or back from the end marker when an
  // earlier pass showed its place.
  std::vector<int64_t> place(steps.size());
  bool placed = numbered;
  if (placed) {
    if (frames_[static_cast<size_t>(steps.front().frame)].kind == fkSTART) {
      place[0] = 0;
      for (size_t k = 1; k < steps.size(); ++k) place[k] = place[k - 1] + steps[k].delta;
    } else if (end_) {
      place.back() = *end_;
      for (size_t k = steps.size() - 1; k > 0; --k) place[k - 1] = place[k] - steps[k].delta;
      placed = place.front() >= 1;
    } else {
      placed = false;
    }
  }
  for (size_t k = 0; placed && k < steps.size(); ++k) {
    const TFrameKind kind = frames_[static_cast<size_t>(steps[k].frame)].kind;
    const bool last = k + 1 == steps.size();
    placed = kind == fkSTART ? place[k] == 0 : kind == fkEND ? last : place[k] > 0 && !last;
  }
  pass.placed = placed;
  const bool faulty = pass.damaged > 0 || faults_ > 0;
  bool suspect = false;
  for (const TStep& step : steps)
    suspect = suspect || frames_[static_cast<size_t>(step.frame)].suspect;
  if (placed) {
    // Another logger: its frames differ from the frames taken at every place both read.
    int shared = 0, differ = 0;
    for (size_t k = 0; k < steps.size(); ++k) {
      if (frames_[static_cast<size_t>(steps[k].frame)].kind != fkRECORDS) continue;
      const auto found = places_.find(static_cast<uint32_t>(place[k]));
      if (found == places_.end() || found->second.taken < 0) continue;
      ++shared;
      differ += !Same(found->second.taken, steps[k].frame);
    }
    if (shared >= 2 && differ == shared) {
      pass.placed = false;
      pass.foreign = true;
      // The flight is what the earlier passes took.
      FlightFromPlaces();
      return tvANOTHER;
    }
    for (size_t k = 0; k < steps.size(); ++k) {
      TPlace& at = places_[static_cast<uint32_t>(place[k])];
      at.readings.emplace_back(passIndex, steps[k].frame);
      at.taken = Settle(at);
    }
    const auto endPlace = static_cast<uint32_t>(place.back());
    // A pass read whole says how long the transfer is; otherwise the longest counts.
    end_ = !faulty || !end_ ? endPlace : std::max(*end_, endPlace);
    int missing = 0;
    for (uint32_t p = 0; p <= *end_; ++p) {
      const auto found = places_.find(p);
      missing += found == places_.end() || found->second.taken < 0;
    }
    if (missing == 0) {
      FlightFromPlaces();
      return tvWHOLE;
    }
    missingFrames_ = missing;
    // Every frame verified, but a frame with a fix that jumps and returns waits for a reading.
    if (!faulty && suspect) again_ = taCHECK;
  } else {
    missingFrames_ = std::max(1, pass.damaged);
  }

  // Nothing told apart by its number: two passes that agree frame for frame. Under a
  // consecutive numbering only places tell frames apart: a frame lost whole shows in the
  // numbers alone. Every transfer begins with its start marker: a pass without it misses its
  // beginning.
  for (int earlier = passIndex - 1; !numbered && earlier >= 0; --earlier) {
    const TPass& other = passes_[static_cast<size_t>(earlier)];
    if (!other.ended || other.foreign || other.numbering == nbCONSECUTIVE ||
        other.numbering == nbOTHER)
      continue;
    const auto merged = Merge(other, pass);
    if (merged && !merged->empty() &&
        frames_[static_cast<size_t>(merged->front())].kind == fkSTART && HoldsEveryRead(*merged)) {
      flight_ = RecordsOf(*merged);
      missingFrames_ = 0;
      missingRecords_ = 0;
      return tvWHOLE;
    }
  }
  const bool begun = frames_[static_cast<size_t>(steps.front().frame)].kind == fkSTART;
  if (!numbered && !faulty && begun) {
    // Read whole once: to be confirmed by a second reading.
    again_ = taCONFIRM;
    missingFrames_ = 0;
  }
  if (Pass() < kMaxPasses) return tvAGAIN;
  bool anyTaken = false;
  for (const auto& [p, at] : places_) anyTaken = anyTaken || at.taken >= 0;
  if (anyTaken) {
    FlightFromPlaces();
  } else {
    BestUnplacedFlight();
  }
  return tvINCOMPLETE;
}

bool TTransferFrames::TakeVerified() {
  FlightFromPlaces();
  if (flight_.size() < shown_.size()) flight_ = shown_;
  return !flight_.empty();
}

bool TTransferFrames::HoldsEveryRead(const std::vector<int>& flight) const {
  // A frame of records another pass verified, missing from two passes that agree: they lost it.
  std::unordered_set<std::string_view> held;
  for (int frame : flight) held.insert(frames_[static_cast<size_t>(frame)].raw);
  for (size_t frame = 0; frame < frames_.size(); ++frame) {
    const TPass& in = passes_[static_cast<size_t>(passOf_[frame])];
    // A frame with a fix that jumps and returns, read so once only, is a damaged reading.
    const bool damagedReading = frames_[frame].suspect && !Confirmed(static_cast<int>(frame));
    if (frames_[frame].kind == fkRECORDS && in.ended && !in.foreign && !damagedReading &&
        held.count(frames_[frame].raw) == 0)
      return false;
  }
  return true;
}

int TTransferFrames::Settle(const TPlace& at) const {
  // The readings of one content, each pass once.
  int best = -1, bestPasses = 0, contents = 0;
  bool tie = false;
  for (size_t i = 0; i < at.readings.size(); ++i) {
    const int frame = at.readings[i].second;
    bool earlier = false;
    for (size_t j = 0; j < i && !earlier; ++j) earlier = Same(at.readings[j].second, frame);
    if (earlier) continue;
    ++contents;
    std::vector<int> passes;
    for (const auto& [readIn, other] : at.readings)
      if (Same(other, frame) && std::find(passes.begin(), passes.end(), readIn) == passes.end())
        passes.push_back(readIn);
    const int n = static_cast<int>(passes.size());
    if (n > bestPasses) {
      best = frame;
      bestPasses = n;
      tie = false;
    } else if (n == bestPasses) {
      tie = true;
    }
  }
  if (tie) return -1;
  // One reading alone: taken unless another content was read there, or it holds a fix that
  // jumps and returns. A marker holds nothing that could be read wrong.
  if (bestPasses == 1) {
    const TFrame& frame = frames_[static_cast<size_t>(best)];
    if (frame.kind == fkRECORDS && (contents > 1 || frame.suspect)) return -1;
  }
  return best;
}

std::vector<int> TTransferFrames::RecordsOf(const std::vector<int>& tokens) const {
  // A frame of records whose bytes came before is the same frame once more.
  std::unordered_set<std::string_view> seen;
  std::vector<int> records;
  for (int token : tokens) {
    if (token < 0) continue;
    const TFrame& frame = frames_[static_cast<size_t>(token)];
    if (frame.kind == fkRECORDS && seen.insert(frame.raw).second) records.push_back(token);
  }
  return records;
}

std::optional<std::vector<int>> TTransferFrames::Merge(const TPass& a, const TPass& b) const {
  const std::vector<int> x = Tokens(a);
  const std::vector<int> y = Tokens(b);
  std::vector<int> merged;
  size_t i = 0, j = 0;
  // The frames of `from` from `at` up to the frame `anchor` (or to its end), none damaged.
  // A frame read in one pass alone fills a gap once a third pass read it the same.
  auto fill = [&](const std::vector<int>& from, size_t& at, int anchor) {
    for (; at < from.size(); ++at) {
      if (from[at] < 0) return false;
      if (anchor >= 0 && Same(from[at], anchor)) return true;
      if (!Confirmed(from[at])) return false;
      merged.push_back(from[at]);
    }
    return anchor < 0;
  };
  while (i < x.size() || j < y.size()) {
    if (i < x.size() && j < y.size() && x[i] >= 0 && y[j] >= 0) {
      if (!Same(x[i], y[j])) return std::nullopt;
      merged.push_back(x[i]);
      ++i;
      ++j;
    } else if (i < x.size() && x[i] < 0) {
      if (j < y.size() && y[j] < 0) return std::nullopt;  // damaged in both
      ++i;
      if (!fill(y, j, i < x.size() ? x[i] : -1)) return std::nullopt;
    } else if (j < y.size() && y[j] < 0) {
      ++j;
      if (!fill(x, i, j < y.size() ? y[j] : -1)) return std::nullopt;
    } else {
      return std::nullopt;  // one has frames the other has not
    }
  }
  return merged;
}

void TTransferFrames::FlightFromPlaces() {
  flight_.clear();
  int missing = 0;
  for (uint32_t p = 0; end_ && p <= *end_; ++p) {
    const auto found = places_.find(p);
    if (found == places_.end() || found->second.taken < 0) {
      ++missing;
    } else if (frames_[static_cast<size_t>(found->second.taken)].kind == fkRECORDS) {
      flight_.push_back(found->second.taken);
    }
  }
  missingFrames_ = missing;
  missingRecords_ = PlacedMissingRecords();
}

bool TTransferFrames::Confirmed(int frame) const {
  for (size_t other = 0; other < frames_.size(); ++other)
    if (passOf_[other] != passOf_[static_cast<size_t>(frame)] &&
        !passes_[static_cast<size_t>(passOf_[other])].foreign &&
        Same(static_cast<int>(other), frame))
      return true;
  return false;
}

void TTransferFrames::BestUnplacedFlight() {
  // The pass with the fewest damaged frames, of its frames those another pass read the same.
  const TPass* best = &passes_.front();
  for (const TPass& pass : passes_)
    if (!pass.foreign && pass.damaged <= best->damaged) best = &pass;
  flight_.clear();
  int unconfirmed = 0;
  for (int frame : RecordsOf(Tokens(*best))) {
    if (Confirmed(frame)) {
      flight_.push_back(frame);
    } else {
      ++unconfirmed;
    }
  }
  missingFrames_ = std::max(1, best->damaged + unconfirmed);
  missingRecords_.reset();
}

std::optional<int64_t> TTransferFrames::PlacedMissingRecords() const {
  if (!end_) return std::nullopt;
  const uint32_t end = *end_;
  // Frames of records hold the same number but for the last one, just before the end marker.
  std::optional<int> full;
  for (const auto& [p, at] : places_) {
    if (at.taken < 0 || p == 0 || p + 1 >= end) continue;
    const int records = frames_[static_cast<size_t>(at.taken)].Records();
    if (full && *full != records) return std::nullopt;
    full = records;
  }
  int64_t missing = 0;
  for (uint32_t p = 0; p <= end; ++p) {
    const auto found = places_.find(p);
    if (found != places_.end() && found->second.taken >= 0) continue;
    if (p == 0) continue;  // the start marker: no records
    if (p + 1 == end || p == end || !full) return std::nullopt;
    missing += *full;
  }
  return missing;
}

std::vector<const TTransferFrames::TFrame*> TTransferFrames::Flight() const {
  std::vector<const TFrame*> flight;
  for (int index : flight_) flight.push_back(&frames_[static_cast<size_t>(index)]);
  return flight;
}

size_t TTransferFrames::FlightStartAsShown() const {
  size_t n = 0;
  while (n < flight_.size() && n < shown_.size() && Same(flight_[n], shown_[n])) ++n;
  return n;
}

bool TTransferFrames::FlightAsShown() const {
  if (flight_.size() != shown_.size()) return false;
  for (size_t i = 0; i < flight_.size(); ++i)
    if (!Same(flight_[i], shown_[i])) return false;
  return true;
}
