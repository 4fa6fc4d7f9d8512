// The record rules are those of the IGC flight recorder format; each tolerance of real-world
// files is written where it is handled.
#include "types/IgcBRecord.h"

namespace {

// The fields of a B record; what follows them is the extensions declared by the I record.
constexpr size_t kTime = 1;
constexpr size_t kLatitude = 7;
constexpr size_t kLongitude = 15;
constexpr size_t kValidity = 24;
constexpr size_t kPressureAltitude = 25;
constexpr size_t kGnssAltitude = 30;
constexpr size_t kSize = 35;
constexpr int32_t kMaxLatitude_deg = 90;
constexpr int32_t kMaxLongitude_deg = 180;

// `count` decimal digits at `at`, which the caller knows to lie inside the record: the B
// record's fields stand at fixed places within its 35 characters, read once a fix.
template <size_t count>
bool Digits(const char* at, int32_t& value) {
  int32_t v = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned digit = static_cast<unsigned char>(at[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + static_cast<int32_t>(digit);
  }
  value = v;
  return true;
}

// hhmmss, 00:00:00 to 23:59:59.
bool TimeAt(const char* at, int32_t& seconds) {
  int32_t h = 0, m = 0, s = 0;
  if (!Digits<2>(at, h) || !Digits<2>(at + 2, m) || !Digits<2>(at + 4, s)) return false;
  if (h > 23 || m > 59 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

// Degrees of `degreeDigits` digits, then minutes times 1000 in five digits, then the
// hemisphere letter.
template <size_t degreeDigits>
bool Angle(std::string_view text, size_t first, int32_t maxDegrees, char positive, char negative,
           double& degrees) {
  int32_t d = 0, mThousandths = 0;
  const char* at = text.data() + first;
  if (!Digits<degreeDigits>(at, d) || !Digits<5>(at + degreeDigits, mThousandths)) return false;
  // Tolerance: minutes of exactly 60.000 (a writer's rounding of 45°59.9996') are carried into
  // the degree, as other readers do; more than 60 minutes is a damaged record.
  if (d > maxDegrees || mThousandths > 60000) return false;
  degrees = d + mThousandths / 60000.0;
  if (degrees > maxDegrees) return false;
  const char hemisphere = text[first + degreeDigits + 5];
  if (hemisphere == negative) {
    degrees = -degrees;
  } else if (hemisphere != positive) {
    return false;
  }
  return true;
}

// Five characters of altitude in metres. Tolerance: loggers write altitudes below sea level
// as a minus sign and four digits ("-0042"), which the format's zero-filled field does not
// foresee.
bool Altitude(std::string_view text, size_t first, int32_t& metres) {
  if (first + 5 > text.size()) return false;
  const char* at = text.data() + first;
  if (*at == '-') {
    if (!Digits<4>(at + 1, metres)) return false;
    metres = -metres;
    return true;
  }
  return Digits<5>(at, metres);
}

bool Refuse(const char** why, const char* reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

bool IgcDigits(std::string_view text, size_t first, size_t count, int32_t& value) {
  if (first + count > text.size()) return false;
  value = 0;
  for (size_t i = first; i < first + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool IgcTimeOfDay(std::string_view text, size_t first, int32_t& seconds) {
  int32_t h = 0, m = 0, s = 0;
  if (!IgcDigits(text, first, 2, h) || !IgcDigits(text, first + 2, 2, m) ||
      !IgcDigits(text, first + 4, 2, s))
    return false;
  if (h > 23 || m > 59 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

bool ParseBRecord(std::string_view line, TIgcBRecord& fix, const char** why) {
  if (line.empty() || line[0] != 'B') return Refuse(why, "not a B record");
  if (line.size() < kSize) return Refuse(why, "shorter than 35 characters");
  if (!TimeAt(line.data() + kTime, fix.timeOfDay_s)) return Refuse(why, "no time of day");
  if (!Angle<2>(line, kLatitude, kMaxLatitude_deg, 'N', 'S', fix.latitude))
    return Refuse(why, "no latitude within 90 degrees");
  if (!Angle<3>(line, kLongitude, kMaxLongitude_deg, 'E', 'W', fix.longitude))
    return Refuse(why, "no longitude within 180 degrees");
  fix.validity = line[kValidity];
  if (fix.validity != 'A' && fix.validity != 'V') return Refuse(why, "validity neither A nor V");
  if (!Altitude(line, kPressureAltitude, fix.pressureAltitude_m))
    return Refuse(why, "no pressure altitude");
  if (!Altitude(line, kGnssAltitude, fix.gnssAltitude_m)) return Refuse(why, "no GNSS altitude");
  return true;
}
