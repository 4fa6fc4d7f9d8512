// The checks of a flight: a clean flight raises nothing, each fault raises its own named
// warning with its figures, and the task's date and window are checked when a task is given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "desk/Checks.h"
#include "desk/DeskSettings.h"
#include "desk/IgcReader.h"
#include "desk/Register.h"
#include "desk/TaskWindowLookup.h"
#include "support/NotAFile.h"
#include "support/TempDir.h"

namespace {

constexpr int32_t kJuly15 = 1721001600;  // 2024-07-15 00:00:00 UTC
// 10:00:00 of that day, so fix i of an unchanged flight lies i seconds after ten.
constexpr int32_t kTen = kJuly15 + 36000;

// A flight of `count` fixes from 10:00:00, one a second, moving north by about 10 m a second
// at 1000 m; `change` alters fix i before it is added.
TIgcFlight Flight(int count, const std::function<void(int, TIgcFix&)>& change = {}) {
  // The date stays 15 July whatever `change` does to the times, so a case that moves the whole
  // flight to another day has to set the date as well. Unchanged fixes go 0.00009 degrees north
  // each second, which is 10 m at 111195 m to the degree.
  TIgcFlight flight;
  flight.date = TIgcDate{2024, 7, 15};
  for (int i = 0; i < count; ++i) {
    TIgcFix fix;
    fix.time = kTen + i;
    fix.latitude = 45.0 + i * 0.00009;
    fix.longitude = 6.0;
    fix.pressureAltitude_m = 1000;
    fix.gnssAltitude_m = 1000;
    if (change) change(i, fix);
    flight.fixes.push_back(fix);
  }
  return flight;
}

std::vector<std::string> Names(const TFlightCheck& check) {
  return check.WarningNames();
}

}  // namespace

TEST(Checks, EachFaultRaisesItsOwnWarning) {
  // The window opens on the second of the first fix, so an unchanged hour lies inside it, and the
  // date and window checks stay quiet unless a case moves the times or the date.
  const TTaskWindow task = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:30:00");
  ASSERT_TRUE(task.readable);
  struct Case {
    const char* legend;
    TIgcFlight flight;
    std::vector<std::string> warnings;
    // Compared with the front of the list alone: in a case with two warnings the words of the
    // second are not checked here.
    const char* firstText;  // the words of the first warning
  };
  const Case cases[] = {
      {"a clean hour", Flight(3600), {}, ""},
      {"two minutes without a fix",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Fix 1200 stays at 10:20:00 and fix 1201 moves from 10:20:01 to 10:22:00, a step
                // of 120 s. The later fixes move along with it, so there is one gap and no step
                // back.
                if (i > 1200) f.time += 119;
              }),
       {"gap"},
       "no fix for 0:02:00, from 10:20:00 to 10:22:00"},
      {"50 s is not yet a gap",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // The step from fix 1199 to fix 1200 becomes 1 + 49 = 50 s, which must still pass.
                if (i >= 1200) f.time += 49;
              }),
       {},
       ""},
      {"30 fixes", Flight(30), {"too-few-fixes"}, "only 30 fixes (at least 50 expected)"},
      {"a fix every 5 s, as many loggers log",
       Flight(600, [](int i, TIgcFix& f) { f.time = kTen + 5 * i; }),
       {},
       ""},
      {"a fix every 10 s, the longest allowed",
       Flight(600, [](int i, TIgcFix& f) { f.time = kTen + 10 * i; }),
       {},
       ""},
      {"a fix every 11 s",
       Flight(600, [](int i, TIgcFix& f) { f.time = kTen + 11 * i; }),
       {"interval"},
       "a fix every 11 s (at most 10 s expected)"},
      {"another day",
       [] {
         // Times and date both go back one day, so the file agrees with itself and differs from
         // the task. No fix is left in the window either, hence the second warning.
         TIgcFlight f = Flight(3600, [](int, TIgcFix& x) { x.time -= 86400; });
         f.date = TIgcDate{2024, 7, 14};
         return f;
       }(),
       {"date-mismatch", "window-not-covered"},
       "flight of 2024/07/14, task of 2024/07/15"},
      {"before the window",
       Flight(3600, [](int, TIgcFix& f) { f.time -= 4 * 3600; }),
       {"window-not-covered"},
       "no fix in the task window 10:00:00-17:30:00 (the track runs 06:00:00-06:59:59)"},
      {"12 km up",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Fixes 100 to 109 are the ten reported, the first at 10:01:40. The GNSS altitude
                // alone is raised, so one altitude out of range is enough, and the 11 km step
                // upwards must not count as a speed spike.
                if (i >= 100 && i < 110) f.gnssAltitude_m = 12000;
              }),
       {"altitude-range"},
       "10 fixes outside -600 to 10000 m, the first at 10:01:40 (12000 m)"},
      {"deep below the sea",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // One metre below the lower limit, and this time in the pressure altitude alone,
                // so each of the two altitudes has to be looked at.
                if (i == 7) f.pressureAltitude_m = -601;
              }),
       {"altitude-range"},
       "1 fix outside -600 to 10000 m, the first at 10:00:07 (-601 m)"},
      {"a jump of 2 km",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // The way out is 0.018 + 0.00009 degrees in one second, about 2012 m. The way
                // back, about 1992 m, is also too fast, yet a fix thrown off and back counts as
                // one jump.
                if (i == 500) f.latitude += 0.018;
              }),
       {"speed-spike"},
       "1 jump faster than 100 m/s, the fastest 2012 m/s at 10:08:20"},
      {"two jumps, and a track that goes on 3 km off",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Two single fixes thrown east by about 1570 m, since a degree of longitude is
                // shorter by the cosine of the latitude. Both are slower than the shift below, so
                // the text does not name their times.
                if (i == 500 || i == 2000) f.longitude += 0.02;
                // The track does not come back from this shift. The step is 0.02709 degrees, or
                // 3012 m in one second, and the time expected for it, 10:49:59, is that of fix
                // 2999, the last one before the shift.
                if (i >= 3000) f.latitude += 0.027;
              }),
       {"speed-spike"},
       "3 jumps faster than 100 m/s, the fastest 3012 m/s at 10:49:59"},
      {"a steady 101 m/s, straight",
       Flight(3600, [](int i, TIgcFix& f) { f.latitude = 45.0 + i * 101.0 / 111195.0; }),
       {},
       ""},
      {"a steady 101 m/s, circling a 300 m radius, a fix every second",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // At 101 m/s on a 300 m radius the track turns 0.337 rad a second, and the
                // straight line between two fixes is still about 100.5 m. Each step is thus over
                // 100 m/s, and a steady speed must not be taken for a jump even when the direction
                // keeps changing.
                const double turn = i * 101.0 / 300.0;
                f.latitude = 45.0 + 300.0 * std::sin(turn) / 111195.0;
                // Metres east become degrees with the cosine of 45 degrees (57.2958 degrees to the
                // radian); without it the circle would be an ellipse and the speed would not be
                // steady.
                f.longitude = 6.0 + 300.0 * std::cos(turn) / (111195.0 * std::cos(45.0 / 57.2958));
              }),
       {},
       ""},
      {"a fix thrown 2 km off and back with a fix every 4 s",
       Flight(900,
              [](int i, TIgcFix& f) {
                f.time = kTen + 4 * i;
                // 40 m north for every 4 s keeps the ordinary speed at 10 m/s.
                f.latitude = 45.0 + i * 40.0 / 111195.0;
                // 0.03 degrees of longitude are about 2354 m here. Over the 4 s between fixes that
                // gives 589 m/s, so the speed must be divided by the real interval and not by one
                // second. Fix 300 lies at 1200 s, which is 10:20:00.
                if (i == 300) f.longitude += 0.03;
              }),
       {"speed-spike"},
       "1 jump faster than 100 m/s, the fastest 589 m/s at 10:20:00"},
      {"a fix 8 s back in time",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Fix 1000 moves from 10:16:40 to 10:16:31, and the fix before it is at 10:16:39,
                // so the step is 8 s back though the time was changed by 9.
                if (i == 1000) f.time -= 9;
              }),
       {"time-backwards"},
       "1 fix back in time, the first at 10:16:31, the longest step 8 s back"},
      {"a fix of the second before is a logger's habit",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Fix 50 lands on second 48, one second before fix 49. This happens 36 times in
                // the flight, and steps of one second back must raise nothing however often they
                // come.
                if (i % 100 == 50) f.time -= 2;
              }),
       {},
       ""},
      {"40 fixes with one time",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Fixes 1000 to 1039 share second 1000. Fix 1040 keeps its own time, so the clock
                // then leaps 40 s, too little for a gap, and the stuck clock is the one warning.
                if (i >= 1000 && i < 1040) f.time = kTen + 1000;
              }),
       {"stuck-clock"},
       "40 fixes in a row with the one time 10:16:40"},
      {"9 fixes with one time",
       Flight(3600,
              [](int i, TIgcFix& f) {
                // Fixes 1000 to 1008 share one time: a short run of equal times is tolerated.
                if (i >= 1000 && i < 1009) f.time = kTen + 1000;
              }),
       {},
       ""},
      {"two damaged records skipped",
       [] {
         TIgcFlight f = Flight(3600);
         // Set by hand, since no file is read here. The fixes themselves are untouched, so the
         // count and the line numbers in the text can come from this list alone.
         f.damagedLines = {12, 40};
         return f;
       }(),
       {"damaged-records"},
       "2 damaged B records skipped: lines 12 and 40"},
      {"twelve damaged records skipped",
       [] {
         TIgcFlight f = Flight(3600);
         // Twelve lines, of which the text names ten and counts the other two, so a badly damaged
         // file does not give an endless message.
         f.damagedLines = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
         return f;
       }(),
       {"damaged-records"},
       "12 damaged B records skipped: lines 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 and 2 more"},
      {"flagged invalid",
       Flight(3600, [](int i, TIgcFix& f) { f.valid = i % 100 != 0; }),
       {"invalid-fixes"},
       "36 fixes flagged invalid (V) by the logger"},
      {"no date in the file",
       [] {
         TIgcFlight f = Flight(3600);
         // The fixes still carry full times on the task's day, and the missing date must be
         // reported all the same. The window check goes by the fixes and stays quiet.
         f.date.reset();
         return f;
       }(),
       {"date-mismatch"},
       "the file gives no flight date (task of 2024/07/15)"},
      {"a download that did not end whole",
       [] {
         TIgcFlight f = Flight(3600);
         // The words set here are what follows the colon in the warning.
         f.incomplete = "256 track points missing";
         return f;
       }(),
       {"incomplete"},
       "the download did not end whole: 256 track points missing"},
      {"a download that did not end whole, nothing more known",
       [] {
         TIgcFlight f = Flight(3600);
         // Set but empty differs from not set: the flight still counts as incomplete, and the text
         // ends without a colon.
         f.incomplete = "";
         return f;
       }(),
       {"incomplete"},
       "the download did not end whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TFlightCheck check = CheckFlight(c.flight, &task);
    EXPECT_EQ(Names(check), c.warnings);
    if (!c.warnings.empty()) {
      // The comparison above does not stop the test when the lists differ, so this keeps front()
      // from being called on an empty list.
      ASSERT_FALSE(check.warnings.empty());
      EXPECT_EQ(check.warnings.front().text, c.firstText);
    }
  }
}

TEST(Checks, AFlightIsOfTheTasksDayWhenAFixLiesOnItOrInTheWindow) {
  // An hour from 23:30 on the 15th over UTC midnight, dated by its first fix.
  const TIgcFlight overMidnight = Flight(3600, [](int, TIgcFix& f) { f.time += 13 * 3600 + 1800; });
  struct Case {
    const char *legend, *date, *from, *to;
    // A null pointer rather than an empty string stands for "no such warning", and the loop below
    // branches on it.
    const char* mismatch;  // the warning's words; nullptr: no date-mismatch
  };
  // Hours past 24 run on into the following days: 22:00:00 to 30:00:00 ends at 06:00 on the 16th,
  // and 48:00:00 counted from the 14th is the midnight that begins the 16th. That last window
  // holds the fixes from 23:30 on, so the flight belongs to the task of the 14th though no fix
  // lies on that day.
  const Case cases[] = {
      {"the day it took off", "2024/07/15", "10:00:00", "17:30:00", nullptr},
      {"the day after midnight", "2024/07/16", "10:00:00", "17:30:00", nullptr},
      {"a window over midnight", "2024/07/15", "22:00:00", "30:00:00", nullptr},
      {"a window of the day before, run past its midnight", "2024/07/14", "12:00:00", "48:00:00",
       nullptr},
      {"two days later", "2024/07/17", "10:00:00", "17:30:00",
       "flight of 2024/07/15 to 2024/07/16, task of 2024/07/17"},
      {"the day before", "2024/07/14", "10:00:00", "17:30:00",
       "flight of 2024/07/15 to 2024/07/16, task of 2024/07/14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TTaskWindow window = TaskWindowOf("01", c.date, c.from, c.to);
    ASSERT_TRUE(window.readable);
    const TFlightCheck check = CheckFlight(overMidnight, &window);
    // Searched by kind because a case may carry other warnings too: the task of the 16th matches
    // by its day, while its window from 10:00 holds no fix.
    const auto found = std::find_if(check.warnings.begin(), check.warnings.end(),
                                    [](const TWarning& w) { return w.kind == wkDATE_MISMATCH; });
    if (c.mismatch) {
      ASSERT_NE(found, check.warnings.end());
      EXPECT_EQ(found->text, c.mismatch);
    } else {
      // The text is streamed on failure alone, when `found` points at a warning; on success the
      // end iterator is not dereferenced.
      EXPECT_EQ(found, check.warnings.end()) << found->text;
    }
  }
}

TEST(Checks, AWindowAndATrackOfTwoDaysNameTheirDates) {
  // 00:00:11 to 00:14:12 on the 15th.
  const TIgcFlight flight = Flight(842, [](int, TIgcFix& f) { f.time -= 36000 - 11; });
  struct Case {
    const char *legend, *date, *from, *to;
    const char* text;  // of window-not-covered
  };
  // In the first case the clock times of window and track overlap, so without the dates the
  // message would contradict itself. In the second the window's end, 24:00:00, is shown as
  // 00:00:00 of the next day, 11 s before the first fix. When both lie on one day the dates are
  // left out.
  const Case cases[] = {
      {"the window of the next day at the track's times", "2024/07/16", "00:00:00", "00:20:00",
       "no fix in the task window 2024/07/16 00:00:00-00:20:00 (the track runs 2024/07/15 "
       "00:00:11-00:14:12)"},
      {"a window of the day before over midnight, ending before the track", "2024/07/14",
       "23:00:00", "24:00:00",
       "no fix in the task window 2024/07/14 23:00:00-00:00:00 (next day) (the track runs "
       "2024/07/15 00:00:11-00:14:12)"},
      {"one day: no dates", "2024/07/15", "10:00:00", "11:00:00",
       "no fix in the task window 10:00:00-11:00:00 (the track runs 00:00:11-00:14:12)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TTaskWindow window = TaskWindowOf("01", c.date, c.from, c.to);
    ASSERT_TRUE(window.readable);
    const TFlightCheck check = CheckFlight(flight, &window);
    const auto found =
        std::find_if(check.warnings.begin(), check.warnings.end(),
                     [](const TWarning& w) { return w.kind == wkWINDOW_NOT_COVERED; });
    // Each of the three windows misses the track, so the warning must be there before its text is
    // read.
    ASSERT_NE(found, check.warnings.end());
    EXPECT_EQ(found->text, c.text);
  }
}

TEST(Checks, FiguresOfEachGapAndTheFlight) {
  // Gaps at 10:10 (60 s) and 10:30 (300 s); the window ends at 10:20, so with the task only
  // the first one counts.
  TIgcFlight flight = Flight(3600, [](int i, TIgcFix& f) {
    // The step from fix 599 to fix 600 becomes 1 + 59 = 60 s.
    if (i >= 600) f.time += 59;
    // Added on top of the 59 s, so the step from fix 1799 to fix 1800 is 1 + 299 = 300 s, not 359.
    if (i >= 1800) f.time += 299;
  });
  TFlightCheck check = CheckFlight(flight);
  ASSERT_EQ(check.gaps.size(), 2u);
  // A gap starts at the last fix before the hole, here 10:09:59, and its length runs from that fix
  // to the next one.
  EXPECT_EQ(check.gaps[0].from, kTen + 599);
  EXPECT_EQ(check.gaps[0].Seconds(), 60);
  EXPECT_EQ(check.gaps[1].Seconds(), 300);
  EXPECT_EQ(check.fixes, 3600u);
  EXPECT_EQ(check.first, kTen);
  // Both shifts add up at the end of the track: 3957 s after ten, or 11:05:57.
  EXPECT_EQ(check.last, kTen + 3599 + 59 + 299);
  EXPECT_EQ(check.interval_s, 1);
  EXPECT_EQ(check.Has(wkGAP), true);
  // The list holds one warning for each gap, whereas the names give a kind once: the real flight
  // with the middle landing has two holes and a single "gap" below.
  EXPECT_EQ(check.warnings.size(), 2u);  // each gap its own warning

  // The second gap begins at fix 1799, which now lies at 10:30:58, after this window has closed.
  const TTaskWindow early = TaskWindowOf("01", "2024/07/15", "10:00:00", "10:20:00");
  check = CheckFlight(flight, &early);
  ASSERT_EQ(check.gaps.size(), 1u);
  EXPECT_EQ(check.gaps[0].Seconds(), 60);
}

TEST(Checks, LimitsComeFromTheirTable) {
  TCheckLimits limits;
  // The shift below makes one step of 11 s, just over this limit and well under the default, and
  // 3600 fixes are fewer than the 5000 asked for. The same flight checked with the defaults must
  // therefore raise nothing, which shows that both warnings came from this table.
  limits.maxGap_s = 10;
  limits.minFixes = 5000;
  const TIgcFlight flight = Flight(3600, [](int i, TIgcFix& f) {
    if (i >= 100) f.time += 10;
  });
  EXPECT_EQ(Names(CheckFlight(flight, nullptr, limits)),
            (std::vector<std::string>{"gap", "too-few-fixes"}));
  EXPECT_EQ(Names(CheckFlight(flight)), std::vector<std::string>{});
}

TEST(Checks, RealFlightsReadWholeRaiseOnlyWhatTheirLinesShow) {
  const auto dir = FlightsDir();
  // The flights are optional data, so their absence skips the test instead of failing it.
  if (dir.empty()) GTEST_SKIP() << "no real flights";
  struct Case {
    const char* file;
    size_t fixes;       // the file's B lines
    const char* first;  // the first and the last B line's time, on the day the H record and
    const char* last;   // UTC midnight give it
    std::vector<std::string> warnings;
  };
  // The figures from a reader of another program (igc-parser), and for the two files it
  // refuses (no A record; a blank after "HFDTEDATE:") from their lines. The warnings as the
  // lines show them: discontinuity.igc's 2207 s hole; bad-line.igc, 9 fixes of an excerpt with
  // a cut from 10:35:36 to 13:50:17; the middle landing's two holes of 143 s and 226 s; B
  // records flagged V (2, 3, 8, 4, 2 and 1 of them); 20211015.igc's fix of 09:02:06, 95 m
  // off its track, and then 378 m in the one second to 09:02:07; goigc-0026.igc's V fixes from
  // 12:34:21 to 12:34:28, followed by a fix of 12:34:21; the garbage pressure altitudes of
  // goigc-0248.igc (13272 m at its first fix); the last 51 fixes of no_time_increment.igc at
  // 10:24:03. Gliders and paragliders that log every 2 to 8 s, and the NZ glider's circles at 5 s,
  // raise nothing.
  const Case cases[] = {
      {"1G_77fv6m71.igc", 4047, "2017/07/15 10:18:26", "2017/07/15 14:39:10", {}},
      {"2016-11-08-xcs-aaa-02.igc", 6752, "2016/11/08 22:43:17", "2016/11/09 04:43:01", {}},
      {"discontinuity.igc", 4708, "2019/03/20 13:12:26", "2019/03/20 15:41:48", {"gap"}},
      {"fai.igc", 26752, "2019/06/28 10:29:06", "2019/06/28 17:54:57", {}},
      {"freeflight-xcontest-465.33.igc", 38675, "2018/10/12 09:36:09", "2018/10/12 20:20:48", {}},
      {"skytraxx21-2023-04-15.igc", 2008, "2023/04/15 07:39:37", "2023/04/15 08:13:04", {}},
      {"more/2018-04-14-fla-6ng-01.igc",
       2804,
       "2018/04/14 10:12:31",
       "2018/04/14 13:20:31",
       {"invalid-fixes"}},
      {"more/20180427.igc", 1831, "2018/04/27 13:35:15", "2018/04/27 16:03:25", {}},
      {"more/20211015.igc",
       4886,
       "2021/04/17 08:39:20",
       "2021/04/17 10:00:45",
       {"speed-spike", "invalid-fixes"}},
      {"more/27GLQKF3.igc", 1070, "2022/07/16 19:41:31", "2022/07/16 21:11:20", {}},
      {"more/92HV66G1.igc", 2470, "2019/02/17 17:32:57", "2019/02/17 19:34:25", {}},
      {"more/MD_85ugkjj1.IGC", 8924, "2018/05/30 11:09:54", "2018/05/30 16:16:24", {}},
      {"more/bad-line.igc",
       9,
       "2022/08/05 10:35:32",
       "2022/08/05 13:50:21",
       {"gap", "too-few-fixes"}},
      {"more/flight_with_middle_landing.igc",
       14819,
       "2019/03/09 11:23:18",
       "2019/03/09 15:36:32",
       {"gap"}},
      {"more/goigc-0005.igc", 770, "2023/10/08 12:05:26", "2023/10/08 13:09:32", {}},
      {"more/goigc-0021.igc", 357, "2023/10/10 16:19:14", "2023/10/10 16:31:06", {}},
      {"more/goigc-0026.igc",
       876,
       "2023/10/08 12:34:01",
       "2023/10/08 12:48:36",
       {"invalid-fixes", "time-backwards"}},
      {"more/goigc-0074.igc", 958, "2023/10/01 09:52:11", "2023/10/01 10:20:20", {}},
      {"more/goigc-0097.igc", 6928, "2023/10/07 05:29:05", "2023/10/07 07:24:32", {}},
      {"more/goigc-0108.igc", 1325, "2023/10/08 01:45:46", "2023/10/08 02:07:50", {}},
      {"more/goigc-0120.igc", 5016, "2023/10/08 08:33:05", "2023/10/08 09:56:40", {}},
      {"more/goigc-0162.igc", 1657, "2023/10/07 07:39:02", "2023/10/07 08:06:38", {}},
      {"more/goigc-0167.igc", 3555, "2023/10/01 13:16:21", "2023/10/01 14:15:35", {}},
      {"more/goigc-0183.igc", 32942, "2023/10/11 10:23:43", "2023/10/11 19:32:44", {}},
      {"more/goigc-0186.igc", 4677, "2023/10/07 11:45:09", "2023/10/07 13:03:25", {}},
      {"more/goigc-0195.igc", 1022, "2023/10/02 02:33:52", "2023/10/02 02:50:55", {}},
      {"more/goigc-0237.igc", 194, "2023/10/04 14:30:07", "2023/10/04 14:57:12", {}},
      {"more/goigc-0248.igc",
       14563,
       "2023/10/02 10:45:56",
       "2023/10/02 14:48:38",
       {"altitude-range"}},
      {"more/goigc-0252.igc", 2505, "2023/10/03 12:52:06", "2023/10/03 13:34:04", {}},
      {"more/invalid_a_field.igc", 10476, "2019/09/16 10:41:06", "2019/09/16 13:40:16", {}},
      {"more/lad_lod_extensions.igc", 424, "2023/02/20 16:46:59", "2023/02/20 16:54:18", {}},
      {"more/lev15-1_77fv6kh1.igc",
       22468,
       "2017/07/15 08:37:56",
       "2017/07/15 14:53:32",
       {"invalid-fixes"}},
      {"more/lev15-E1_77ff85b1.igc", 4153, "2017/07/15 10:09:57", "2017/07/15 14:41:07", {}},
      {"more/lev15-JM_77fg1bg1.IGC",
       4465,
       "2017/07/15 10:02:08",
       "2017/07/15 15:02:52",
       {"invalid-fixes"}},
      {"more/lev15-P9_77fl1kd1.IGC", 4386, "2017/07/15 09:47:29", "2017/07/15 14:46:18", {}},
      {"more/lev15-sq_2017-07-15-fla-3jv-01.igc",
       2511,
       "2017/07/15 09:47:01",
       "2017/07/15 12:37:21",
       {"invalid-fixes"}},
      {"more/lev17-1R_2017-07-17-xcs-aaa-01.igc",
       6618,
       "2017/07/17 13:53:04",
       "2017/07/17 17:05:42",
       {}},
      {"more/lev17-WJ_tag2_elenamascus.igc",
       3233,
       "2017/07/17 14:05:27",
       "2017/07/17 17:45:03",
       {}},
      {"more/new_date_format.igc", 107, "2018/04/03 12:00:00", "2018/04/03 12:01:46", {}},
      {"more/new_zealand.igc", 5367, "2009/11/06 23:48:08", "2009/11/07 04:08:30", {}},
      {"more/no_time_increment.igc",
       200,
       "2003/02/01 10:16:48",
       "2003/02/01 10:24:03",
       {"stuck-clock"}},
      {"more/olsztyn.igc", 2469, "2011/09/02 10:16:43", "2011/09/02 15:12:42", {}},
      {"more/skydrop-2019-04-15.igc", 533, "2019/04/15 08:31:44", "2019/04/15 08:40:42", {}},
      {"more/xctrack-2020-09-04.igc", 583, "2020/09/04 16:27:53", "2020/09/04 16:37:35", {}},
  };
  // "yyyy/mm/dd hh:mm:ss" by the C library.
  auto text = [](int32_t t) {
    // gmtime_r takes a pointer to time_t, which may be wider than the 32-bit time of the log, so
    // the value is copied first.
    const time_t seconds = t;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char out[32];
    std::strftime(out, sizeof out, "%Y/%m/%d %H:%M:%S", &utc);
    return std::string(out);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TIgcFlight flight;
    TIgcError error;
    // A file that cannot be read ends the whole test here, and the files after it are not tried.
    ASSERT_TRUE(ReadIgcFile(dir / c.file, rmWHOLE, flight, error)) << error.Text();
    // No task is given, so the warnings expected above are about the track itself and leave out
    // date and window.
    const TFlightCheck check = CheckFlight(flight);
    EXPECT_EQ(check.fixes, c.fixes);
    EXPECT_EQ(text(check.first), c.first);
    EXPECT_EQ(text(check.last), c.last);
    std::string words;
    // Gathered for the failure message, so that a wrong list of names also shows the figures
    // behind it.
    for (const TWarning& w : check.warnings) words += std::string(w.Name()) + ": " + w.text + "\n";
    EXPECT_EQ(Names(check), c.warnings) << words;
  }
}

TEST(Checks, TheCompetitionsSettingsFromItsFile) {
  struct Case {
    const char* legend;
    const char* text;
    int32_t maxInterval_s;
    std::vector<std::string> notes;
  };
  // A value that cannot be used gives the default of 10 s and a note, never a limit of zero. When
  // a setting is repeated the first value stands, and an unknown name does not keep the good line
  // after it from being used.
  const Case cases[] = {
      {"empty", "", 10, {}},
      {"a tab", "max-interval\t20\n", 20, {}},
      {"blanks, a comment, CR LF, no last line end", "# ours\r\n\r\n  max-interval   4  ", 4, {}},
      {"a byte order mark", "\xEF\xBB\xBFmax-interval 3\n", 3, {}},
      {"the longest", "max-interval 3600", 3600, {}},
      {"not whole seconds",
       "max-interval 2.5\n",
       10,
       {"settings.tsv line 1: max-interval is whole seconds from 1 to 3600, not \"2.5\"; 10 s "
        "is used"}},
      {"no value",
       "\nmax-interval\n",
       10,
       {"settings.tsv line 2: max-interval is whole seconds from 1 to 3600, not \"\"; 10 s is "
        "used"}},
      {"zero",
       "max-interval 0",
       10,
       {"settings.tsv line 1: max-interval is whole seconds from 1 to 3600, not \"0\"; 10 s is "
        "used"}},
      {"given twice: the first stands",
       "max-interval 5\nmax-interval 7\n",
       5,
       {"settings.tsv line 2: max-interval given again (first on line 1), passed over"}},
      {"an unknown setting beside a good one",
       "max-gap 60\nmax-interval 6\n",
       6,
       {"settings.tsv line 1: unknown setting \"max-gap\", passed over (the settings are "
        "max-interval and security-wait)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> notes;
    const TDeskSettings settings = ParseDeskSettings(c.text, notes);
    EXPECT_EQ(settings.maxInterval_s, c.maxInterval_s);
    EXPECT_EQ(notes, c.notes);
    // The setting must also reach the limits that the checks work with, not just the parsed
    // settings.
    EXPECT_EQ(CheckLimitsOf(settings).maxInterval_s, c.maxInterval_s);
  }
  // The wait of an inbox file for its security record: whole seconds, 0 for none.
  const struct {
    const char* legend;
    const char* text;
    int32_t securityWait_s;
    // How many notes are expected; their words are not compared in this table.
    size_t notes;
  } waits[] = {
      {"none given", "max-interval 6\n", 60, 0},
      {"two minutes", "security-wait\t120\n", 120, 0},
      {"no wait", "security-wait 0\n", 0, 0},
      {"with a unit: the default", "security-wait 30 s\n", 60, 1},
      {"beyond an hour: the default", "security-wait 3601\n", 60, 1},
      {"given twice: the first stands", "security-wait 5\nsecurity-wait 9\n", 5, 1},
  };
  for (const auto& c : waits) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> notes;
    EXPECT_EQ(ParseDeskSettings(c.text, notes).securityWait_s, c.securityWait_s);
    EXPECT_EQ(notes.size(), c.notes);
  }

  // From the folder: none is the default without a word; one that cannot be read says so.
  TempDir folder;
  std::vector<std::string> notes;
  // A missing file is the ordinary case and must not leave a note, unlike one that is there and
  // cannot be read.
  EXPECT_EQ(LoadDeskSettings(folder.path(), notes), TDeskSettings{});
  EXPECT_TRUE(notes.empty());
  TempDir::Write(folder / "settings.tsv", "max-interval 30\n");
  EXPECT_EQ(LoadDeskSettings(folder.path(), notes).maxInterval_s, 30);
  EXPECT_TRUE(notes.empty());
  // A name that is no settings file is named at once, and its default used: it is not waited
  // for, nor read whole when it is large.
  for (const TNotAFile& c : NotAFileCases(TDeskSettings::kMaxFileBytes)) {
    SCOPED_TRACE(c.legend);
    // The maker needs a free name, so the file or the object of the round before is removed first.
    // For the symbolic link this removes the link and not the device behind it.
    std::filesystem::remove(folder / "settings.tsv");
    c.make(folder / "settings.tsv");
    // The same list serves every round, and the count of one note below holds only if it starts
    // empty.
    notes.clear();
    TDeskSettings settings;
    // A value that is not the default, so the comparison below fails if the load did not replace
    // the settings.
    settings.maxInterval_s = 1;
    EXPECT_TRUE(ReturnsAtOnce(folder / "settings.tsv",
                              [&] { settings = LoadDeskSettings(folder.path(), notes); }));
    EXPECT_EQ(settings, TDeskSettings{});
    ASSERT_EQ(notes.size(), 1u);
    // rfind from position 0 can match at the very start only, so this tests how the note begins.
    EXPECT_EQ(notes[0].rfind("settings.tsv cannot be read (it " + c.what, 0), 0u) << notes[0];
    // Words between the kind of file and this ending are left open.
    EXPECT_NE(notes[0].find("); the default 10 s is used for max-interval"), std::string::npos);
  }
}

TEST(Checks, TheRegisterChecksWithTheFoldersSettingsAndAgainWhenTheyChange) {
  TempDir folder;
  TempDir::Write(folder / "tasks.tsv", "01\t2024/07/15\t10:00:00\t17:30:00\r\n");
  // Logger 0042 belongs to competitor 007, "A B", which is how the flight file's name below begins
  // and ends; its T01 is the task of the line above.
  TempDir::Write(folder / "loggers.tsv", "0042\t007\tA B\r\n");
  TempDir::Write(folder / "007T01V1_A_B.igc", [] {
    std::string text = "AXXX\r\nHFDTE150724\r\n";
    // 100 fixes, one every 5 s from 10:00:00 to 10:08:15: enough of them, inside the window and
    // below the default limit of 10 s, so that the interval setting alone decides whether there is
    // a warning.
    for (int i = 0; i < 100; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "B10%02d%02d4500000N00600000EA0100001000\r\n", i * 5 / 60,
                    i * 5 % 60);
      text += line;
    }
    return text;
  }());
  TDeskFolder desk(folder.path());
  desk.Rescan();
  auto warnings = [&desk] {
    // Asked for anew on each call, so the lambda shows the register as it stands after the latest
    // scan.
    const TTaskRegister reg = desk.Register("01");
    EXPECT_EQ(reg.competitors.size(), 1u);
    // The expectation above lets the test go on, so an empty register must not be indexed; the "?"
    // then makes the comparison fail.
    return reg.competitors.empty() ? std::vector<std::string>{"?"}
                                   : reg.competitors[0].check.WarningNames();
  };
  EXPECT_EQ(warnings(), std::vector<std::string>{});
  TempDir::Write(folder / "settings.tsv", "max-interval 2\n");
  // The settings file is the one thing that changed, and the scan must report that as a change.
  // The 5 s interval now exceeds the limit of 2 s, although the flight file is the same.
  EXPECT_TRUE(desk.Rescan());
  EXPECT_EQ(desk.Settings().maxInterval_s, 2);
  EXPECT_EQ(warnings(), std::vector<std::string>{"interval"});
  TempDir::Write(folder / "settings.tsv", "max-interval two\n");
  desk.Rescan();
  // A value that cannot be read brings back the default of 10 s and not the 2 s that were in force
  // before, so the warning goes away and a note takes its place.
  EXPECT_EQ(warnings(), std::vector<std::string>{});
  ASSERT_EQ(desk.Notes().size(), 1u);
  EXPECT_EQ(desk.Notes()[0],
            "settings.tsv line 1: max-interval is whole seconds from 1 to 3600, not \"two\"; 10 s "
            "is used");
}
