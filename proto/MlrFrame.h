// Wire layout of the logger's binary frames, in one place for the parser, the encoder and the
// logger simulator. Multi-byte numbers are big-endian.
//
//   0      start byte 0x8B
//   1      sequence number
//   2      protocol: 'T' track, 'W' pilot events
//   3      mode: 0x01 for 'T'; 0x01 or 0x02 for 'W'
//   4      content: 0x00 records, 'D' start marker, 'F' end marker
//   5..    body: records (count byte, then count records; 0 stands for 256), or marker bytes
//   +0, +1 checksum: sum mod 65536 of every byte from the start byte through the body
//   +2, +3 CR LF
#pragma once

#include <cstddef>
#include <cstdint>

namespace MlrFrame {

inline constexpr uint8_t kStartByte = 0x8B;
inline constexpr uint8_t kProtoTrack = 'T';
inline constexpr uint8_t kProtoWayPoint = 'W';
inline constexpr uint8_t kModeTrack = 0x01;
inline constexpr uint8_t kModeWayPoint1 = 0x01;
inline constexpr uint8_t kModeWayPoint2 = 0x02;
inline constexpr uint8_t kContentRecords = 0x00;
inline constexpr uint8_t kContentStart = 'D';
inline constexpr uint8_t kContentEnd = 'F';
inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kLF = 0x0A;

inline constexpr size_t kOffStart = 0;
inline constexpr size_t kOffSequence = 1;
inline constexpr size_t kOffProtocol = 2;
inline constexpr size_t kOffMode = 3;
inline constexpr size_t kOffContent = 4;
inline constexpr size_t kHeaderSize = 5;
inline constexpr size_t kChecksumSize = 2;
inline constexpr size_t kTrailerSize = kChecksumSize + 2;  // checksum, CR, LF

inline constexpr size_t kStartBodySize = 4;
inline constexpr size_t kEndBodySize = 2;
inline constexpr size_t kMaxRecordsPerFrame = 256;  // a count byte of 0

// Track record, 18 bytes.
inline constexpr size_t kTrkOffRecordWord = 0;  // 2, unsigned
inline constexpr size_t kTrkOffTime = 2;        // 4, seconds since the GPS epoch, unsigned
inline constexpr size_t kTrkOffLatitude = 6;    // 4, units of 180/2^31 degree
inline constexpr size_t kTrkOffLongitude = 10;  // 4
inline constexpr size_t kTrkOffAltitude = 14;   // 3, tenths of a metre, unsigned
inline constexpr size_t kTrkOffStartFlag = 17;  // 1, 0x01 marks the first point of a recording
inline constexpr size_t kTrackRecordSize = 18;
inline constexpr uint8_t kStartFlag = 0x01;

// Pilot-event record, 22 bytes.
inline constexpr size_t kWptOffName = 0;  // 6, ended early by a zero byte
inline constexpr size_t kWptNameSize = 6;
inline constexpr size_t kWptOffTime = 6;
inline constexpr size_t kWptOffLatitude = 10;
inline constexpr size_t kWptOffLongitude = 14;
inline constexpr size_t kWptOffAltitude = 18;
inline constexpr size_t kWptOffSpare = 21;
inline constexpr size_t kWayPointRecordSize = 22;

// Degrees per unit of a latitude or longitude field: 180 / 2^31.
inline constexpr double kDegreesPerUnit = 180.0 / 2147483648.0;

static_assert(kTrkOffStartFlag + 1 == kTrackRecordSize);
static_assert(kTrkOffAltitude + 3 == kTrkOffStartFlag);
static_assert(kWptOffSpare + 1 == kWayPointRecordSize);
static_assert(kWptOffAltitude + 3 == kWptOffSpare);
static_assert(kWptOffName + kWptNameSize == kWptOffTime);
static_assert(kDegreesPerUnit == 8.381903171539307e-08);

// Largest packet the parser keeps: a record, or a marker byte and its body, or an error text.
inline constexpr size_t kPacketBufferSize = 100;
static_assert(kWayPointRecordSize <= kPacketBufferSize && kTrackRecordSize <= kPacketBufferSize);

}  // namespace MlrFrame
