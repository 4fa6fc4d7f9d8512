// Builders of the flight log's records for tests and benchmarks: a track point or a pilot
// event from a fix ({time, latitude, longitude, altitude}, as much of it as matters; the rest
// stays at its default).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "types/LogTypes.h"

inline MlrTrackPoint TrackPoint(const MlrPoint& at, uint8_t startFlag = 0, int32_t recordWord = 0) {
  MlrTrackPoint p;
  static_cast<MlrPoint&>(p) = at;
  p.startFlag = startFlag;
  p.recordWord = recordWord;
  return p;
}

inline MlrWayPoint PilotEvent(const MlrPoint& at, std::string name = "PEV") {
  MlrWayPoint p;
  static_cast<MlrPoint&>(p) = at;
  p.name = std::move(name);
  return p;
}
