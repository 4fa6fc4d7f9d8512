// Plain value records of the flight log: one fix, one track point, one pilot event, one
// segment. Filled by the frame decoders, copied into the flight log.
#pragma once

#include <cstdint>
#include <string>

struct MlrPoint {
  int32_t time = 0;        // seconds since 1970, UTC
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive, in (-180, 180]
  double altitude = 0.0;   // metres, in steps of 0.1
};

struct MlrWayPoint : MlrPoint {
  std::string name;  // at most 6 characters, as received
};

struct MlrTrackPoint : MlrPoint {
  int32_t recordWord = 0;  // the record's first two bytes, unsigned
  uint8_t startFlag = 0;   // 1: first point of a new recording
};

// One stretch of track recorded without a break; one row of the segments table.
struct TLogSegment {
  int32_t start = 0;
  int32_t finish = 0;
  int32_t blind = 0;     // seconds since the previous segment's last point; 0 for the first
  int32_t recorded = 0;  // finish - start
  int32_t points = 0;
  int32_t events = 0;
};
