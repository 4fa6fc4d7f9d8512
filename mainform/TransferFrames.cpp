#include "mainform/TransferFrames.h"

void TTransferFrames::Reset() {
  *this = TTransferFrames();
}

void TTransferFrames::BeginPass() {
  ++pass_;
  last_ = -1;
}

uint32_t TTransferFrames::Place(uint8_t sequence) {
  const int64_t next = last_ + 1;
  const int64_t place = next + ((static_cast<int64_t>(sequence) - next) & 0xFF);
  last_ = place;
  return static_cast<uint32_t>(place);
}

void TTransferFrames::MarkVerified(uint32_t place, int records, bool startMarker) {
  frames_[place] = startMarker;
  if (records > 0) records_[place] = records;
}

void TTransferFrames::MarkEnd(uint32_t place) {
  // A later pass may see a longer transfer; the longest counts.
  if (!end_ || place > *end_) end_ = place;
  frames_.emplace(place, false);
}

int TTransferFrames::MissingFrames() const {
  if (!end_) return 0;
  int verified = 0;
  for (const auto& [place, start] : frames_)
    if (place <= *end_) ++verified;
  return static_cast<int>(*end_ + 1) - verified;
}

std::optional<int64_t> TTransferFrames::MissingRecords() const {
  if (!end_) return std::nullopt;
  const uint32_t end = *end_;
  // Frames of records hold the same number but for the last one, just before the end marker.
  std::optional<int> full;
  for (const auto& [place, records] : records_) {
    if (place + 1 >= end) continue;
    if (full && *full != records) return std::nullopt;
    full = records;
  }
  // The missing places are the gaps between the verified ones, from 0 to the end marker.
  int64_t missing = 0;
  int64_t next = 0;               // first place not yet looked at
  auto gap = [&](int64_t upTo) {  // the places next .. upTo - 1 are missing
    for (int64_t place = next; place < upTo; ++place) {
      if (place == 0) continue;  // the start marker: no records
      if (place + 1 == static_cast<int64_t>(end) || !full) return false;
      missing += *full;
    }
    return true;
  };
  for (const auto& [place, start] : frames_) {
    if (place > end) break;
    if (!gap(place)) return std::nullopt;
    next = static_cast<int64_t>(place) + 1;
  }
  if (!gap(static_cast<int64_t>(end) + 1)) return std::nullopt;
  return missing;
}
