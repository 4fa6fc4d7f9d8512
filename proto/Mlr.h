// The logger's command set and its binary frame parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "proto/MlrFrame.h"
#include "types/LogTypes.h"

// ---- Commands ------------------------------------------------------------------------------

// The nine fixed command texts, each ending in CR LF. Only four are ever sent.
extern const std::array<std::string_view, 9> MlrCommands;

enum TMlrCommand : int { cmIDREQ = 1, cmTRKREQ = 3, cmWPTREQ = 7, cmCANCEL = 8 };

// Sum modulo 65536 of the character codes of `text` (a command from "$" through the comma
// before its checksum field).
uint16_t MlrCommandChecksum(std::string_view text);

// "$PMLR,<code>,<length>[,<payload>],<checksum>\r\n" with upper-case hex throughout.
std::string BuildMlrCommand(uint8_t code, std::string_view payload);

// ---- Frames --------------------------------------------------------------------------------

enum TMlrState : int32_t {
  msSTART,
  msSEQ,
  msPROTO,
  msMODE,
  msCONTENT,
  msMARK,
  msCOUNT,
  msRECORD,
  msSUMHI,
  msSUMLO,
  msCR,
  msLF,
};

enum TMlrKind : uint8_t {
  pkTRKSTART = 0,
  pkTRKPOINT = 1,
  pkTRKEND = 2,
  pkWPTSTART = 3,
  pkWPT = 4,
  pkWPTEND = 5,
  pkERROR = 7,
};

// What the last byte given to the parser was to its frame: the parser says itself where a frame
// begins and whether it verified or failed.
enum TMlrByte : uint8_t {
  mbOUTSIDE,         // between frames, and no start byte: dropped
  mbBEGIN,           // a start byte: a frame begins
  mbHEADER,          // its sequence, protocol, mode or content byte
  mbBODY,            // a count, record or marker byte, or the first checksum byte
  mbVERIFIED,        // the last checksum byte, and the checksum held: the frame is good
  mbTRAILER,         // the CR or LF after it
  mbHEADER_REFUSED,  // a protocol, mode or content byte no frame has (an error packet): the start
                     // byte may have been line noise
  mbREFUSED,         // any other byte that ended the frame with an error packet
};

// Byte-by-byte parser of the logger's frames: cuts them into packets (markers, one per
// record, errors). Allocates nothing per byte or per packet.
class TMlrPacket {
 public:
  int32_t state = msSTART;
  uint8_t kind = pkERROR;
  uint8_t sequence = 0;
  uint16_t checksum = 0;
  char protocol = 0;
  int32_t errorCount = 0;
  uint8_t mode = 0;
  int32_t remaining = 0;
  int32_t index = 0;
  uint8_t recordCount = 0;
  uint8_t data[MlrFrame::kPacketBufferSize] = {};
  MlrTrackPoint trackPoint;
  MlrWayPoint wayPoint;
  uint8_t lastByte = mbOUTSIDE;  // a TMlrByte

  // True when `b` completed a packet: `kind` says which, `data` holds its bytes (or, for
  // pkERROR, the error text ended by a zero byte). Act on it before the next byte.
  bool ParseChar(uint8_t b);

  // Decode the record held in `data`.
  const MlrTrackPoint& DecodeTrackPoint();
  const MlrWayPoint& DecodeWayPoint();

  // Text of the error packet last completed.
  const char* ErrorText() const { return reinterpret_cast<const char*>(data); }

 private:
  // Ends the frame with an error packet: `text` (with its zero byte, `size` bytes) into data.
  bool Error(const char* text, size_t size);
};

// "msSTART" ... "msLF", "pkWPT" ...: names for trace lines such as "msCR -> msLF".
const char* MlrStateName(int32_t state);
const char* MlrKindName(uint8_t kind);
