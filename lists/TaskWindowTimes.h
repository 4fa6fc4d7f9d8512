// Reading a task's window from the texts of its task list row: the date "yyyy/mm/dd" and the
// times "hh:mm:ss" (a blank first hour digit allowed), from fixed character positions, as
// UTC. Hours of 24 and more carry into the following days, so that a window can cross UTC
// midnight: 24:00:00 is midnight at the end of the date, 30:00:00 is 06:00 the next day. One
// reading for the main window's count and save and for the editor's check of an
// entry, so that what the editor takes is what the main window can read. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The characters [first, first + length) of `text` (counted from 1) as a signed base-ten
// number. Leading blanks are skipped (the time mask leaves an unfilled first hour digit
// blank); anything else that is not the number makes the part unreadable, and so does a part
// that the text is too short to hold whole.
std::optional<int64_t> ReadWindowPart(std::string_view text, size_t first, size_t length);

// Why a date text is not a real calendar date ("" when it is): the year from characters 1 to
// 4, the month (1 to 12) from 6 and 7, the day (1 to the days of that month) from 9 and 10.
std::string DateProblem(std::string_view date);
// Why a time text is not a time of a window ("" when it is): hours 00 to 99 from characters
// 1 and 2 (24 and more are on the following days), minutes and seconds 00 to 59 from 4 and 5
// and from 7 and 8.
std::string TimeProblem(std::string_view time);

struct TTaskWindowTimes {
  int32_t from = 0;  // seconds since 1970-01-01 00:00:00 UTC; -1: not on the time scale
  int32_t to = 0;
  int64_t date = 0;  // midnight at the start of the task's date, seconds since 1970 UTC
  // A finish before the start: the window is empty.
  bool Empty() const { return to < from; }
};

// The moment of `time` on `date` ("2024/07/16 06:00:00" for 30:00:00 on 2024/07/15), as the
// window is read; nothing when either text is not a real date or a time of a window.
std::optional<int64_t> WindowMoment(std::string_view date, std::string_view time);
// "yyyy/mm/dd hh:mm:ss" of a moment, UTC.
std::string MomentText(int64_t t);

// The window of a task row in words, for the editor beside the row: "2024/07/15 22:00:00 to
// 2024/07/16 06:00:00 UTC (the finish on the next day)", "...: the finish is before the start,
// the window is empty", or "No window: " and why. "" for a row without date and times.
std::string WindowText(std::string_view date, std::string_view from, std::string_view to);

// The window of a task row: the start and finish on its date, as UTC with no time-zone or
// daylight-saving offset. Nothing when a text is empty, cannot be read or is not a real date
// or time. A moment not after 1970-01-01 00:00:00 UTC, or beyond 32 bits, is -1, which no
// track point can carry.
std::optional<TTaskWindowTimes> ReadTaskWindow(std::string_view date, std::string_view from,
                                               std::string_view to);
