// The one flight log held in memory, its segments, and the IGC writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logdata/LogTypes.h"

// Segments that a time window touches.
struct TWindowSegments {
  int32_t first = 0;
  int32_t last = 0;
  int32_t points = 0;
  int32_t events = 0;
};

class TMlrLogData {
 public:
  std::vector<MlrWayPoint> wayPoints;
  std::vector<MlrTrackPoint> track;
  std::vector<TLogSegment> segments;  // closed segments, in time order
  TLogSegment current;                // the segment being built
  uint32_t nextWayPoint = 0;

  int32_t transferTime = 0;
  bool writeOk = false;
  std::string fileName;
  std::string serialNumber;
  std::string loggerType;
  std::string firmwareVersion;
  std::string pilotNames;
  std::string competitorId;
  std::string taskNumber;

  void AddWayPoint(const MlrWayPoint& point);
  const TLogSegment& AddTrackPoint(const MlrTrackPoint& point);
  void FinishTrack();
  void Clear();
  TWindowSegments FindWindowSegments(int32_t from, int32_t to) const;

  // The automatic file of the whole flight; false when nothing could be written.
  bool WriteDownloadIgc();
  // A chosen range under the competitor's name with the next free version; `fileName` names
  // the file tried.
  bool SaveIgc(int32_t from, int32_t to);
};
