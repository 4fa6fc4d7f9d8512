/*
 * Turns seconds since 1970 into UTC calendar fields and back, and writes times and durations as
 * text. UtcFields splits off whole days with FloorDiv and hands them to CivilFromDays, and
 * DateTimeText prints its result. UtcFromFields goes the other way, bringing the month into range
 * before DaysFromCivil counts the days.
 */
#include "types/Gpstime.h"

#include <cstdio>

namespace {

// Inverse of DaysFromCivil.
void CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 1 March of year 0, so that the leap day ends a counted year and needs no
  // special case.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Division truncates toward zero: -1 / 86400 gives 0 and must step down to -1, which leaves
  // second 86399 of the day before.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

TUtcFields UtcFields(int64_t t) {
  const int64_t days = FloorDiv(t, 86400);
  const int64_t secs = t - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  return TUtcFields{static_cast<int>(year),
                    static_cast<int>(month),
                    static_cast<int>(day),
                    static_cast<int>(secs / 3600),
                    static_cast<int>(secs % 3600 / 60),
                    static_cast<int>(secs % 60)};
}

int64_t UtcFromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                      int64_t second) {
  const int64_t m0 = month - 1;
  // Month 13 gives m0 = 12, one year more and m = 1; month 0 gives m0 = -1, one year less and m =
  // 12.
  year += FloorDiv(m0, 12);
  const unsigned m = static_cast<unsigned>(m0 - FloorDiv(m0, 12) * 12 + 1);
  const int64_t days = DaysFromCivil(year, m, 1) + (day - 1);
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string DateTimeText(int32_t t) {
  const TUtcFields f = UtcFields(t);
  char text[40];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d  %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

std::string DurationText(uint32_t seconds) {
  char text[24];
  std::snprintf(text, sizeof text, "%2u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                seconds % 60);
  return text;
}
