// A B record carries a time of day, not a date: which day each fix lies on has to be worked
// out from the times of day around it. A flight over UTC midnight steps back from 23:59 to
// 00:00, a logger's memory of several days steps back each morning, and a clock's glitch
// stamps one fix an hour early between fixes a second apart. The first two start the next
// day; the glitch must not, or the rest of the flight lands on the next day with gaps of a day
// that the file does not have. This is the one placer of the desk's reader, the register,
// the simulator and the writer's date records, so that they all place a file alike.
//
// The rule, within the records after one date record:
// - A fix more than kStepBackTolerance_s before the fix before it on the time line, where the
//   fixes after a short run of such fixes (at most kOutOfLineFixes fixes, or more within
//   kOutOfLineSpan_s seconds) go on from the old time line (within kReturn_s after it), is out
//   of line: stamped early. So is a short run stamped later than the fixes on both sides of
//   it (stamped late). An out-of-line fix keeps its time of day, nearest the time line, and
//   moves neither the day nor the line.
// - Otherwise a step back of more than kNextDayStepBack_s starts the next day (midnight, a
//   memory of several days); a smaller one stays on the same day (the checks name it).
// - An event moves nothing: it lies on the day that puts it nearest the time line.
// - A date record puts the records after it on its day, whatever came before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int32_t kDaySeconds = 86400;
// A step back in the time of day larger than this starts the next day.
inline constexpr int32_t kNextDayStepBack_s = 600;
// A logger that writes a fix of the second before, or two of one second, is not going back.
inline constexpr int32_t kStepBackTolerance_s = 2;
// The longest run of fixes out of line: a few fixes, or any number within a few seconds.
inline constexpr size_t kOutOfLineFixes = 5;
inline constexpr int32_t kOutOfLineSpan_s = 5;
// How far after the last fix on the line the fix after a run may be and still go on from it:
// a few intervals of a logger that fixes every 10 s. A run followed by a longer pause is
// taken as it stands (the next day's first short recording in a memory of several days).
inline constexpr int32_t kReturn_s = 120;

struct TDayStamp {
  int32_t timeOfDay_s = 0;  // 0..86399
  bool fix = true;          // false: an event
};

enum TLinePlace : uint8_t {
  lpON_LINE,  // on the time line
  lpEARLY,    // a fix stamped before the time line, the fixes on both sides on it
  lpLATE,     // a fix stamped after the time line, the fixes on both sides on it
};

struct TPlacedStamp {
  int64_t time = 0;  // seconds from day 0 of the caller's count of days
  TLinePlace line = lpON_LINE;
};

// The records of one date record, placed one at a time in their order, each from the ones
// before it and a few after it.
class TDayLine {
 public:
  // `day`: the day the date record gives, in the caller's count of days.
  TDayLine(std::span<const TDayStamp> stamps, int64_t day);
  bool Done() const { return next_ >= stamps_.size(); }
  // The placement of the next stamp; not after Done().
  TPlacedStamp Next();

 private:
  // The end of the run of fixes out of line that starts at next_, where a fix goes on from
  // the line again; 0 when there is none.
  size_t RunEnd(bool early) const;
  // The time of a time of day nearest the time line.
  int64_t Nearest(int32_t timeOfDay_s) const;

  std::span<const TDayStamp> stamps_;
  size_t next_ = 0;
  int64_t day_;
  int32_t line_ = -1;        // the time of day of the last fix on the line; -1 before the first
  size_t outOfLineEnd_ = 0;  // the stamps before this index are out of line
  TLinePlace outOfLine_ = lpON_LINE;
};

// The records of a whole file in their order, with its date records.
class TDayPlacer {
 public:
  // A date record: the records after it lie on `day` (the caller's count, e.g. days since
  // the file's first date).
  void Date(int64_t day);
  // Room for `records` records, so that a long file is placed without growing.
  void Reserve(size_t records) { stamps_.reserve(records); }
  void Fix(int32_t timeOfDay_s) { stamps_.push_back({timeOfDay_s, true}); }
  void Event(int32_t timeOfDay_s) { stamps_.push_back({timeOfDay_s, false}); }
  // One placement a record added, in their order. Records before any date record lie on day 0.
  std::vector<TPlacedStamp> Place() const;
  // The records added, in their order.
  const std::vector<TDayStamp>& Stamps() const { return stamps_; }

 private:
  std::vector<TDayStamp> stamps_;
  std::vector<std::pair<size_t, int64_t>> dates_;  // the index of the record after it, its day
};
