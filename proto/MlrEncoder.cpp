/*
 * Turns track points, pilot events and marker bodies into the byte strings the logger's parser
 * reads. The record appenders convert time, position and altitude to integer fields and lay them
 * big-endian at the offsets of the frame layout; the frame functions then put a header before the
 * records or marker body. The trailer has to come last, because its checksum covers whatever the
 * frame string holds at that moment.
 */
#include "proto/MlrEncoder.h"

#include <algorithm>
#include <cmath>

#include "types/Gpstime.h"

using namespace MlrFrame;

namespace {

// 2^31 units make half a turn, 2^32 the whole circle.
constexpr double kUnitsPerDegree = 2147483648.0 / 180.0;
// Stops the build if this scale and the one the decoder multiplies by are no longer exact
// reciprocals.
static_assert(kUnitsPerDegree * kDegreesPerUnit == 1.0);

// The largest value three bytes hold, 16777215 tenths or 1677721.5 m.
constexpr uint32_t kAltitudeMax = 0xFFFFFF;

// Field widths as written below; the offsets come from the frame layout.
static_assert(kTrkOffTime - kTrkOffRecordWord == 2 && kTrkOffLatitude - kTrkOffTime == 4 &&
              kTrkOffLongitude - kTrkOffLatitude == 4 && kTrkOffAltitude - kTrkOffLongitude == 4);
static_assert(kWptOffLatitude - kWptOffTime == 4 && kWptOffLongitude - kWptOffLatitude == 4 &&
              kWptOffAltitude - kWptOffLongitude == 4);
static_assert(kChecksumSize == 2 && kTrailerSize == kChecksumSize + 2);

// Appends the low `bytes` bytes of the value, highest first: 0x0346 in two bytes gives 03 46.
// Higher bits are dropped.
void PutBe(std::string& out, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// Fills the field from its last byte backwards while the value shifts down, which leaves the
// highest byte first. The caller's record must reach to offset + bytes.
void PutBeAt(uint8_t* record, size_t offset, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) {
    record[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xFF);
  }
}

void PutByte(std::string& out, uint8_t b) {
  out.push_back(static_cast<char>(b));
}

void PutTrailer(std::string& frame) {
  // The sum is worked out before PutBe appends anything, so it covers header and body but not its
  // own two bytes.
  PutBe(frame, MlrFrameChecksum(frame), static_cast<int>(kChecksumSize));
  PutByte(frame, kCR);
  PutByte(frame, kLF);
}

std::string MarkerFrame(uint8_t seq, uint8_t proto, uint8_t mode, uint8_t content,
                        std::string_view body, size_t size) {
  std::string padded(body.substr(0, size));
  padded.resize(size, '\0');
  return EncodeFrame(seq, proto, mode, content, padded);
}

}  // namespace

uint16_t MlrFrameChecksum(std::string_view bytes) {
  uint16_t sum = 0;
  // Read as unsigned, the start byte 0x8B adds 139; a signed char would add -117 and spoil the
  // sum.
  for (unsigned char b : bytes) sum = static_cast<uint16_t>(sum + b);
  return sum;
}

uint32_t MlrDegreesToUnits(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // Reduce first so the rounding below stays well inside 64 bits for any finite input.
  const int64_t units = std::llround(std::fmod(degrees, 360.0) * kUnitsPerDegree);
  // Keeping the low 32 bits folds negative angles onto the circle: -90 degrees is -2^30 units and
  // becomes 0xC0000000, which the decoder reads as 270 and turns back into -90.
  return static_cast<uint32_t>(static_cast<uint64_t>(units) & 0xFFFFFFFFu);
}

uint32_t MlrAltitudeToTenths(double metres) {
  if (!(metres > 0.0)) return 0;  // also NaN
  // Catches infinity and large values before llround. Anything below the limit rounds to at most
  // 0xFFFFFF, so the result fits the three bytes.
  if (metres >= kAltitudeMax / 10.0) return kAltitudeMax;
  return static_cast<uint32_t>(std::llround(metres * 10.0));
}

// The inverse of Time in the decoder. Unsigned subtraction wraps where a signed one could
// overflow.
uint32_t MlrTimeToGps(int32_t time) {
  return static_cast<uint32_t>(time) - static_cast<uint32_t>(GpsEpoch);
}

std::string EncodeFrame(uint8_t seq, uint8_t proto, uint8_t mode, uint8_t content,
                        std::string_view body) {
  std::string frame;
  frame.reserve(kHeaderSize + body.size() + kTrailerSize);
  PutByte(frame, kStartByte);
  PutByte(frame, seq);
  PutByte(frame, proto);
  PutByte(frame, mode);
  PutByte(frame, content);
  frame.append(body);
  PutTrailer(frame);
  return frame;
}

std::string EncodeStartFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view body) {
  return MarkerFrame(seq, proto, mode, kContentStart, body, kStartBodySize);
}

std::string EncodeEndFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view body) {
  return MarkerFrame(seq, proto, mode, kContentEnd, body, kEndBodySize);
}

std::string EncodeRecordsFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view records,
                               int count) {
  std::string frame;
  frame.reserve(kHeaderSize + 1 + records.size() + kTrailerSize);
  PutByte(frame, kStartByte);
  PutByte(frame, seq);
  PutByte(frame, proto);
  PutByte(frame, mode);
  PutByte(frame, kContentRecords);
  PutByte(frame, static_cast<uint8_t>(count & 0xFF));
  // The records go in unchecked against the count; the parser goes by the count byte alone.
  frame.append(records);
  PutTrailer(frame);
  return frame;
}

std::string EncodeRecordsFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view records) {
  const size_t size = proto == kProtoWayPoint ? kWayPointRecordSize : kTrackRecordSize;
  // The division drops a partial record from the count, though its bytes are still appended: 40
  // bytes of 'W' count as 1. For 256 records the count byte becomes 0, which the parser takes as
  // 256.
  return EncodeRecordsFrame(seq, proto, mode, records, static_cast<int>(records.size() / size));
}

void AppendTrackRecord(std::string& out, const MlrTrackPoint& point) {
  uint8_t r[kTrackRecordSize] = {};
  // Only the low 16 bits of the record word are sent.
  PutBeAt(r, kTrkOffRecordWord, static_cast<uint32_t>(point.recordWord) & 0xFFFF, 2);
  PutBeAt(r, kTrkOffTime, MlrTimeToGps(point.time), 4);
  PutBeAt(r, kTrkOffLatitude, MlrDegreesToUnits(point.latitude), 4);
  PutBeAt(r, kTrkOffLongitude, MlrDegreesToUnits(point.longitude), 4);
  PutBeAt(r, kTrkOffAltitude, MlrAltitudeToTenths(point.altitude), 3);
  r[kTrkOffStartFlag] = point.startFlag;
  // The length is given because a record may hold zero bytes anywhere.
  out.append(reinterpret_cast<const char*>(r), sizeof r);
}

void AppendWayRecord(std::string& out, const MlrWayPoint& point) {
  uint8_t r[kWayPointRecordSize] = {};
  // The zeroed buffer supplies the padding of a short name and the spare last byte. A name of six
  // or more characters fills the field and leaves no zero byte after it.
  std::copy_n(point.name.begin(), std::min(point.name.size(), kWptNameSize), r + kWptOffName);
  PutBeAt(r, kWptOffTime, MlrTimeToGps(point.time), 4);
  PutBeAt(r, kWptOffLatitude, MlrDegreesToUnits(point.latitude), 4);
  PutBeAt(r, kWptOffLongitude, MlrDegreesToUnits(point.longitude), 4);
  PutBeAt(r, kWptOffAltitude, MlrAltitudeToTenths(point.altitude), 3);
  out.append(reinterpret_cast<const char*>(r), sizeof r);
}

std::string EncodeTrackRecord(const MlrTrackPoint& point) {
  std::string record;
  record.reserve(kTrackRecordSize);
  AppendTrackRecord(record, point);
  return record;
}

std::string EncodeWayRecord(const MlrWayPoint& point) {
  std::string record;
  record.reserve(kWayPointRecordSize);
  AppendWayRecord(record, point);
  return record;
}
