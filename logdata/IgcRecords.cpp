#include "logdata/IgcRecords.h"

#include <cmath>
#include <limits>

#include "types/DayPlacer.h"
#include "types/Gpstime.h"
#include "types/Version.h"

namespace {

// printf's "%0*d" into `out`; returns the end of what it wrote.
char* PutNumber(char* out, int64_t value, int width) {
  char digits[20];
  int count = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = '-';
  for (int length = count + (value < 0); length < width; ++length) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Truncation toward zero that stays defined for values no logger sends (NaN, huge).
int32_t TruncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Integer part of fraction x 60000 for a fraction in [0, 1), from the exact product. Rounding
// the product to a double first can carry it up to the next whole number, so it is formed
// from the significand in 32-bit halves and shifted down, exactly, on every platform.
int32_t ThousandthsOfMinute(double fraction) {
  if (!(fraction > 0.0) || !(fraction < 1.0)) return 0;
  int exponent = 0;
  const double normalized = std::frexp(fraction, &exponent);  // in [0.5, 1)
  // fraction = significand * 2^(exponent - 53), the significand a 53-bit integer.
  const uint64_t significand = static_cast<uint64_t>(std::ldexp(normalized, 53));
  const int shift = 53 - exponent;  // at least 53, as fraction < 1
  constexpr uint64_t kFactor = 60000;
  const uint64_t high = (significand >> 32) * kFactor;         // below 2^37
  const uint64_t low = (significand & 0xFFFFFFFFu) * kFactor;  // below 2^48
  // product = high * 2^32 + low, held as a 128-bit number in two words.
  const uint64_t lowWord = (high << 32) + low;
  const uint64_t carry = lowWord < low ? 1 : 0;
  const uint64_t highWord = (high >> 32) + carry;
  uint64_t whole;
  if (shift >= 128) {
    whole = 0;
  } else if (shift >= 64) {
    whole = highWord >> (shift - 64);
  } else {
    whole = (lowWord >> shift) | (highWord << (64 - shift));
  }
  return static_cast<int32_t>(whole);
}

// Degrees and thousandths of a minute of the absolute angle.
char* PutAngle(char* out, double angle, int degreeWidth) {
  const double magnitude = std::fabs(angle);
  const int32_t degrees = TruncateToInt(magnitude);
  const double fraction = magnitude - std::trunc(magnitude);
  out = PutNumber(out, degrees, degreeWidth);
  return PutNumber(out, ThousandthsOfMinute(fraction), 5);
}

char* PutClock(char* out, int32_t time) {
  const TUtcFields utc = UtcFields(time);
  out = PutNumber(out, utc.hour, 2);
  out = PutNumber(out, utc.minute, 2);
  return PutNumber(out, utc.second, 2);
}

std::string DayMonthYear(int32_t time) {
  const TUtcFields utc = UtcFields(time);
  return ZeroPadded(utc.day, 2) + ZeroPadded(utc.month, 2) + ZeroPadded(utc.year % 100, 2);
}

std::string HourMinuteSecond(int32_t time) {
  const TUtcFields utc = UtcFields(time);
  return ZeroPadded(utc.hour, 2) + ZeroPadded(utc.minute, 2) + ZeroPadded(utc.second, 2);
}

std::string_view Written(TIgcLine line, const char* end) {
  return std::string_view(line.data(), static_cast<size_t>(end - line.data()));
}

}  // namespace

std::string ZeroPadded(int64_t value, int width) {
  char text[24];
  return std::string(text, PutNumber(text, value, width));
}

std::string RecordText(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return clean;
}

std::string DateRecord(int32_t time) {
  return "HFDTE" + DayMonthYear(time);
}

namespace {

constexpr int64_t kDay_s = 86400;

int64_t DayNumber(int64_t time) {
  return time >= 0 ? time / kDay_s : -((-time + kDay_s - 1) / kDay_s);
}

}  // namespace

std::vector<size_t> DateRecordPositions(const std::vector<TIgcTimedRecord>& records,
                                        int32_t headerDate) {
  std::vector<TDayStamp> stamps;
  stamps.reserve(records.size());
  for (const TIgcTimedRecord& record : records)
    stamps.push_back(
        {static_cast<int32_t>(record.time - DayNumber(record.time) * kDay_s), record.fix});
  const std::span<const TDayStamp> all(stamps);
  // The first record from `begin` that the reader would misplace in a run of date `day` that
  // ends at `end`; `end` when none.
  auto firstMisplaced = [&](size_t begin, size_t end, int64_t day) {
    TDayLine line(all.subspan(begin, end - begin), day);
    for (size_t k = begin; k < end; ++k) {
      if (line.Next().time != records[k].time) return k;
    }
    return end;
  };
  std::vector<size_t> positions;
  size_t begin = 0;
  int64_t day = DayNumber(headerDate);
  while (begin < records.size()) {
    size_t at = firstMisplaced(begin, records.size(), day);
    if (at == records.size()) break;
    // A date record there also ends the run before it, whose records were placed with a look
    // ahead past it: that run, cut there, must place its records alike.
    for (size_t cut = firstMisplaced(begin, at, day); cut < at && cut > begin;
         cut = firstMisplaced(begin, at, day))
      at = cut;
    positions.push_back(at);
    begin = at;
    day = DayNumber(records[at].time);
  }
  return positions;
}

std::array<std::string, kIgcHeaderLines> IgcHeaderLines(const TIgcHeaderFields& f) {
  const std::string recorder = RecordText(f.loggerType) + "," + RecordText(f.serialNumber);
  return {
      "AXXXXXX" + recorder,
      DateRecord(f.flightDate),
      "HSPLTPILOT:" + RecordText(f.pilotNames),
      "HFDTM100GPSDATUM:WGS84",
      "HFRFWFIRMWAREVERSION:" + RecordText(f.firmwareVersion),
      "HSRHWHARDWAREVERSION:UNKNOWN",
      "HFFTYFRTYPE:" + recorder,
      "HFPRS:NOTFITTED",
      "HSDFSFILESPECIFICATION:BRELA,1.0",
      "HPCIDCOMPETITIONID:" + RecordText(f.competitorId),
      "LBRLSTSNDATATRANSFERSOFTWARENAME:TARVELO",
      std::string("LBRLSTSVDATATRANSFERSOFTWAREVERSION:") + kTarveloVersion,
      "LBRLSTSDDATATRANSFERDATE:" + DayMonthYear(f.transferTime),
      "LBRLSTSTDATATRANSFERTIME:" + HourMinuteSecond(f.transferTime),
      "LBRLOTSKTASKNUMBER:" + RecordText(f.taskNumber),
      "LBRLOPRSPRESSALTFILL:GNSSALT",
      "LBRLSTZNTIMEZONEOFFSET:+0000",
  };
}

std::string IncompleteRecord(std::string_view missing) {
  return std::string(kIgcIncompletePrefix) + RecordText(missing);
}

namespace {

// A value brought into the range its field can show; NaN, which no field can show, as 0.
double Clamped(double value, double low, double high) {
  if (!(value == value)) return 0.0;
  return value < low ? low : value > high ? high : value;
}

}  // namespace

std::string_view FixRecord(const MlrPoint& fix, TIgcLine line) {
  // A value no logger sends (a damaged record, once verified, is still the logger's word)
  // is clamped to its field rather than widen the record: a latitude to 90 degrees, a
  // longitude to 180, an altitude to the five characters of its fields.
  const double latitude = Clamped(fix.latitude, -90.0, 90.0);
  const double longitude = Clamped(fix.longitude, -180.0, 180.0);
  const int32_t altitude = TruncateToInt(Clamped(fix.altitude, -9999.0, 99999.0));
  char* out = line.data();
  *out++ = 'B';
  out = PutClock(out, fix.time);
  out = PutAngle(out, latitude, 2);
  *out++ = latitude >= 0.0 ? 'N' : 'S';
  out = PutAngle(out, longitude, 3);
  *out++ = longitude >= 0.0 ? 'E' : 'W';
  *out++ = 'A';
  out = PutNumber(out, altitude, 5);
  out = PutNumber(out, altitude, 5);
  return Written(line, out);
}

std::string_view EventRecord(const MlrPoint& event, TIgcLine line) {
  char* out = line.data();
  *out++ = 'E';
  out = PutClock(out, event.time);
  for (char c : {'P', 'E', 'V'}) *out++ = c;
  return Written(line, out);
}
