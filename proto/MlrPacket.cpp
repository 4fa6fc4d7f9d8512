/*
 * Takes the logger's frames apart one byte at a time and turns their records into track points and
 * waypoints. ParseChar is a state machine: it keeps a running sum of the frame, gathers a marker
 * or one record in `data`, and returns true when `kind` says what lies there. That happens before
 * the checksum has been read, so a caller must hold records back until `lastByte` is mbVERIFIED.
 * The Decode methods read `data` as it stands, so they must run before the next byte is parsed.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "proto/Mlr.h"
#include "types/Gpstime.h"

using namespace MlrFrame;

namespace {

// Texts of the error packets, copied into `data` with their zero byte.
constexpr char kErrUnknownProtocol[] = "Error: Unknown protocol type";
constexpr char kErrInvalidMode[] = "Error: Invalid mode for protocol";
constexpr char kErrInvalidContent[] = "Error: Invalid content";
constexpr char kErrInvalidChecksum[] = "Error: Invalid checksum";
constexpr char kErrExpectedCR[] = "Error: Unexpected character (expected CR)";
constexpr char kErrExpectedLF[] = "Error: Unexpected character (expected LF)";

// Error copies these texts without a bounds check, so their fit is proved here at compile time.
static_assert(sizeof kErrUnknownProtocol <= kPacketBufferSize &&
              sizeof kErrInvalidMode <= kPacketBufferSize &&
              sizeof kErrInvalidContent <= kPacketBufferSize &&
              sizeof kErrInvalidChecksum <= kPacketBufferSize &&
              sizeof kErrExpectedCR <= kPacketBufferSize &&
              sizeof kErrExpectedLF <= kPacketBufferSize);
// A marker packet is its content byte followed by its body.
static_assert(1 + kStartBodySize <= kPacketBufferSize && 1 + kEndBodySize <= kPacketBufferSize);

// Indexed by state value, so the names must stay in the enumerators' order.
constexpr std::array<const char*, msLF + 1> kStateNames = {
    "msSTART", "msSEQ",    "msPROTO", "msMODE",  "msCONTENT", "msMARK",
    "msCOUNT", "msRECORD", "msSUMHI", "msSUMLO", "msCR",      "msLF",
};
static_assert(msSTART == 0 && msLF == 11);

// Most significant byte first: 0x01 0x02 gives 258. With more than 4 bytes the first ones would be
// shifted out.
uint32_t Be(const uint8_t* p, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
  return value;
}

// Half a turn is 2^31 units; the field is read unsigned and folded into (-180, 180], so that
// 0x80000000 gives +180 rather than -180.
double Degrees(const uint8_t* p) {
  double degrees = static_cast<double>(Be(p, 4)) * kDegreesPerUnit;
  // 0xC0000000 reads as 270 degrees and becomes -90.
  if (degrees > 180.0) degrees -= 360.0;
  return degrees;
}

// Unsigned tenths in three bytes: 0x00 0x30 0x39 is 12345, giving 1234.5. A negative altitude
// cannot be expressed.
double Altitude(const uint8_t* p) {
  return static_cast<double>(Be(p, 3)) * 0.1;
}

// GPS seconds onto the program's time scale, wrapping in 32 bits as the logger's counter does.
int32_t Time(const uint8_t* p) {
  // Added as unsigned because signed overflow would be undefined behaviour.
  return static_cast<int32_t>(Be(p, 4) + static_cast<uint32_t>(GpsEpoch));
}

}  // namespace

const char* MlrStateName(int32_t state) {
  // The sign is tested first; a negative state cast to size_t would become a huge index.
  if (state < 0 || state >= static_cast<int32_t>(kStateNames.size())) return "ms?";
  return kStateNames[static_cast<size_t>(state)];
}

const char* MlrKindName(uint8_t kind) {
  switch (kind) {
    case pkTRKSTART:
      return "pkTRKSTART";
    case pkTRKPOINT:
      return "pkTRKPOINT";
    case pkTRKEND:
      return "pkTRKEND";
    case pkWPTSTART:
      return "pkWPTSTART";
    case pkWPT:
      return "pkWPT";
    case pkWPTEND:
      return "pkWPTEND";
    case pkERROR:
      return "pkERROR";
    default:
      return "pk?";
  }
}

// Puts the text in `data` in place of any partial record and returns true, so that an error
// reaches the caller as a packet like any other. `size` includes the zero byte, by which the
// reader finds the end of the text.
bool TMlrPacket::Error(const char* text, size_t size) {
  // Must be worked out before `state` is reset below. A refusal in the header gets its own role,
  // on which the session feeds the header bytes after the start byte through the parser again.
  lastByte = state >= msPROTO && state <= msCONTENT ? mbHEADER_REFUSED : mbREFUSED;
  std::memcpy(data, text, size);
  kind = pkERROR;
  ++errorCount;
  state = msSTART;
  return true;
}

bool TMlrPacket::ParseChar(uint8_t b) {
  // Until msPROTO has stored this frame's letter, `protocol` is still the previous frame's; the
  // value is used only from msMODE on.
  const bool wayPoints = protocol == static_cast<char>(kProtoWayPoint);
  const int32_t recordSize =
      static_cast<int32_t>(wayPoints ? kWayPointRecordSize : kTrackRecordSize);
  switch (state) {
    case msSTART:
      lastByte = b == kStartByte ? mbBEGIN : mbOUTSIDE;
      if (b == kStartByte) {
        // The start byte counts in the sum, and assigning it drops whatever an abandoned frame
        // left.
        checksum = kStartByte;
        state = msSEQ;
      }
      return false;

    case msSEQ:
      lastByte = mbHEADER;
      // Stored, not compared here: the parser checks one frame. Across frames the download
      // compares the numbers (session/TransferFrames), which tells a frame sent twice or
      // lost whole and asks for the track again.
      sequence = b;
      checksum = static_cast<uint16_t>(checksum + b);
      state = msPROTO;
      return false;

    case msPROTO:
      lastByte = mbHEADER;
      if (b != kProtoTrack && b != kProtoWayPoint) {
        return Error(kErrUnknownProtocol, sizeof kErrUnknownProtocol);
      }
      protocol = static_cast<char>(b);
      checksum = static_cast<uint16_t>(checksum + b);
      state = msMODE;
      return false;

    case msMODE:
      lastByte = mbHEADER;
      if (wayPoints ? (b != kModeWayPoint1 && b != kModeWayPoint2) : b != kModeTrack) {
        return Error(kErrInvalidMode, sizeof kErrInvalidMode);
      }
      mode = b;
      checksum = static_cast<uint16_t>(checksum + b);
      state = msCONTENT;
      return false;

    case msCONTENT:
      lastByte = mbHEADER;
      checksum = static_cast<uint16_t>(checksum + b);
      if (b == kContentRecords) {
        state = msCOUNT;
      } else if (b == kContentStart || b == kContentEnd) {
        const bool start = b == kContentStart;
        // The content byte takes data[0], so the body starts at index 1 while `remaining` counts
        // the body alone.
        data[0] = b;
        index = 1;
        remaining = static_cast<int32_t>(start ? kStartBodySize : kEndBodySize);
        kind = start ? (wayPoints ? pkWPTSTART : pkTRKSTART) : (wayPoints ? pkWPTEND : pkTRKEND);
        state = msMARK;
      } else {
        return Error(kErrInvalidContent, sizeof kErrInvalidContent);
      }
      return false;

    case msMARK:
      lastByte = mbBODY;
      checksum = static_cast<uint16_t>(checksum + b);
      data[index++] = b;
      if (--remaining > 0) return false;
      state = msSUMHI;
      return true;

    case msCOUNT:
      lastByte = mbBODY;
      checksum = static_cast<uint16_t>(checksum + b);
      recordCount = b;  // 0 stands for 256: the 8-bit countdown below wraps through 255
      remaining = recordSize;
      index = 0;
      state = msRECORD;
      return false;

    case msRECORD:
      lastByte = mbBODY;
      checksum = static_cast<uint16_t>(checksum + b);
      data[index++] = b;
      if (--remaining > 0) return false;
      kind = wayPoints ? pkWPT : pkTRKPOINT;
      --recordCount;
      // With a count of 2, the first record leaves 1 and the buffer is refilled from index 0,
      // overwriting that record; the second leaves 0 and the checksum follows.
      if (recordCount == 0) {
        state = msSUMHI;
      } else {
        remaining = recordSize;
        index = 0;
      }
      return true;

    case msSUMHI:
      lastByte = mbBODY;
      // The received sum is subtracted in two halves and must leave zero: for 0x1234, taking off
      // 0x12 * 256 leaves 0x34, and the low byte takes off the rest. The cast keeps the arithmetic
      // modulo 2^16.
      checksum = static_cast<uint16_t>(checksum - b * 256);
      state = msSUMLO;
      return false;

    case msSUMLO:
      lastByte = mbVERIFIED;  // unless the checksum fails: Error says mbREFUSED
      checksum = static_cast<uint16_t>(checksum - b);
      if (checksum != 0) return Error(kErrInvalidChecksum, sizeof kErrInvalidChecksum);
      state = msCR;
      return false;

    case msCR:
      lastByte = mbTRAILER;
      // The frame is already verified here, so an error in the trailer does not take its records
      // back. The unexpected byte is consumed, even if it is a start byte.
      if (b != kCR) return Error(kErrExpectedCR, sizeof kErrExpectedCR);
      state = msLF;
      return false;

    case msLF:
      lastByte = mbTRAILER;
      if (b != kLF) return Error(kErrExpectedLF, sizeof kErrExpectedLF);
      state = msSTART;
      return false;

    default:
      lastByte = mbBODY;
      // Only reachable if a caller wrote `state`: hunt for the next frame.
      state = msSTART;
      return false;
  }
}

// Neither `kind` nor the checksum is looked at, so a caller may also fill `data` itself, as the
// session does with stored frames. The returned reference is to a member that the next call
// overwrites.
const MlrTrackPoint& TMlrPacket::DecodeTrackPoint() {
  trackPoint.recordWord = static_cast<int32_t>(Be(data + kTrkOffRecordWord, 2));
  trackPoint.time = Time(data + kTrkOffTime);
  trackPoint.latitude = Degrees(data + kTrkOffLatitude);
  trackPoint.longitude = Degrees(data + kTrkOffLongitude);
  trackPoint.altitude = Altitude(data + kTrkOffAltitude);
  trackPoint.startFlag = data[kTrkOffStartFlag] == kStartFlag ? 1 : 0;
  return trackPoint;
}

const MlrWayPoint& TMlrPacket::DecodeWayPoint() {
  const uint8_t* name = data + kWptOffName;
  // A name that fills its field has no zero byte; find then returns the field's end and the length
  // is the whole field.
  const size_t length = static_cast<size_t>(std::find(name, name + kWptNameSize, 0) - name);
  // At most 6 characters: kept in the string's own small buffer, no allocation.
  wayPoint.name.assign(reinterpret_cast<const char*>(name), length);
  wayPoint.time = Time(data + kWptOffTime);
  wayPoint.latitude = Degrees(data + kWptOffLatitude);
  wayPoint.longitude = Degrees(data + kWptOffLongitude);
  wayPoint.altitude = Altitude(data + kWptOffAltitude);
  return wayPoint;
}
