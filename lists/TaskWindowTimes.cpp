/*
 * Turns the date, start and finish texts of a task into UTC moments and describes the resulting
 * window in words. ReadWindowPart reads one numeric field; ReadDate and ReadTime combine three of
 * them, and Moment hands all six to UtcFromFields, where numbers out of range carry over.
 * ReadTaskWindow gives the numbers, WindowText the sentence for the user, and CarriedText points
 * out times and dates that came out different from what was typed.
 */
#include "lists/TaskWindowTimes.h"

#include <cstdio>
#include <limits>

#include "types/Gpstime.h"

// Positions count from 1, so `first` must be at least 1. Leading spaces and one sign are accepted:
// " 9" is 9 and "-1" is -1. A space after a digit, as in "1 ", fails.
std::optional<int64_t> ReadWindowPart(std::string_view text, size_t first, size_t length) {
  if (text.size() < first - 1 + length) return std::nullopt;
  std::string_view part = text.substr(first - 1, length);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  bool negative = false;
  if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  // A field of spaces or a lone sign is unread, not zero.
  if (part.empty()) return std::nullopt;
  int64_t value = 0;  // at most four digits: no overflow
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

namespace {

struct TTimeOfDay {
  int64_t hour, minute, second;
};

// Any number in each field: out of its range it carries over (09:75:00 is 10:15:00).
std::optional<TTimeOfDay> ReadTime(std::string_view time, std::string* problem) {
  const auto h = ReadWindowPart(time, 1, 2);
  const auto m = ReadWindowPart(time, 4, 2);
  const auto s = ReadWindowPart(time, 7, 2);
  const bool read = h && m && s;
  // A given `problem` is overwritten on success too, so an empty text means the time was read.
  // Callers that only need the value pass null.
  if (problem) *problem = read ? "" : "a time is written hh:mm:ss";
  if (!read) return std::nullopt;
  return TTimeOfDay{*h, *m, *s};
}

struct TDate {
  int64_t year, month, day;
};

// Any number in each field: out of its range it carries over (2024/02/31 is 2024/03/02, month
// 13 January of the next year). A year before 1970 gives moments that convert to -1.
std::optional<TDate> ReadDate(std::string_view date, std::string* problem) {
  const auto y = ReadWindowPart(date, 1, 4);
  const auto m = ReadWindowPart(date, 6, 2);
  const auto d = ReadWindowPart(date, 9, 2);
  const bool read = y && m && d;
  if (problem) *problem = read ? "" : "a date is written yyyy/mm/dd";
  if (!read) return std::nullopt;
  return TDate{*y, *m, *d};
}

int64_t Moment(const TDate& date, const TTimeOfDay& time) {
  return UtcFromFields(date.year, date.month, date.day, time.hour, time.minute, time.second);
}

int32_t WindowTime(const TDate& date, const TTimeOfDay& time) {
  const int64_t t = Moment(date, time);
  // The range is checked in 64 bits before the cast. Moment 0, the start of 1970, also becomes -1,
  // as does anything above 2147483647.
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
  // Start and finish are limited separately, so one may be -1 while the other holds a time. The
  // day's midnight stays in 64 bits.
  return TTaskWindowTimes{WindowTime(*day, *start), WindowTime(*day, *finish),
                          Moment(*day, TTimeOfDay{0, 0, 0})};
}

// Unlike WindowTime, this keeps the full 64-bit moment, negative ones included.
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
  // A moment before the date counts as the date itself. 26:00:00 lies 93600 seconds after
  // midnight, and 93600 / 86400 gives 1, the next day.
  const int64_t days = t < date ? 0 : (t - date) / 86400;
  if (days == 0) return "";
  return days == 1 ? "on the next day" : std::to_string(days) + " days later";
}

bool Blank(std::string_view text) {
  // The separators count as blank, so the texts an emptied date or time editor leaves pass as well
  // as empty ones.
  return text.find_first_not_of(" /:") == std::string_view::npos;
}

}  // namespace

std::string WindowText(std::string_view date, std::string_view from, std::string_view to) {
  // Nothing is said only when all three are blank; a window filled in halfway gets the reason it
  // cannot be read.
  if (Blank(date) && Blank(from) && Blank(to)) return "";
  // Only the first problem is reported, in the order date, start, finish.
  std::string why = DateProblem(date);
  if (why.empty()) why = TimeProblem(from);
  if (why.empty()) why = TimeProblem(to);
  if (!why.empty()) return "No window: " + why;
  // All three texts have been read without a problem by now, so the optionals dereferenced below
  // hold values.
  const auto day = ReadDate(date, nullptr);
  const int64_t midnight = Moment(*day, TTimeOfDay{0, 0, 0});
  const int64_t start = *WindowMoment(date, from);
  const int64_t finish = *WindowMoment(date, to);
  std::string text = MomentText(start) + " to " + MomentText(finish) + " UTC";
  if (finish < start)
    return text +
           ": the finish is before the start; the window takes the segments that begin at or "
           "before the finish and end at or after the start";
  const std::string startDay = LaterDay(start, midnight), finishDay = LaterDay(finish, midnight);
  // The finish is not before the start here, so when it falls on the task's date the start needs
  // no remark either.
  if (finishDay.empty()) return text;
  // 25:00:00 to 26:00:00 ends in "(both on the next day)".
  if (startDay == finishDay) return text + " (both " + finishDay + ")";
  if (startDay.empty()) return text + " (the finish " + finishDay + ")";
  return text + " (the start " + startDay + ", the finish " + finishDay + ")";
}

// "23:75:00 is 00:15:00 the next day": hours of 24 and more written as such are not named,
// but a carry into them is.
std::string CarriedTime(std::string_view text) {
  const auto time = ReadTime(text, nullptr);
  if (!time) return "";
  // With minutes and seconds in range and no negative hour, nothing was carried, so 25:00:00
  // returns here.
  if (time->hour >= 0 && time->minute >= 0 && time->minute <= 59 && time->second >= 0 &&
      time->second <= 59)
    return "";
  const int64_t seconds = time->hour * 3600 + time->minute * 60 + time->second;
  // Integer division rounds towards zero, so negative times are rounded down by hand. For
  // "-1:00:00", seconds is -3600, days becomes -(89999 / 86400) = -1 and the rest is 82800, which
  // reads 23:00:00 the day before.
  const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const int64_t of = seconds - days * 86400;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(of / 3600),
                static_cast<int>(of / 60 % 60), static_cast<int>(of % 60));
  std::string carried = std::string(text) + " is " + clock;
  if (days == 1) carried += " the next day";
  if (days > 1) carried += " " + std::to_string(days) + " days later";
  if (days == -1) carried += " the day before";
  if (days < -1) carried += " " + std::to_string(-days) + " days before";
  return carried;
}

std::string CarriedDate(std::string_view text) {
  const auto date = ReadDate(text, nullptr);
  if (!date) return "";
  const TUtcFields utc = UtcFields(Moment(*date, TTimeOfDay{0, 0, 0}));
  // Converting to a moment and back changes the fields only when one of them carried: 2024/02/31
  // comes back as 2024/03/02.
  if (utc.year == date->year && utc.month == date->month && utc.day == date->day) return "";
  return std::string(text) + " is " + MomentText(Moment(*date, TTimeOfDay{0, 0, 0})).substr(0, 10);
}

std::string CarriedText(std::string_view date, std::string_view from, std::string_view to) {
  std::string text;
  const auto add = [&](const std::string& part) {
    // A part already in the text is skipped, so the same carried time in start and finish is named
    // once.
    if (part.empty() || text.find(part) != std::string::npos) return;
    text += (text.empty() ? "" : "; ") + part;
  };
  add(CarriedTime(from));
  add(CarriedTime(to));
  add(CarriedDate(date));
  return text;
}
