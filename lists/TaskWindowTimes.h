// Reading a task's window from the texts of its task list row: the date "yyyy/mm/dd" and the
// times "hh:mm:ss" (a blank first hour digit allowed), from fixed character positions, as
// UTC. Every field out of its usual range carries over as in calendar arithmetic, as the
// stored lists have always been read: 09:75:00 is 10:15:00, 2024/02/31 is 2024/03/02, month
// 13 is January of the next year, and hours of 24 and more are on the following days, so that
// a window can cross UTC midnight (30:00:00 is 06:00 the next day). One reading for the main
// window's count and save, the desk's checks and the editor's hint beside a row, so that what
// the editor takes is what the main window reads. Qt-free.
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

// Why a date text cannot be read ("" when it can): the year from characters 1 to 4, the
// month from 6 and 7, the day from 9 and 10, each a number; any number carries over.
std::string DateProblem(std::string_view date);
// Why a time text cannot be read ("" when it can): hours from characters 1 and 2, minutes
// from 4 and 5, seconds from 7 and 8, each a number; any number carries over.
std::string TimeProblem(std::string_view time);

// What the carried fields of a row mean, for the editor's hint beside it: "09:75:00 is
// 10:15:00; 2024/02/31 is 2024/03/02" ("23:75:00 is 00:15:00 the next day"); "" when every
// field that can be read is in its usual range (hours of 24 and more are not named: the
// window's own text gives their day).
std::string CarriedText(std::string_view date, std::string_view from, std::string_view to);
// The same of one cell: "09:75:00 is 10:15:00", "2024/02/31 is 2024/03/02", or "".
std::string CarriedTime(std::string_view time);
std::string CarriedDate(std::string_view date);

struct TTaskWindowTimes {
  int32_t from = 0;  // seconds since 1970-01-01 00:00:00 UTC; -1: not on the time scale
  int32_t to = 0;
  int64_t date = 0;  // midnight at the start of the task's date, seconds since 1970 UTC
  // A finish before the start is not corrected: the window then takes the segments that
  // begin at or before the finish and end at or after the start.
  bool FinishBeforeStart() const { return to < from; }
};

// The moment of `time` on `date` ("2024/07/16 06:00:00" for 30:00:00 on 2024/07/15), as the
// window is read; nothing when either text cannot be read.
std::optional<int64_t> WindowMoment(std::string_view date, std::string_view time);
// "yyyy/mm/dd hh:mm:ss" of a moment, UTC.
std::string MomentText(int64_t t);

// The window of a task row in words, for the editor beside the row: "2024/07/15 22:00:00 to
// 2024/07/16 06:00:00 UTC (the finish on the next day)", "...: the finish is before the start"
// with what the window then takes, or "No window: " and why. "" for a row without date and
// times.
std::string WindowText(std::string_view date, std::string_view from, std::string_view to);

// The window of a task row: the start and finish on its date, as UTC with no time-zone or
// daylight-saving offset, fields out of range carried over. Nothing when a text is empty or
// cannot be read. A moment not after 1970-01-01 00:00:00 UTC, or beyond 32 bits, is -1, which no
// track point can carry.
std::optional<TTaskWindowTimes> ReadTaskWindow(std::string_view date, std::string_view from,
                                               std::string_view to);
