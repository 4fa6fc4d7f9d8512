/*
 * Turns the date, start and finish texts of a task list row into a window of UTC seconds.
 * FindTaskWindow looks the row up and hands its texts to ReadTaskWindow, which cuts them at fixed
 * positions with ReadPart and joins the numbers with ReadMoment. Readable is set only once both
 * moments are known.
 */
#include "desk/TaskWindow.h"

#include <limits>
#include <optional>
#include <string_view>

#include "lists/TaskList.h"
#include "types/Gpstime.h"

namespace {

// Characters [first, first + length) of `text`, counted from 1, as a signed base-ten number;
// leading blanks skipped (the time mask leaves an unfilled first hour digit blank).
std::optional<int64_t> ReadPart(const std::string& text, size_t first, size_t length) {
  // `first` must be at least 1, as first - 1 is unsigned. The day of a ten-character date has
  // first 9 and length 2: 8 + 2 = 10 just fits.
  if (text.size() < first - 1 + length) return std::nullopt;
  std::string_view part(text.data() + (first - 1), length);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  bool negative = false;
  if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  // Blanks or a sign alone are no number, rather than zero.
  if (part.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<int64_t> ReadMoment(int64_t year, int64_t month, int64_t day,
                                  const std::string& time) {
  // The separators at positions 3 and 6 are not looked at; " 9:30:00" gives 9, 30 and 0.
  const auto h = ReadPart(time, 1, 2);
  const auto m = ReadPart(time, 4, 2);
  const auto s = ReadPart(time, 7, 2);
  if (!h || !m || !s) return std::nullopt;
  const int64_t t = UtcFromFields(year, month, day, *h, *m, *s);
  // This bound keeps the int32_t casts in ReadTaskWindow lossless.
  if (t <= 0 || t > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return t;
}

}  // namespace

TTaskWindow ReadTaskWindow(const std::string& task, const std::string& date,
                           const std::string& start, const std::string& finish) {
  TTaskWindow window;
  window.task = task;
  window.found = true;
  window.dateText = date;
  window.startText = start;
  window.finishText = finish;
  const auto year = ReadPart(date, 1, 4);
  const auto month = ReadPart(date, 6, 2);
  const auto day = ReadPart(date, 9, 2);
  // The early returns keep the texts but set no times, so callers must test readable before using
  // from, to or date.
  if (!year || !month || !day) return window;
  const auto from = ReadMoment(*year, *month, *day, start);
  const auto to = ReadMoment(*year, *month, *day, finish);
  if (!from || !to) return window;
  window.readable = true;
  window.from = static_cast<int32_t>(*from);
  window.to = static_cast<int32_t>(*to);
  // The date as the calendar carries it over (month 13 is January of the next year).
  const TUtcFields utc = UtcFields(UtcFromFields(*year, *month, *day, 0, 0, 0));
  window.date = TIgcDate{utc.year, utc.month, utc.day};
  return window;
}

TTaskWindow FindTaskWindow(const TTaskList& list, const std::string& task) {
  const auto date = list.FindTaskDate(task);
  if (!date) {
    TTaskWindow window;
    window.task = task;
    return window;
  }
  return ReadTaskWindow(task, *date, list.FindTaskStart(task).value_or(""),
                        list.FindTaskFinish(task).value_or(""));
}
