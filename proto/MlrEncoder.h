// Builds the logger's binary frames and records: the inverse of TMlrPacket and its decoders.
// Used by the tests, the benchmarks and the logger simulator, never by the download itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "proto/MlrFrame.h"
#include "types/LogTypes.h"

// Sum modulo 65536 of the bytes, as the frame trailer carries it.
uint16_t MlrFrameChecksum(std::string_view bytes);

// Latitude or longitude in degrees to its 32-bit field, rounded to the nearest unit and
// wrapped to the circle: +180 and -180 both give 0x80000000 (which decodes as +180).
uint32_t MlrDegreesToUnits(double degrees);

// Altitude in metres to its 24-bit field of tenths, rounded, clamped to 0..0xFFFFFF.
uint32_t MlrAltitudeToTenths(double metres);

// A time on the program's time scale to the logger's seconds since the GPS epoch, wrapping
// in 32 bits like the decoder.
uint32_t MlrTimeToGps(int32_t time);

// Any frame: header, body as given, checksum over both, CR LF. For frames no logger would
// send (bad content, unknown protocol) as well as for the usual ones.
std::string EncodeFrame(uint8_t seq, uint8_t proto, uint8_t mode, uint8_t content,
                        std::string_view body);

// "D" and "F" marker frames. The body bytes carry no meaning; zeros unless given (a body of
// another length than the marker's is cut or zero-padded to it).
std::string EncodeStartFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view body = {});
std::string EncodeEndFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view body = {});

// A records frame: the count byte (256 is written as 0, any count is taken modulo 256), then
// `records` as given, so a test can also build a frame whose count disagrees with its records.
std::string EncodeRecordsFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view records,
                               int count);
// The same with the count worked out from the records' length and the protocol's record size.
std::string EncodeRecordsFrame(uint8_t seq, uint8_t proto, uint8_t mode, std::string_view records);

// One 18-byte track record. The start flag byte is written as it stands (0 or 1 normally).
std::string EncodeTrackRecord(const MlrTrackPoint& point);
// One 22-byte pilot-event record: the name's first 6 bytes, zero-padded; last byte 0.
std::string EncodeWayRecord(const MlrWayPoint& point);

// Appending forms, so a simulator or benchmark can build long transfers without a temporary
// string per record.
void AppendTrackRecord(std::string& out, const MlrTrackPoint& point);
void AppendWayRecord(std::string& out, const MlrWayPoint& point);
