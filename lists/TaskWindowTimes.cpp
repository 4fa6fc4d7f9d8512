/*
 * Turns the fixed-position date and time texts of a row into UTC seconds, or into words saying why
 * that fails. ReadWindowPart cuts out one number, ReadDate and ReadTime check the ranges, and
 * Moment joins their results into seconds. The problem texts and the values come from the same two
 * readers, so a text without a problem can also be converted. Nothing is kept between calls.
 */
#include "lists/TaskWindowTimes.h"

#include <cstdio>
#include <limits>

#include "types/Gpstime.h"

// A sign is accepted so that a negative part reaches the callers as a number and fails their range
// checks: "-5" gives -5, " 6" gives 6.
std::optional<int64_t> ReadWindowPart(std::string_view text, size_t first, size_t length) {
  // Positions count from 1, so 0 would wrap the unsigned subtraction. First 6 with length 2 needs
  // 7 characters and starts at index 5.
  if (text.size() < first - 1 + length) return std::nullopt;
  std::string_view part = text.substr(first - 1, length);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  bool negative = false;
  if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  // Blanks alone or a lone sign leave no digits, which is unreadable rather than 0.
  if (part.empty()) return std::nullopt;
  int64_t value = 0;  // at most four digits: no overflow
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

namespace {

bool LeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked. February has 28 days in 1900, 29
// in 2000.
int64_t DaysInMonth(int64_t year, int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

struct TTimeOfDay {
  int64_t hour, minute, second;
};

std::optional<TTimeOfDay> ReadTime(std::string_view time, std::string* problem) {
  const auto h = ReadWindowPart(time, 1, 2);
  const auto m = ReadWindowPart(time, 4, 2);
  const auto s = ReadWindowPart(time, 7, 2);
  const char* why = nullptr;
  // Tested first, because the branches below dereference all three parts.
  if (!h || !m || !s) {
    why = "a time is written hh:mm:ss";
  } else if (*h < 0) {
    // Hours of 24 to 99 carry into the following days: a window across UTC midnight.
    why = "hours run from 00 to 99";
  } else if (*m < 0 || *m > 59) {
    why = "minutes run from 00 to 59";
  } else if (*s < 0 || *s > 59) {
    why = "seconds run from 00 to 59";
  }
  // Written on success too, as "", so no earlier message stays in the caller's string.
  if (problem) *problem = why ? why : "";
  if (why) return std::nullopt;
  return TTimeOfDay{*h, *m, *s};
}

struct TDate {
  int64_t year, month, day;
};

std::optional<TDate> ReadDate(std::string_view date, std::string* problem) {
  const auto y = ReadWindowPart(date, 1, 4);
  const auto m = ReadWindowPart(date, 6, 2);
  const auto d = ReadWindowPart(date, 9, 2);
  std::string why;
  if (!y || !m || !d) {
    why = "a date is written yyyy/mm/dd";
  } else if (*y < 1) {
    why = "the year is missing";
  } else if (*m < 1 || *m > 12) {
    // The month is settled before the day, since DaysInMonth needs a valid one.
    why = "months run from 01 to 12";
  } else if (*d < 1 || *d > DaysInMonth(*y, *m)) {
    why = "that month has " + std::to_string(DaysInMonth(*y, *m)) + " days";
  }
  if (problem) *problem = why;
  if (!why.empty()) return std::nullopt;
  return TDate{*y, *m, *d};
}

int64_t Moment(const TDate& date, const TTimeOfDay& time) {
  return UtcFromFields(date.year, date.month, date.day, time.hour, time.minute, time.second);
}

int32_t WindowTime(const TDate& date, const TTimeOfDay& time) {
  const int64_t t = Moment(date, time);
  // Second 0 itself also gives -1, so a time on the scale is at least 1.
  if (t <= 0 || t > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(t);
}

}  // namespace

std::string DateProblem(std::string_view date) {
  std::string problem;
  ReadDate(date, &problem);
  return problem;
}

std::string TimeProblem(std::string_view time) {
  std::string problem;
  ReadTime(time, &problem);
  return problem;
}

std::optional<TTaskWindowTimes> ReadTaskWindow(std::string_view date, std::string_view from,
                                               std::string_view to) {
  if (date.empty() || from.empty() || to.empty()) return std::nullopt;
  const auto day = ReadDate(date, nullptr);
  const auto start = ReadTime(from, nullptr);
  const auto finish = ReadTime(to, nullptr);
  if (!day || !start || !finish) return std::nullopt;
  // The date stays 64-bit and is not turned into -1 when the two times are.
  return TTaskWindowTimes{WindowTime(*day, *start), WindowTime(*day, *finish),
                          Moment(*day, TTimeOfDay{0, 0, 0})};
}

std::optional<int64_t> WindowMoment(std::string_view date, std::string_view time) {
  const auto day = ReadDate(date, nullptr);
  const auto clock = ReadTime(time, nullptr);
  if (!day || !clock) return std::nullopt;
  return Moment(*day, *clock);
}

std::string MomentText(int64_t t) {
  const TUtcFields utc = UtcFields(t);
  char text[48];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", utc.year, utc.month, utc.day,
                utc.hour, utc.minute, utc.second);
  return text;
}

namespace {

// "the next day", "2 days later": where `t` lies after the task's date; "" on the date.
std::string LaterDay(int64_t t, int64_t date) {
  // Whole days after midnight: 30:00:00 is 108000 s, so 1; 99:59:59 is 359999 s, so 4.
  const int64_t days = t < date ? 0 : (t - date) / 86400;
  if (days == 0) return "";
  return days == 1 ? "on the next day" : std::to_string(days) + " days later";
}

// Separators count as blank, so an entry holding only "/" or ":" is not reported as a mistake.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" /:") == std::string_view::npos;
}

}  // namespace

std::string WindowText(std::string_view date, std::string_view from, std::string_view to) {
  if (Blank(date) && Blank(from) && Blank(to)) return "";
  std::string why = DateProblem(date);
  if (why.empty()) why = TimeProblem(from);
  if (why.empty()) why = TimeProblem(to);
  if (!why.empty()) return "No window: " + why;
  const auto day = ReadDate(date, nullptr);
  const int64_t midnight = Moment(*day, TTimeOfDay{0, 0, 0});
  // Both dereferences rely on the problem checks above having passed.
  const int64_t start = *WindowMoment(date, from);
  const int64_t finish = *WindowMoment(date, to);
  std::string text = MomentText(start) + " to " + MomentText(finish) + " UTC";
  if (finish < start) return text + ": the finish is before the start, the window is empty";
  const std::string startDay = LaterDay(start, midnight), finishDay = LaterDay(finish, midnight);
  // The finish is not before the start here, so a finish on the date puts the start there too.
  if (finishDay.empty()) return text;
  // 25:00:00 to 26:00:00 gives "(both on the next day)".
  if (startDay == finishDay) return text + " (both " + finishDay + ")";
  if (startDay.empty()) return text + " (the finish " + finishDay + ")";
  return text + " (the start " + startDay + ", the finish " + finishDay + ")";
}
