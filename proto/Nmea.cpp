/*
 * Builds NMEA sentences from a byte stream, one ParseChar call per byte. A "$" makes Start empty
 * the record, Append collects the bytes in `sentence`, and AddField and EndField mark where a
 * field begins and copy its text out when it closes. The running XOR is compared with the received
 * digits at CR, and LF then completes the sentence. The result stays readable until the next "$"
 * starts the record again.
 */
#include "proto/Nmea.h"

#include <utility>

namespace {

// Room for the fields of any ordinary sentence before a vector has to grow.
constexpr size_t kUsualFields = 32;

}  // namespace

TNmeaPacket::TNmeaPacket() {
  sentence.reserve(kMaxSentence);
  identifier.reserve(kMaxSentence);
  fields.reserve(kUsualFields);
  spareFields_.reserve(kUsualFields);
}

bool TNmeaPacket::ParseChar(uint8_t b) {
  const char c = static_cast<char>(b);
  switch (state) {
    case nsIDENT:
      if (!Append(c)) return false;
      checksum ^= b;
      if (b == ',') {
        state = nsFIELDS;
        fieldCount = 1;
        // Called after the comma is appended, so the field's text starts just past it.
        AddField();
      } else {
        identifier.push_back(c);
      }
      return false;

    case nsFIELDS:
      // A field's text is copied out of `sentence` once, when the field ends.
      if (b == ',' || b == '*' || b == '\r') EndField();
      if (b == '\r') {
        state = nsLF;  // no "*": accepted without a checksum test
        return false;
      }
      if (!Append(c)) {
        // The field cut off by the length limit still gets its text, so a rejected record is
        // readable too.
        EndField();
        return false;
      }
      if (b == '*') {
        state = nsSUM;
        receivedChecksum = 0;
        // Returns before the XOR below: commas count towards the checksum, "*" does not.
        return false;
      }
      checksum ^= b;
      if (b == ',') {
        ++fieldCount;
        AddField();
      }
      return false;

    case nsSUM: {
      if (b == '\r') {
        state = checksum == receivedChecksum ? nsLF : nsERROR;
        return false;
      }
      if (!Append(c)) return false;
      // "4F" gives 4, then 70 - 55 = 15, and the shift below makes 0x4F.
      const uint8_t digit = static_cast<uint8_t>(b <= '9' ? b - '0' : b - 55);
      receivedChecksum = static_cast<uint8_t>((receivedChecksum << 4) | digit);
      return false;
    }

    case nsLF:
      if (b == '\n') {
        state = nsDONE;
        return true;
      }
      state = nsERROR;
      return false;

    default:  // nsIDLE, nsERROR, nsDONE: between sentences
      if (b == '$') {
        Start();
      } else {
        state = nsIDLE;
      }
      return false;
  }
}

const std::string& TNmeaPacket::Field(int i) const {
  if (i < 0 || i >= fieldCount || static_cast<size_t>(i) >= fields.size()) return noField_;
  return fields[static_cast<size_t>(i)];
}

size_t TNmeaPacket::HeldBytes() const {
  size_t held = sentence.capacity() + identifier.capacity() + noField_.capacity() +
                (fields.capacity() + spareFields_.capacity()) * sizeof(std::string);
  for (const std::string& f : fields) held += f.capacity();
  for (const std::string& f : spareFields_) held += f.capacity();
  return held;
}

void TNmeaPacket::Start() {
  sentence.assign(1, '$');
  identifier.clear();
  checksum = 0;
  fieldCount = 0;
  state = nsIDENT;
  // Last field first, so that the string of field 0 ends up at the back of the spares.
  while (!fields.empty()) {
    std::string& f = fields.back();
    if (f.capacity() > kKeptFieldCapacity) {
      // clear() would keep the large buffer; swapping with a temporary frees it.
      std::string().swap(f);
    } else {
      f.clear();
    }
    spareFields_.push_back(std::move(f));
    fields.pop_back();
  }
}

bool TNmeaPacket::Append(char c) {
  // With 4096 bytes held, a CR still ends the fields, since it is never appended.
  if (sentence.size() >= kMaxSentence) {
    state = nsERROR;
    return false;
  }
  sentence.push_back(c);
  return true;
}

void TNmeaPacket::EndField() {
  fields.back().assign(sentence, fieldStart_, sentence.size() - fieldStart_);
}

void TNmeaPacket::AddField() {
  if (spareFields_.empty()) {
    fields.emplace_back();
  } else {
    // Moving hands over the spare's buffer, so no allocation is needed.
    fields.push_back(std::move(spareFields_.back()));
    spareFields_.pop_back();
  }
  fieldStart_ = sentence.size();
}
