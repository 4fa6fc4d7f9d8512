// Time scale of the whole program: signed 32-bit seconds since 1970-01-01 00:00:00 UTC,
// always broken down as UTC. The logger counts from the GPS epoch, 1980-01-06.
#pragma once

#include <cstdint>
#include <string>

// Days from 1970-01-01 to the given proleptic Gregorian date (negative before 1970).
// Pure arithmetic: no time zone, no daylight saving, no C library.
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The GPS epoch on the program's time scale, worked out once from its calendar date.
inline constexpr int32_t GpsEpoch = static_cast<int32_t>(DaysFromCivil(1980, 1, 6) * 86400);
static_assert(GpsEpoch == 315964800);

// A moment broken down into UTC calendar fields.
struct TUtcFields {
  int year;
  int month;  // 1..12
  int day;    // 1..31
  int hour;
  int minute;
  int second;
};

// Breaks a time down as UTC. Times before 1970 follow the proleptic Gregorian calendar,
// so -1 is 1969-12-31 23:59:59.
TUtcFields UtcFields(int64_t t);

// Seconds since 1970 of the UTC calendar fields given. Fields out of their usual range carry
// over as in calendar arithmetic: hour 24 is midnight of the next day, month 13 January of the
// next year, day 0 the last day of the month before.
int64_t UtcFromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                      int64_t second);

// "%Y/%m/%d  %H:%M:%S" of the time as UTC, e.g. "1980/01/06  00:00:00". A time before 1970
// gives its proleptic Gregorian date ("1969/12/31  23:59:59" for -1).
std::string DateTimeText(int32_t t);

// "%2d:%02d:%02d" of hours (not limited to 24), minutes and seconds: 3725 gives " 1:02:05".
std::string DurationText(uint32_t seconds);
