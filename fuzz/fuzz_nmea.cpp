// Every byte of the input goes to one sentence record, which lives across inputs as the
// program's does, so buffers kept for reuse are put to the test too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "proto/Nmea.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// What the record must hold after any byte.
void CheckRecord(const TNmeaPacket& p) {
  Check(p.state >= nsIDLE && p.state <= nsDONE);
  Check(p.sentence.size() <= TNmeaPacket::kMaxSentence);
  Check(p.identifier.size() < TNmeaPacket::kMaxSentence);
  Check(p.fieldCount >= 0 && static_cast<size_t>(p.fieldCount) == p.fields.size());
}

// Buffers of one sentence, and field strings kept short enough for reuse, however much noise
// came before.
void CheckHeld(const TNmeaPacket& p) {
  Check(p.HeldBytes() <= 8 * TNmeaPacket::kMaxSentence +
                             TNmeaPacket::kMaxSentence *
                                 (2 * sizeof(std::string) + TNmeaPacket::kKeptFieldCapacity));
}

// An accepted sentence is "$", the identifier, then each field after a comma, then an optional
// "*" and checksum digits, and its XOR matches.
void CheckAccepted(const TNmeaPacket& p) {
  Check(p.state == nsDONE);
  Check(p.fieldCount >= 1);
  std::string text = "$" + p.identifier;
  for (const std::string& f : p.fields) text += "," + f;
  Check(p.sentence.compare(0, text.size(), text) == 0);
  uint8_t x = 0;
  for (size_t i = 1; i < text.size(); ++i) x ^= static_cast<uint8_t>(text[i]);
  Check(x == p.checksum);
  if (p.sentence.size() > text.size()) {
    Check(p.sentence[text.size()] == '*');
    Check(p.checksum == p.receivedChecksum);
  }
  for (int i = 0; i < p.fieldCount; ++i) Check(&p.Field(i) == &p.fields[static_cast<size_t>(i)]);
  Check(p.Field(p.fieldCount).empty() && p.Field(-1).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TNmeaPacket packet;
  packet.state = nsIDLE;  // each input starts between sentences
  for (size_t i = 0; i < size; ++i) {
    const int before = packet.state;
    const bool accepted = packet.ParseChar(data[i]);
    Check(accepted == (packet.state == nsDONE && before == nsLF));
    if (accepted) CheckAccepted(packet);
    CheckRecord(packet);
  }
  CheckHeld(packet);
  return 0;
}
