// The days of a file's fixes, through the desk's reader and its checks: a flight over
// midnight and a memory of several days go on to the next day, a clock's glitch of a few
// fixes does not, and is named by its lines. Small hand-made files, one a case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/Checks.h"
#include "desk/IgcReader.h"
#include "types/DayPlacer.h"

namespace {

constexpr int32_t kJuly15 = 1721001600;  // 2024-07-15 00:00:00 UTC
constexpr int32_t kDay = 86400;

// A B record of one place at the time of day hhmmss.
std::string B(const char* hhmmss) {
  return std::string("B") + hhmmss + "4530000N00315000WA0123401234";
}

// Seconds after 2024-07-15 00:00:00 of day `day` (0 the 15th) at h:m:s.
constexpr int32_t At(int day, int h, int m, int s) {
  return day * kDay + h * 3600 + m * 60 + s;
}

struct Case {
  const char* legend;
  std::vector<std::string> records;  // after "AXXX" and "HFDTE150724": line 3 on
  std::vector<int32_t> fixes;        // the time of each fix, from the 15th
  std::vector<int32_t> events;       // the time of each event, from the 15th
  std::vector<size_t> offLine;       // the lines of the fixes stamped off the time line
  std::vector<std::string> warnings;
  const char* timeBackwards;  // the words of that warning, or nullptr
  bool endsAlone;             // the ends read alone place the last fix right too
};

}  // namespace

TEST(DayPlacer, TheDaysOfHandMadeFiles) {
  const Case cases[] = {
      {"a flight over midnight goes on to the next day",
       {B("235958"), B("235959"), B("000000"), B("000001")},
       {At(0, 23, 59, 58), At(0, 23, 59, 59), At(1, 0, 0, 0), At(1, 0, 0, 1)},
       {},
       {},
       {},
       nullptr,
       true},
      {"a two-day memory: the second day, earlier in the day, is the next day",
       {B("150000"), B("150001"), B("090000"), B("090001"), B("090002")},
       {At(0, 15, 0, 0), At(0, 15, 0, 1), At(1, 9, 0, 0), At(1, 9, 0, 1), At(1, 9, 0, 2)},
       {},
       {},
       {"gap"},
       nullptr,
       true},
      {"one fix an hour early between fixes a second apart",
       {B("100000"), B("100001"), B("090002"), B("100003"), B("100004")},
       {At(0, 10, 0, 0), At(0, 10, 0, 1), At(0, 9, 0, 2), At(0, 10, 0, 3), At(0, 10, 0, 4)},
       {},
       {5},
       {"time-backwards"},
       "1 fix stamped early, at line 5",
       true},
      {"one fix five minutes early: no gap beside it",
       {B("100000"), B("100001"), B("095502"), B("100003")},
       {At(0, 10, 0, 0), At(0, 10, 0, 1), At(0, 9, 55, 2), At(0, 10, 0, 3)},
       {},
       {5},
       {"time-backwards"},
       "1 fix stamped early, at line 5",
       true},
      {"three fixes in a row an hour early",
       {B("100000"), B("090001"), B("090002"), B("090003"), B("100004")},
       {At(0, 10, 0, 0), At(0, 9, 0, 1), At(0, 9, 0, 2), At(0, 9, 0, 3), At(0, 10, 0, 4)},
       {},
       {4, 5, 6},
       {"time-backwards"},
       "3 fixes stamped early, at lines 4, 5 and 6",
       true},
      {"a phone app's two single fixes an hour early, minutes apart",
       {B("052800"), B("052801"), B("042707"), B("052803"), B("052900"), B("042910"), B("052911")},
       {At(0, 5, 28, 0), At(0, 5, 28, 1), At(0, 4, 27, 7), At(0, 5, 28, 3), At(0, 5, 29, 0),
        At(0, 4, 29, 10), At(0, 5, 29, 11)},
       {},
       {5, 8},
       {"gap", "time-backwards"},
       "2 fixes stamped early, at lines 5 and 8",
       true},
      {"one fix an hour late",
       {B("100000"), B("100001"), B("110002"), B("100003")},
       {At(0, 10, 0, 0), At(0, 10, 0, 1), At(0, 11, 0, 2), At(0, 10, 0, 3)},
       {},
       {5},
       {"time-backwards"},
       "1 fix stamped late, at line 5",
       true},
      {"after midnight, one fix stamped an hour early, before midnight",
       {B("235959"), B("000000"), B("230001"), B("000002")},
       {At(0, 23, 59, 59), At(1, 0, 0, 0), At(0, 23, 0, 1), At(1, 0, 0, 2)},
       {},
       {5},
       {"time-backwards"},
       "1 fix stamped early, at line 5",
       true},
      {"before midnight, one fix an hour early, then the line goes on after midnight",
       {B("235958"), B("235959"), B("225959"), B("000001")},
       {At(0, 23, 59, 58), At(0, 23, 59, 59), At(0, 22, 59, 59), At(1, 0, 0, 1)},
       {},
       {5},
       {"time-backwards"},
       "1 fix stamped early, at line 5",
       true},
      {"a step back of five minutes that the fixes go on from stays on the day",
       {B("100000"), B("100001"), B("095502"), B("095503"), B("095504"), B("095505"), B("095506"),
        B("095507")},
       {At(0, 10, 0, 0), At(0, 10, 0, 1), At(0, 9, 55, 2), At(0, 9, 55, 3), At(0, 9, 55, 4),
        At(0, 9, 55, 5), At(0, 9, 55, 6), At(0, 9, 55, 7)},
       {},
       {},
       {"time-backwards"},
       "1 fix back in time, the first at 09:55:02, the longest step 299 s back",
       true},
      {"a short recording, then a long pause: the next day's first recording",
       {B("150000"), B("150001"), B("090000"), B("090001"), B("153000")},
       {At(0, 15, 0, 0), At(0, 15, 0, 1), At(1, 9, 0, 0), At(1, 9, 0, 1), At(1, 15, 30, 0)},
       {},
       {},
       {"gap"},
       nullptr,
       false},
      {"a date record still decides: the fix after it is on its day",
       {B("100000"), B("100001"), "HFDTE160724", B("090002"), B("100003")},
       {At(0, 10, 0, 0), At(0, 10, 0, 1), At(1, 9, 0, 2), At(1, 10, 0, 3)},
       {},
       {},
       {"gap"},
       nullptr,
       true},
      {"an event stamped an hour early moves no day",
       {B("100000"), "E090001PEV", B("100002")},
       {At(0, 10, 0, 0), At(0, 10, 0, 2)},
       {At(0, 9, 0, 1)},
       {},
       {},
       nullptr,
       true},
      {"an event after midnight, before the fix after it, is on the next day",
       {B("235959"), "E000001PEV", B("000002")},
       {At(0, 23, 59, 59), At(1, 0, 0, 2)},
       {At(1, 0, 0, 1)},
       {},
       {},
       nullptr,
       true},
  };
  TCheckLimits limits;
  limits.minFixes = 1;
  limits.maxInterval_s = kDay;  // a handful of fixes has no typical interval
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string bytes = "AXXX\r\nHFDTE150724\r\n";
    for (const std::string& record : c.records) bytes += record + "\r\n";
    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgc(bytes, rmWHOLE, flight, error)) << error.Text();
    ASSERT_EQ(flight.fixes.size(), c.fixes.size());
    for (size_t i = 0; i < c.fixes.size(); ++i)
      EXPECT_EQ(flight.fixes[i].time - kJuly15, c.fixes[i]) << "fix " << i;
    ASSERT_EQ(flight.events.size(), c.events.size());
    for (size_t i = 0; i < c.events.size(); ++i)
      EXPECT_EQ(flight.events[i].time - kJuly15, c.events[i]) << "event " << i;
    std::vector<size_t> offLine;
    for (const TOutOfLineFix& off : flight.outOfLine) {
      offLine.push_back(off.line);
      EXPECT_TRUE(flight.fixes[off.fix].outOfLine);
    }
    EXPECT_EQ(offLine, c.offLine);

    const TFlightCheck check = CheckFlight(flight, nullptr, limits);
    EXPECT_EQ(check.WarningNames(), c.warnings);
    for (const TWarning& w : check.warnings) {
      if (w.kind == wkTIME_BACKWARDS && c.timeBackwards) {
        EXPECT_EQ(w.text, c.timeBackwards);
      }
    }
    // The flight's time is that of its fixes on the line.
    EXPECT_EQ(check.first - kJuly15, c.fixes.front());
    EXPECT_EQ(check.last - kJuly15, c.fixes.back());

    if (!c.endsAlone) continue;
    ASSERT_TRUE(ReadIgc(bytes, rmFIRST_AND_LAST, flight, error)) << error.Text();
    ASSERT_EQ(flight.fixes.size(), 2u);
    EXPECT_EQ(flight.fixes.front().time - kJuly15, c.fixes.front());
    EXPECT_EQ(flight.fixes.back().time - kJuly15, c.fixes.back());
  }
}

TEST(DayPlacer, AGlitchIsARunOfAFewFixesOrSecondsOnly) {
  // From 10:00:00 a fix a second; then `run` fixes an hour early, `quarters` quarters of a
  // second apart (a time of day has whole seconds), then the line again.
  struct Row {
    const char* legend;
    int run, quarters;
    bool glitch;
  };
  const Row rows[] = {
      {"five fixes", 5, 4, true},
      {"six fixes over ten seconds: the clock was set back", 6, 8, false},
      {"twenty fixes within five seconds (a logger of four fixes a second)", 20, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    TDayPlacer days;
    days.Fix(36000);
    days.Fix(36001);
    for (int i = 0; i < row.run; ++i) days.Fix(32402 + i * row.quarters / 4);
    days.Fix(36003);
    const std::vector<TPlacedStamp> placed = days.Place();
    ASSERT_EQ(placed.size(), static_cast<size_t>(row.run + 3));
    for (int i = 0; i < row.run; ++i)
      EXPECT_EQ(placed[2 + i].line, row.glitch ? lpEARLY : lpON_LINE) << i;
    // A glitch leaves the line on its day; a clock set back by an hour is the next day.
    EXPECT_EQ(placed.back().time, 36003 + (row.glitch ? 0 : kDay));
  }
}
