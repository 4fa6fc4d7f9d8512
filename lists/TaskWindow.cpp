/*
 * Turns the date and the two times of a task into a pair of 32-bit instants, or into no window
 * when a part is not real. ReadWindowPart reads the numbers, ReadDate and ReadTime test their
 * ranges, and WindowTime joins a date with a time. DateProblem and TimeProblem run the same
 * readers for their reason text, so a reason is empty exactly when the entry can be read.
 */
#include "lists/TaskWindow.h"

#include <limits>

#include "types/Gpstime.h"

// `first` counts from 1 and must not be 0: part (6, 2) of "2024/05/17" is "05", giving 5. Text
// outside the part is not looked at.
std::optional<int64_t> ReadWindowPart(std::string_view text, size_t first, size_t length) {
  if (text.size() < first - 1 + length) return std::nullopt;
  std::string_view part = text.substr(first - 1, length);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  // Leading spaces are gone by now, so " 7" gives 7, but "7 " gives nothing because a space is no
  // digit. A sign is read here and a negative value left to the callers' range tests.
  bool negative = false;
  if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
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

int64_t DaysInMonth(int64_t year, int64_t month) {
  // The month must already be known to be 1 to 12, or the index leaves the table.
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
  if (!h || !m || !s) {
    why = "a time is written hh:mm:ss";
  } else if (*h < 0 || *h > 23) {
    why = "hours run from 00 to 23";
  } else if (*m < 0 || *m > 59) {
    why = "minutes run from 00 to 59";
  } else if (*s < 0 || *s > 59) {
    why = "seconds run from 00 to 59";
  }
  // Callers that need no reason pass null; on success the text is cleared.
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
    why = "months run from 01 to 12";
  } else if (*d < 1 || *d > DaysInMonth(*y, *m)) {
    // Reached only with a real month, as DaysInMonth needs. "2023/02/29" ends here with 28 days.
    why = "that month has " + std::to_string(DaysInMonth(*y, *m)) + " days";
  }
  if (problem) *problem = why;
  if (!why.empty()) return std::nullopt;
  return TDate{*y, *m, *d};
}

int32_t WindowTime(const TDate& date, const TTimeOfDay& time) {
  const int64_t t =
      UtcFromFields(date.year, date.month, date.day, time.hour, time.minute, time.second);
  // The limit is tested before the cast, so a late date becomes -1 instead of wrapping. Instant 0
  // counts as off the scale too.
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
  // A real date off the scale still gives a window, with -1 at that end.
  return TTaskWindowTimes{WindowTime(*day, *start), WindowTime(*day, *finish)};
}
