// NMEA 0183 sentence framer: one byte at a time, one sentence record reused for every sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum TNmeaState : int {
  nsIDLE,
  nsIDENT,
  nsFIELDS,
  nsSUM,
  nsLF,
  nsERROR,
  nsDONE,
};

class TNmeaPacket {
 public:
  // Longest sentence accepted; a real one has at most 82 bytes. Longer input is noise.
  static constexpr size_t kMaxSentence = 4096;

  std::string sentence;            // "$" through the last byte before CR
  std::string identifier;          // between "$" and the first comma
  std::vector<std::string> fields; // after the identifier
  int32_t fieldCount = 0;
  int state = nsIDLE;
  uint8_t checksum = 0;
  uint8_t receivedChecksum = 0;

  // True exactly when `b` completed an accepted sentence.
  bool ParseChar(uint8_t b);

  // Field `i` counted from 0 after the identifier; empty at or beyond fieldCount.
  const std::string& Field(int i) const;
};
