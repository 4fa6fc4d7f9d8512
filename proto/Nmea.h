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

// Framing rules worth knowing before reading the result:
// - Only a comma ends the identifier: a sentence without one never completes, and every byte up
//   to the next comma ("$", "*", CR and LF included) joins the identifier.
// - In the fields "$" and LF are ordinary characters; a "$" inside a sentence does not resync.
// - A checksum digit is worth b - '0' up to '9' and b - 55 above, in 8 bits, so lower-case
//   digits carry an extra bit ("0a" reads as 0x2A); only the last two digits count.
// - CR not followed by LF rejects the sentence, and the byte after the CR is consumed even if
//   it is "$".
// - A sentence longer than kMaxSentence is rejected on the byte that would exceed it (that
//   byte is consumed); the framer then waits for the next "$".
// A rejected sentence shows as the byte on which `state` becomes nsERROR; `sentence` then holds
// the text received so far (the CR that ends the fields is never part of it).
//
// Memory: the record keeps its buffers between sentences, so once it has seen the sentences of
// a normal stream it allocates nothing more. The strings of the fields of earlier sentences are
// kept aside for reuse (not in `fields`); one that noise made longer than kKeptFieldCapacity
// is released instead, so the memory held stays within a small multiple of kMaxSentence.
class TNmeaPacket {
 public:
  // Longest `sentence` accepted; a real one has at most 82 bytes. Longer input is noise.
  static constexpr size_t kMaxSentence = 4096;
  // A field string holding more than this is not kept for reuse (no real field comes close).
  static constexpr size_t kKeptFieldCapacity = 128;

  std::string sentence;    // "$" through the last byte before CR
  std::string identifier;  // between "$" and the first comma
  // After the identifier; always fieldCount entries. The last one is filled when its field
  // ends (comma, "*", CR or the length limit), so read the fields after a true result.
  std::vector<std::string> fields;
  int32_t fieldCount = 0;
  int state = nsIDLE;
  uint8_t checksum = 0;
  uint8_t receivedChecksum = 0;

  TNmeaPacket();

  // True exactly when `b` completed an accepted sentence.
  bool ParseChar(uint8_t b);

  // Field `i` counted from 0 after the identifier; empty at or beyond fieldCount.
  const std::string& Field(int i) const;

  // Bytes of buffer the record holds, the kept field strings included.
  size_t HeldBytes() const;

 private:
  void Start();
  bool Append(char c);
  void AddField();
  void EndField();

  // Field strings for the positions past fieldCount: the last one is for position fieldCount,
  // the one before it for fieldCount + 1, and so on. Position i thus always gets back the
  // string it had before, which keeps the capacity its own field needs.
  std::vector<std::string> spareFields_;
  std::string noField_;
  size_t fieldStart_ = 0;  // where the last field's text begins in `sentence`
};
