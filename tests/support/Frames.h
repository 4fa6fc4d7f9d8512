// Builders of what the logger sends, for tests and benchmarks: an NMEA sentence from its body,
// the records of a list of points, and a whole transfer as the logger frames it (start marker,
// records frames of at most 256 records, end marker), protocol "T" or "W" in mode 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "proto/MlrEncoder.h"
#include "proto/MlrFrame.h"

// "$", body, "*", the XOR of the body as two upper-case hex digits, CR LF.
inline std::string Sentence(std::string_view body) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  char sum[3];
  std::snprintf(sum, sizeof sum, "%02X", x);
  return "$" + std::string(body) + "*" + sum + "\r\n";
}

inline std::string TrackRecords(const std::vector<MlrTrackPoint>& points) {
  std::string records;
  for (const MlrTrackPoint& p : points) AppendTrackRecord(records, p);
  return records;
}

inline std::string WayRecords(const std::vector<MlrWayPoint>& events) {
  std::string records;
  for (const MlrWayPoint& e : events) AppendWayRecord(records, e);
  return records;
}

// Start frame (sequence 0), records frames, end frame; an empty list gives the two markers.
template <typename TPoint>
std::string Transfer(const std::vector<TPoint>& points) {
  using namespace MlrFrame;
  constexpr bool track = std::is_same_v<TPoint, MlrTrackPoint>;
  constexpr uint8_t proto = track ? kProtoTrack : kProtoWayPoint;
  constexpr uint8_t mode = track ? kModeTrack : kModeWayPoint1;
  std::string bytes = EncodeStartFrame(0, proto, mode);
  uint8_t seq = 1;
  std::string records;
  for (size_t at = 0; at < points.size(); at += kMaxRecordsPerFrame) {
    records.clear();
    const size_t end = std::min(points.size(), at + kMaxRecordsPerFrame);
    for (size_t i = at; i < end; ++i) {
      if constexpr (track)
        AppendTrackRecord(records, points[i]);
      else
        AppendWayRecord(records, points[i]);
    }
    bytes += EncodeRecordsFrame(seq++, proto, mode, records);
  }
  return bytes + EncodeEndFrame(seq, proto, mode);
}

inline std::string TrackTransfer(const std::vector<MlrTrackPoint>& points) {
  return Transfer(points);
}
inline std::string WayTransfer(const std::vector<MlrWayPoint>& events) {
  return Transfer(events);
}

// A track transfer frame by frame, `perFrame` points a frame: the start marker (sequence 0), the
// records frames, the end marker.
inline std::vector<std::string> TrackFrames(const std::vector<MlrTrackPoint>& points,
                                            size_t perFrame) {
  std::vector<std::string> frames = {
      EncodeStartFrame(0, MlrFrame::kProtoTrack, MlrFrame::kModeTrack)};
  for (size_t at = 0; at < points.size(); at += perFrame) {
    const std::vector<MlrTrackPoint> part(
        points.begin() + static_cast<std::ptrdiff_t>(at),
        points.begin() + static_cast<std::ptrdiff_t>(std::min(at + perFrame, points.size())));
    frames.push_back(EncodeRecordsFrame(static_cast<uint8_t>(frames.size()), MlrFrame::kProtoTrack,
                                        MlrFrame::kModeTrack, TrackRecords(part)));
  }
  frames.push_back(EncodeEndFrame(static_cast<uint8_t>(frames.size()), MlrFrame::kProtoTrack,
                                  MlrFrame::kModeTrack));
  return frames;
}

// The frame with one bit of its first record flipped: its checksum no longer holds.
inline std::string Damaged(std::string frame) {
  frame[7] = static_cast<char>(frame[7] ^ 0x04);
  return frame;
}

// The frame with another sequence number, its checksum made to hold again.
inline std::string Renumbered(std::string frame, uint8_t sequence) {
  frame[MlrFrame::kOffSequence] = static_cast<char>(sequence);
  const size_t sumAt = frame.size() - MlrFrame::kTrailerSize;
  uint16_t sum = 0;
  for (size_t i = 0; i < sumAt; ++i)
    sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(frame[i]));
  frame[sumAt] = static_cast<char>(sum >> 8);
  frame[sumAt + 1] = static_cast<char>(sum & 0xFF);
  return frame;
}

// How a logger may number the frames of its transfers: the first frame (the start marker) of
// each transfer gets `first`, each next one `step` more, one byte wrapping after 255 (a step of
// 0: one number for all). `onwards` numbers each transfer on from the one before.
struct TNumbering {
  const char* name;
  int first;
  int step;
  bool onwards = false;
  int next = -1;  // the number of the next transfer's start marker, once one is numbered

  std::vector<std::string> Apply(std::vector<std::string> frames) {
    int number = onwards && next >= 0 ? next : first;
    for (std::string& frame : frames) {
      frame = Renumbered(std::move(frame), static_cast<uint8_t>(number));
      number += step;
    }
    next = number;
    return frames;
  }
  std::string Transfer(const std::vector<std::string>& frames) {
    std::string bytes;
    for (const std::string& frame : Apply(frames)) bytes += frame;
    return bytes;
  }
};

// One logger of each numbering the logic is built for.
inline std::vector<TNumbering> Numberings() {
  return {{"from 0 in each transfer", 0, 1},
          {"on across transfers", 0x37, 1, true},
          {"from 0xFE, wrapping", 0xFE, 1},
          {"one fixed number", 0x37, 0},
          {"0 for all", 0, 0}};
}

// A pilot-event transfer frame by frame: the start marker, one frame of records, the end marker.
inline std::vector<std::string> WayFrames(const std::vector<MlrWayPoint>& events) {
  using namespace MlrFrame;
  return {EncodeStartFrame(0, kProtoWayPoint, kModeWayPoint1),
          EncodeRecordsFrame(1, kProtoWayPoint, kModeWayPoint1, WayRecords(events)),
          EncodeEndFrame(2, kProtoWayPoint, kModeWayPoint1)};
}
