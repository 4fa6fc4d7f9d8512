// What the simulated logger puts on the line and reads from it: NMEA sentences, its binary
// frames, the commands it understands, and what a receiver at the wrong speed gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "proto/LineTiming.h"
#include "types/LogTypes.h"

// ---- Sentences -----------------------------------------------------------------------------

// "$" body "*" XOR checksum as two upper-case hex digits, CR LF.
std::string NmeaSentence(std::string_view body);
std::string ZdaSentence(int64_t utc);
std::string RmcSentence(int64_t utc, const MlrPoint& at);
std::string GgaSentence(int64_t utc, const MlrPoint& at);

struct TSimIdent {
  std::string serial = "123456";
  std::string type1 = "SIM";
  std::string type2 = "24";
  std::string firmware = "1.00";
};
// "$PMLR,IDGPS,..." with the type, serial and firmware in the fields the app reads.
std::string IdentSentence(const TSimIdent& id);

// ---- Commands ------------------------------------------------------------------------------

enum TSimCommand : int {
  scINVALID,  // checksum or form wrong: ignored
  scOTHER,    // well formed, but not one the logger acts on
  scIDREQ,
  scWPTREQ,
  scTRKREQ,
  scCANCEL,
};
const char* SimCommandName(TSimCommand c);

// What a line received from the app ("$PMLR,..." without its CR LF) asks for.
TSimCommand ClassifyCommand(std::string_view line);

// Cuts the app's bytes into lines from "$" to CR LF. A "$" restarts the line; a line too long
// to be a command is dropped.
class TSimCommandReader {
 public:
  static constexpr size_t kMaxLine = 64;

  // True when `b` completed a line; Line() holds it without CR LF until the next byte.
  bool ParseChar(uint8_t b);
  std::string_view Line() const { return std::string_view(line_, length_); }
  void Reset() { state_ = rsIDLE; }

 private:
  enum TState { rsIDLE, rsTEXT, rsLF };
  TState state_ = rsIDLE;
  char line_[kMaxLine];
  size_t length_ = 0;
};

// ---- Speed mismatch ------------------------------------------------------------------------

// What a receiver set to the wrong speed makes of the bytes: fewer bytes when the sender is
// faster, each with its top bit set and none a frame start byte, so nothing decodes as a
// sentence or a frame. Deterministic.
class TSimGarbler {
 public:
  void Garble(std::string_view in, int txSpeed, int rxSpeed, std::string& out);

 private:
  uint32_t counter_ = 0;
  uint64_t carry_ = 0;  // bits received so far, in units of 1/txSpeed
};
