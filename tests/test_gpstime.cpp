/*
 * Checks the conversions between seconds since 1970, calendar fields and display texts, mostly by
 * tables of worked values. UtcFromFields and UtcFields are tested against fixed numbers and then
 * against each other in a round trip. The last test repeats a few of these checks under several TZ
 * settings, since none of the results may depend on the local zone. SetZone changes the
 * environment of the whole process, so that test puts the earlier setting back at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <type_traits>

#include "types/Gpstime.h"

namespace {

TEST(Gpstime, Epoch) {
  // From 1970/01/01 to 1980/01/06 there are 10 * 365 + 2 leap days + 5 = 3657 days, and 3657 *
  // 86400 = 315964800.
  EXPECT_EQ(GpsEpoch, 315964800);
  EXPECT_EQ(UtcFromFields(1980, 1, 6, 0, 0, 0), GpsEpoch);
}

TEST(Gpstime, DateTimeText) {
  struct Case {
    const char* legend;
    int32_t t;
    const char* text;
  };
  const Case cases[] = {
      {"start of the scale", 0, "1970/01/01  00:00:00"},
      {"GPS epoch", 315964800, "1980/01/06  00:00:00"},
      {"leap day", 951782400, "2000/02/29  00:00:00"},
      {"last second of a leap day", 951868799, "2000/02/29  23:59:59"},
      {"summer", 1025784000, "2002/07/04  12:00:00"},
      {"last second of the scale", std::numeric_limits<int32_t>::max(), "2038/01/19  03:14:07"},
      {"one second before 1970", -1, "1969/12/31  23:59:59"},
      {"first second of the scale", std::numeric_limits<int32_t>::min(), "1901/12/13  20:45:52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(DateTimeText(c.t), c.text);
  }
}

TEST(Gpstime, DurationText) {
  struct Case {
    uint32_t seconds;
    const char* text;
  };
  // Hours are padded with a blank to two places and never turn into days. 3725 is 1 * 3600 + 2 *
  // 60 + 5; the largest uint32_t leaves 1695 seconds after 1193046 hours, which is 28:15.
  const Case cases[] = {
      {0, " 0:00:00"},
      {59, " 0:00:59"},
      {3599, " 0:59:59"},
      {3725, " 1:02:05"},
      {86400, "24:00:00"},
      {360000, "100:00:00"},
      {4294967295u, "1193046:28:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(DurationText(c.seconds), c.text);
  }
}

TEST(Gpstime, TextsAreValuesOfTheirOwn) {
  static_assert(std::is_same_v<decltype(DateTimeText(0)), std::string>);
  static_assert(std::is_same_v<decltype(DurationText(0)), std::string>);
  // Both texts are held before either is compared: a shared buffer behind the calls would show the
  // second text twice.
  const std::string first = DateTimeText(0);
  const std::string second = DateTimeText(315964800);
  EXPECT_EQ(first, "1970/01/01  00:00:00");
  EXPECT_EQ(second, "1980/01/06  00:00:00");
}

TEST(Gpstime, UtcFromFieldsCarriesOver) {
  struct Case {
    const char* legend;
    int64_t year, month, day, hour, minute, second;
    int64_t t;
  };
  // Fields outside their usual range carry into the next larger one. Month 0 of 1980 is December
  // 1979, 31 days before the epoch: 315964800 - 31 * 86400 = 313286400.
  const Case cases[] = {
      {"plain date", 1980, 1, 6, 0, 0, 0, 315964800},
      {"hour 24 is midnight of the next day", 1980, 1, 5, 24, 0, 0, 315964800},
      {"month 13 is January of the next year", 1979, 13, 6, 0, 0, 0, 315964800},
      {"month 0 is December of the year before", 1980, 0, 6, 0, 0, 0, 313286400},
      {"day 0 is the last day of the month before (leap year)", 1980, 3, 0, 0, 0, 0, 320630400},
      {"minute -1 and second 60", 1980, 1, 6, 0, -1, 60, 315964800},
      {"second -1 of 1970", 1970, 1, 1, 0, 0, -1, -1},
      {"month -11 is January of the year before", 1981, -11, 6, 0, 0, 0, 315964800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(UtcFromFields(c.year, c.month, c.day, c.hour, c.minute, c.second), c.t);
  }
}

TEST(Gpstime, UtcFieldsRoundTrip) {
  const TUtcFields epoch = UtcFields(315964800);
  EXPECT_EQ(epoch.year, 1980);
  EXPECT_EQ(epoch.month, 1);
  EXPECT_EQ(epoch.day, 6);
  // Times before 1970 must round down to the day: -1 is the last second of 1969/12/31, where a
  // division cutting towards zero would land on day 0.
  const TUtcFields before = UtcFields(-1);
  EXPECT_EQ(before.year, 1969);
  EXPECT_EQ(before.month, 12);
  EXPECT_EQ(before.day, 31);
  EXPECT_EQ(before.hour, 23);
  EXPECT_EQ(before.minute, 59);
  EXPECT_EQ(before.second, 59);

  const int64_t times[] = {
      std::numeric_limits<int32_t>::min(), -86401, -86400, -1, 0, 951782400, 951868799, 1025784000,
      std::numeric_limits<int32_t>::max()};
  for (int64_t t : times) {
    SCOPED_TRACE(t);
    const TUtcFields f = UtcFields(t);
    EXPECT_EQ(UtcFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second), t);
  }
}

#ifndef _WIN32
// Sets TZ, or removes it for nullptr, and makes the C library read it again.
void SetZone(const char* zone) {
  if (zone) {
    setenv("TZ", zone, 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The C library's local time of 2002-07-04 12:00:00, read back as if it were UTC: it differs
// from 1025784000 exactly when the zone is in effect.
bool ZoneInEffect() {
  std::tm tm{};
  tm.tm_year = 2002 - 1900;
  tm.tm_mon = 6;
  tm.tm_mday = 4;
  tm.tm_hour = 12;
  // A negative value leaves it to the C library to find out whether daylight saving is in force on
  // that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm) != 1025784000;
}

TEST(Gpstime, SameResultsInEveryTimeZone) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because setenv and unsetenv may invalidate the string getenv points to.
  const std::string savedZone = saved ? saved : "";
  const char* zones[] = {"UTC", "America/New_York", "Europe/Berlin", "Asia/Kolkata",
                         "Pacific/Chatham"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    SetZone(zone);
    if (std::string(zone) != "UTC" && !ZoneInEffect()) {
      ADD_FAILURE() << "time zone data not installed, the zone would prove nothing";
      continue;
    }
    EXPECT_EQ(GpsEpoch, 315964800);
    EXPECT_EQ(UtcFromFields(1980, 1, 6, 0, 0, 0), 315964800);
    EXPECT_EQ(UtcFromFields(2002, 7, 4, 12, 0, 0), 1025784000);  // daylight saving in force
    EXPECT_EQ(DateTimeText(1025784000), "2002/07/04  12:00:00");
    EXPECT_EQ(DateTimeText(315964800), "1980/01/06  00:00:00");
    EXPECT_EQ(UtcFields(1025784000).hour, 12);
  }
  // A TZ that was not set is removed again rather than set to an empty string, which is a
  // different setting.
  SetZone(saved ? savedZone.c_str() : nullptr);
}
#endif

}  // namespace
