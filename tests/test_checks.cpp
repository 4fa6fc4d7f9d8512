// The checks of a flight: a clean flight raises nothing, each fault raises its own named
// warning with its figures, and the task's date and window are checked when a task is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "desk/Checks.h"
#include "desk/IgcReader.h"
#include "desk/TaskWindow.h"
#include "support/TempDir.h"

namespace {

constexpr int32_t kJuly15 = 1721001600;  // 2024-07-15 00:00:00 UTC
constexpr int32_t kTen = kJuly15 + 36000;

// A flight of `count` fixes from 10:00:00, one a second, moving north by about 10 m a second
// at 1000 m; `change` alters fix i before it is added.
TIgcFlight Flight(int count, const std::function<void(int, TIgcFix&)>& change = {}) {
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
  const TTaskWindow task = TaskWindowOf("01", "2024/07/15", "10:00:00", "17:30:00");
  ASSERT_TRUE(task.readable);
  struct Case {
    const char* legend;
    TIgcFlight flight;
    std::vector<std::string> warnings;
    const char* firstText;  // the words of the first warning
  };
  const Case cases[] = {
      {"a clean hour", Flight(3600), {}, ""},
      {"two minutes without a fix",
       Flight(3600,
              [](int i, TIgcFix& f) {
                if (i > 1200) f.time += 119;
              }),
       {"gap"},
       "no fix for 0:02:00, from 10:20:00 to 10:22:00"},
      {"50 s is not yet a gap",
       Flight(3600,
              [](int i, TIgcFix& f) {
                if (i >= 1200) f.time += 49;
              }),
       {},
       ""},
      {"30 fixes", Flight(30), {"too-few-fixes"}, "only 30 fixes (at least 50 expected)"},
      {"a fix every 5 s",
       Flight(600, [](int i, TIgcFix& f) { f.time = kTen + 5 * i; }),
       {"interval"},
       "a fix every 5 s (every 1 s expected)"},
      {"another day",
       [] {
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
                if (i >= 100 && i < 110) f.gnssAltitude_m = 12000;
              }),
       {"altitude-range"},
       "10 fixes outside -600 to 10000 m, the first at 10:01:40 (12000 m)"},
      {"deep below the sea",
       Flight(3600,
              [](int i, TIgcFix& f) {
                if (i == 7) f.pressureAltitude_m = -601;
              }),
       {"altitude-range"},
       "1 fix outside -600 to 10000 m, the first at 10:00:07 (-601 m)"},
      {"a jump of 2 km",
       Flight(3600,
              [](int i, TIgcFix& f) {
                if (i == 500) f.latitude += 0.018;
              }),
       {"speed-spike"},
       "2 jumps faster than 100 m/s, the fastest 2012 m/s at 10:08:20"},
      {"flagged invalid",
       Flight(3600, [](int i, TIgcFix& f) { f.valid = i % 100 != 0; }),
       {"invalid-fixes"},
       "36 fixes flagged invalid (V) by the logger"},
      {"no date in the file",
       [] {
         TIgcFlight f = Flight(3600);
         f.date.reset();
         return f;
       }(),
       {"date-mismatch"},
       "the file gives no flight date (task of 2024/07/15)"},
      {"a download that did not end whole",
       [] {
         TIgcFlight f = Flight(3600);
         f.incomplete = "256 track points missing";
         return f;
       }(),
       {"incomplete"},
       "the download did not end whole: 256 track points missing"},
      {"a download that did not end whole, nothing more known",
       [] {
         TIgcFlight f = Flight(3600);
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
    const char* mismatch;  // the warning's words; nullptr: no date-mismatch
  };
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
    const auto found = std::find_if(check.warnings.begin(), check.warnings.end(),
                                    [](const TWarning& w) { return w.kind == wkDATE_MISMATCH; });
    if (c.mismatch) {
      ASSERT_NE(found, check.warnings.end());
      EXPECT_EQ(found->text, c.mismatch);
    } else {
      EXPECT_EQ(found, check.warnings.end()) << found->text;
    }
  }
}

TEST(Checks, FiguresOfEachGapAndTheFlight) {
  // Gaps at 10:10 (60 s) and 10:30 (300 s); the window ends at 10:20, so with the task only
  // the first one counts.
  TIgcFlight flight = Flight(3600, [](int i, TIgcFix& f) {
    if (i >= 600) f.time += 59;
    if (i >= 1800) f.time += 299;
  });
  TFlightCheck check = CheckFlight(flight);
  ASSERT_EQ(check.gaps.size(), 2u);
  EXPECT_EQ(check.gaps[0].from, kTen + 599);
  EXPECT_EQ(check.gaps[0].Seconds(), 60);
  EXPECT_EQ(check.gaps[1].Seconds(), 300);
  EXPECT_EQ(check.fixes, 3600u);
  EXPECT_EQ(check.first, kTen);
  EXPECT_EQ(check.last, kTen + 3599 + 59 + 299);
  EXPECT_EQ(check.interval_s, 1);
  EXPECT_EQ(check.Has(wkGAP), true);
  EXPECT_EQ(check.warnings.size(), 2u);  // each gap its own warning

  const TTaskWindow early = TaskWindowOf("01", "2024/07/15", "10:00:00", "10:20:00");
  check = CheckFlight(flight, &early);
  ASSERT_EQ(check.gaps.size(), 1u);
  EXPECT_EQ(check.gaps[0].Seconds(), 60);
}

TEST(Checks, LimitsComeFromTheirTable) {
  TCheckLimits limits;
  limits.maxGap_s = 10;
  limits.minFixes = 5000;
  const TIgcFlight flight = Flight(3600, [](int i, TIgcFix& f) {
    if (i >= 100) f.time += 10;
  });
  EXPECT_EQ(Names(CheckFlight(flight, nullptr, limits)),
            (std::vector<std::string>{"gap", "too-few-fixes"}));
  EXPECT_EQ(Names(CheckFlight(flight)), std::vector<std::string>{});
}

TEST(Checks, RealFlightsRaiseOnlyWhatTheirNotesSay) {
  const auto dir = FlightsDir();
  if (dir.empty()) GTEST_SKIP() << "no real flights";
  struct Case {
    const char* file;
    std::vector<std::string> warnings;
  };
  // The 2207 s hole of discontinuity.igc; the gliders log every 4 and 5 seconds (the median:
  // the NZ glider logs every second near its start), and the NZ flight steps 109 m in the
  // second to 23:09:21 and 33 m in the next.
  const Case cases[] = {
      {"discontinuity.igc", {"gap"}},
      {"skytraxx21-2023-04-15.igc", {}},
      {"freeflight-xcontest-465.33.igc", {}},
      {"fai.igc", {}},
      {"1G_77fv6m71.igc", {"interval"}},
      {"2016-11-08-xcs-aaa-02.igc", {"interval", "speed-spike"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgcFile(dir / c.file, rmWHOLE, flight, error)) << error.Text();
    const TFlightCheck check = CheckFlight(flight);
    std::string words;
    for (const TWarning& w : check.warnings) words += std::string(w.Name()) + ": " + w.text + "\n";
    EXPECT_EQ(Names(check), c.warnings) << words;
  }
}
