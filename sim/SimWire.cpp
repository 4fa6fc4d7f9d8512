/*
 * Turns times, positions and an identity into NMEA sentences, decides what a received command line
 * asks for, and spoils bytes for a receiver set to another speed. Each sentence builder formats
 * only its body and hands it to NmeaSentence, which adds the checksum and line end. On the way in,
 * TSimCommandReader cuts single bytes into lines and ClassifyCommand judges a finished line. The
 * reader and the garbler keep state between calls, so one object must see its bytes in order; the
 * rest depend on their arguments alone.
 */
#include "sim/SimWire.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "proto/Mlr.h"
#include "proto/MlrFrame.h"
#include "types/Gpstime.h"

namespace {

std::string Hms(int64_t utc) {
  const TUtcFields f = UtcFields(utc);
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d.00", f.hour, f.minute, f.second);
  return text;
}

// ddmm.mmmm,N or dddmm.mmmm,E
std::string NmeaAngle(double degrees, int degreeDigits, char positive, char negative) {
  const double a = std::fabs(degrees);
  int deg = static_cast<int>(a);
  long tenThousandths = std::lround((a - deg) * 60.0 * 10000.0);
  // Rounding can reach 60.0000 minutes, which is not a valid minute value, so it carries into the
  // degrees: 46.99999999 gives 46 and 600000, then 47 and 0, printed as 4700.0000.
  if (tenThousandths >= 600000) {
    ++deg;
    tenThousandths -= 600000;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%0*d%02ld.%04ld,%c", degreeDigits, deg, tenThousandths / 10000,
                tenThousandths % 10000, degrees < 0 ? negative : positive);
  return text;
}

// Takes exactly `digits` characters and refuses lower case. On failure `value` may hold a partial
// result.
bool UpperHex(std::string_view s, size_t digits, unsigned& value) {
  if (s.size() != digits) return false;
  value = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + d;
  }
  return true;
}

}  // namespace

std::string NmeaSentence(std::string_view body) {
  uint8_t sum = 0;
  // The checksum covers the body alone, without the "$" and the "*": the body "A" becomes "$A*41".
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  std::string s = "$";
  s += body;
  s += tail;
  return s;
}

std::string ZdaSentence(int64_t utc) {
  const TUtcFields f = UtcFields(utc);
  char text[64];
  std::snprintf(text, sizeof text, "GPZDA,%s,%02d,%02d,%04d,00,00", Hms(utc).c_str(), f.day,
                f.month, f.year);
  return NmeaSentence(text);
}

std::string RmcSentence(int64_t utc, const MlrPoint& at) {
  const TUtcFields f = UtcFields(utc);
  char text[128];
  std::snprintf(text, sizeof text, "GPRMC,%s,A,%s,%s,0.0,0.0,%02d%02d%02d,,,A", Hms(utc).c_str(),
                NmeaAngle(at.latitude, 2, 'N', 'S').c_str(),
                NmeaAngle(at.longitude, 3, 'E', 'W').c_str(), f.day, f.month, f.year % 100);
  return NmeaSentence(text);
}

std::string GgaSentence(int64_t utc, const MlrPoint& at) {
  char text[128];
  std::snprintf(text, sizeof text, "GPGGA,%s,%s,%s,1,08,1.0,%.1f,M,0.0,M,,", Hms(utc).c_str(),
                NmeaAngle(at.latitude, 2, 'N', 'S').c_str(),
                NmeaAngle(at.longitude, 3, 'E', 'W').c_str(), at.altitude);
  return NmeaSentence(text);
}

std::string IdentSentence(const TSimIdent& id) {
  // Fields after the identifier: 0 IDGPS, 1 maker, 2 type (first part), 3 hardware revision,
  // 4 serial number, 5 firmware, 6 type (second part).
  return NmeaSentence("PMLR,IDGPS,MLR," + id.type1 + ",R1," + id.serial + "," + id.firmware + "," +
                      id.type2);
}

const char* SimCommandName(TSimCommand c) {
  switch (c) {
    case scINVALID:
      return "invalid";
    case scOTHER:
      return "other";
    case scIDREQ:
      return "idreq";
    case scWPTREQ:
      return "wptreq";
    case scTRKREQ:
      return "trkreq";
    case scCANCEL:
      return "cancel";
  }
  return "?";
}

TSimCommand ClassifyCommand(std::string_view line) {
  constexpr std::string_view kPrefix = "$PMLR,";
  if (!line.starts_with(kPrefix)) return scINVALID;
  // The prefix itself ends in a comma, so one is found at index 5 or later and the lengths
  // computed from it cannot go below zero.
  const size_t lastComma = line.rfind(',');
  unsigned sum;
  if (!UpperHex(line.substr(lastComma + 1), 4, sum)) return scINVALID;
  // The sum runs from the "$" up to and including the last comma.
  if (MlrCommandChecksum(line.substr(0, lastComma + 1)) != sum) return scINVALID;

  // Between the prefix and the checksum: code, length and, when the length is not 0, payload.
  std::string_view rest = line.substr(kPrefix.size(), lastComma + 1 - kPrefix.size());
  unsigned code, length;
  // The size test comes first because the indexing after it needs six characters. For an
  // identification request `rest` is "26,01,01,": code 0x26, length 1, then the payload.
  if (rest.size() < 6 || rest[2] != ',' || rest[5] != ',' ||
      !UpperHex(rest.substr(0, 2), 2, code) || !UpperHex(rest.substr(3, 2), 2, length))
    return scINVALID;
  rest.remove_prefix(6);
  std::string payload;
  if (length > 0) {
    // Two digits for each payload byte plus the closing comma: length 1 needs three characters, as
    // in "01,".
    if (rest.size() != 2 * length + 1 || rest.back() != ',') return scINVALID;
    for (size_t i = 0; i < length; ++i) {
      unsigned b;
      if (!UpperHex(rest.substr(2 * i, 2), 2, b)) return scINVALID;
      payload += static_cast<char>(b);
    }
  } else if (!rest.empty()) {
    return scINVALID;
  }

  if (code == 0x26 && payload == "\x01") return scIDREQ;
  if (code == 0x24 && payload == std::string("\x02\x01")) return scWPTREQ;
  if (code == 0x24 && payload == std::string("\x01\x01")) return scTRKREQ;
  if (code == 0x06 && payload.empty()) return scCANCEL;
  return scOTHER;
}

bool TSimCommandReader::ParseChar(uint8_t b) {
  // Tested before the state, so a "$" starts afresh even in the middle of a line or between CR and
  // LF.
  if (b == '$') {
    line_[0] = '$';
    length_ = 1;
    state_ = rsTEXT;
    return false;
  }
  switch (state_) {
    case rsIDLE:
      return false;
    case rsTEXT:
      // CR is tested before the length, so a line of exactly kMaxLine characters still completes;
      // one more character drops it.
      if (b == '\r') {
        state_ = rsLF;
      } else if (length_ == kMaxLine) {
        state_ = rsIDLE;
      } else {
        line_[length_++] = static_cast<char>(b);
      }
      return false;
    case rsLF:
      state_ = rsIDLE;
      return b == '\n';
  }
  return false;
}

void TSimGarbler::Garble(std::string_view in, int txSpeed, int rxSpeed, std::string& out) {
  out.clear();
  const uint64_t tx = txSpeed > 0 ? static_cast<uint64_t>(txSpeed) : 1;
  const uint64_t rx = rxSpeed > 0 ? static_cast<uint64_t>(rxSpeed) : 1;
  for (unsigned char b : in) {
    // A faster sender packs several of its bytes into one byte time of the receiver.
    carry_ += tx > rx ? rx : tx;
    // At 38400 to 4800 each byte adds 4800 and one comes out for every eight; a slower sender adds
    // a full `tx` each time and loses none. The remainder stays in carry_ for the next call, so
    // how the bytes are split into chunks does not change the count.
    if (carry_ < tx) continue;
    carry_ -= tx;
    ++counter_;
    uint8_t v = static_cast<uint8_t>((b * 0x9Du + counter_ * 0x3Bu) ^ (counter_ >> 3)) | 0x80;
    // Flipping this bit leaves the top bit set, so the byte still cannot pass for sentence text.
    if (v == MlrFrame::kStartByte) v ^= 0x04;
    out += static_cast<char>(v);
  }
}
