// The simulator's flight: what it makes of an IGC file, and the flight it makes up.
#include <gtest/gtest.h>

// The simulator's library exists only where the simulator is built.
#if !defined(TARVELO_SIM_PATH)
TEST(Sim, NotBuilt) {
  GTEST_SKIP() << "the simulator is not built on this platform";
}
#else

#include <cmath>
#include <string>

#include "sim/SimFlight.h"
#include "types/Gpstime.h"
#include "types/IgcBRecord.h"

namespace {

int64_t At(int y, int mo, int d, int h, int mi, int s) {
  return UtcFromFields(y, mo, d, h, mi, s);
}

TEST(SimIgc, FixesAndEvents) {
  // Written by hand: CR LF and LF lines mixed, a midnight roll-over, a gap of 6 s and one of
  // exactly 5 s, a negative pressure altitude, a zero GNSS altitude, events before, between
  // and after fixes, records of other kinds.
  const std::string igc =
      "AXXX001\r\n"
      "HFDTE311223\r\n"
      "I013638FXA\r\n"
      "E235950PEV\r\n"
      "B2359584530000N00612000EA0010000200\n"
      "B2359594530600S00612600WA-004200000\n"
      "LXXX a comment\n"
      "B0000054530000N17959999EA0000009999\r\n"
      "E000006TPC\r\n"
      "B0000104530000N00000000EA-001000000\r\n"
      "C0000000N00000000E\r\n"
      "G1234\r\n";
  TSimFlight f;
  std::string error;
  ASSERT_TRUE(ReadIgcFlight(igc, f, error)) << error;
  ASSERT_EQ(f.track.size(), 4u);
  struct Expected {
    int64_t time;
    double lat, lon, alt;
    int startFlag;
  } const want[] = {
      {At(2023, 12, 31, 23, 59, 58), 45.5, 6.2, 200, 1},
      {At(2023, 12, 31, 23, 59, 59), -45.51, -6.21, 0, 0},           // pressure -42 m clamps to 0
      {At(2024, 1, 1, 0, 0, 5), 45.5, 179.99998333333334, 9999, 1},  // next day; gap of 6 s
      {At(2024, 1, 1, 0, 0, 10), 45.5, 0.0, 0, 0},                   // gap of 5 s; no GNSS, -10 m
  };
  for (size_t i = 0; i < f.track.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.track[i].time, want[i].time);
    EXPECT_NEAR(f.track[i].latitude, want[i].lat, 1e-9);
    EXPECT_NEAR(f.track[i].longitude, want[i].lon, 1e-9);
    EXPECT_EQ(f.track[i].altitude, want[i].alt);
    EXPECT_EQ(f.track[i].startFlag, want[i].startFlag);
  }
  ASSERT_EQ(f.events.size(), 2u);
  EXPECT_EQ(f.events[0].name, "PEV");
  EXPECT_EQ(f.events[0].time, At(2023, 12, 31, 23, 59, 50));
  EXPECT_NEAR(f.events[0].latitude, 45.5, 1e-9);  // before any fix: the first fix's place
  EXPECT_EQ(f.events[1].name, "TPC");
  EXPECT_EQ(f.events[1].time, At(2024, 1, 1, 0, 0, 6));
  EXPECT_NEAR(f.events[1].longitude, 179.99998333333334, 1e-9);  // the fix before it
}

TEST(SimIgc, DateForms) {
  const struct {
    const char* legend;
    const char* header;
    int64_t first;
  } cases[] = {
      {"short form", "HFDTE280619", At(2019, 6, 28, 10, 0, 0)},
      {"long form with flight number", "HFDTEDATE:280619,01", At(2019, 6, 28, 10, 0, 0)},
      {"long form without", "HFDTEDATE:010199", At(1999, 1, 1, 10, 0, 0)},
      // Some writers put a blank after the colon; the desk reads such files, so must we.
      {"blank after the colon", "HFDTEDATE: 030418", At(2018, 4, 3, 10, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TSimFlight f;
    std::string error;
    ASSERT_TRUE(
        ReadIgcFlight(std::string(c.header) + "\nB1000004530000N00612000EA0010000200\n", f, error))
        << error;
    ASSERT_EQ(f.track.size(), 1u);
    EXPECT_EQ(f.track[0].time, c.first);
  }
  // A date record before each day's fixes dates them, whatever the time of day before it.
  TSimFlight f;
  std::string error;
  ASSERT_TRUE(
      ReadIgcFlight("HFDTE280619\nB2300004530000N00612000EA0010000200\n"
                    "HFDTE010719\nB0100004530000N00612000EA0010000200\n"
                    "B0000304530000N00612000EA0010000200\n",
                    f, error))
      << error;
  ASSERT_EQ(f.track.size(), 3u);
  EXPECT_EQ(f.track[0].time, At(2019, 6, 28, 23, 0, 0));
  EXPECT_EQ(f.track[1].time, At(2019, 7, 1, 1, 0, 0));
  // A step back of an hour that the fixes go on from: the next day, as the desk reads it.
  EXPECT_EQ(f.track[2].time, At(2019, 7, 2, 0, 0, 30));
  // One fix stamped an hour early between fixes a second apart: a glitch of the clock, on the
  // same day and no new recording.
  ASSERT_TRUE(
      ReadIgcFlight("HFDTE280619\nB1000004530000N00612000EA0010000200\n"
                    "B0900014530000N00612000EA0010000200\n"
                    "B1000024530000N00612000EA0010000200\n",
                    f, error))
      << error;
  ASSERT_EQ(f.track.size(), 3u);
  EXPECT_EQ(f.track[1].time, At(2019, 6, 28, 9, 0, 1));
  EXPECT_EQ(f.track[2].time, At(2019, 6, 28, 10, 0, 2));
  EXPECT_EQ(f.track[1].startFlag, 0);
  EXPECT_EQ(f.track[2].startFlag, 0);
}

TEST(SimIgc, Refused) {
  const struct {
    const char* legend;
    const char* text;
  } cases[] = {
      {"no date", "B1000004530000N00612000EA0010000200\n"},
      {"short fix", "HFDTE010120\nB1000004530000N00612000EA00100002\n"},
      {"bad hemisphere", "HFDTE010120\nB1000004530000X00612000EA0010000200\n"},
      {"bad time", "HFDTE010120\nB2500004530000N00612000EA0010000200\n"},
      {"bad date", "HFDTE321320\n"},
      {"a day April does not have", "HFDTE310419\nB1000004530000N00612000EA0010000200\n"},
  };
  for (const auto& c : cases) {
    TSimFlight f;
    std::string error;
    EXPECT_FALSE(ReadIgcFlight(c.text, f, error)) << c.legend;
    EXPECT_FALSE(error.empty()) << c.legend;
  }
}

// The simulator replays only what the desk would read back: the fixes the desk's reader
// refuses are refused here in the same words, and its tolerances hold here too.
TEST(SimIgc, FixesAreReadAsTheDeskReadsThem) {
  const struct {
    const char* legend;
    const char* fix;
    const char* error;  // nullptr: read
    double latitude = 0.0, longitude = 0.0;
  } cases[] = {
      {"latitude 91", "B1000009100000N00612000EA0010000200",
       "line 2: damaged B record: no latitude within 90 degrees"},
      {"minutes 60.001", "B1000004560001N00612000EA0010000200",
       "line 2: damaged B record: no latitude within 90 degrees"},
      {"longitude past 180", "B1000000000000N18000001EA0010000200",
       "line 2: damaged B record: no longitude within 180 degrees"},
      {"validity X", "B1000004530000N00612000EX0010000200",
       "line 2: damaged B record: validity neither A nor V"},
      {"a minus inside the altitude", "B1000004530000N00612000EA00-0000200",
       "line 2: damaged B record: no pressure altitude"},
      {"34 characters", "B1000004530000N00612000EA001000020",
       "line 2: damaged B record: shorter than 35 characters"},
      {"minutes 60.000 carried into the degree", "B1000004560000N17960000WA0010000200", nullptr,
       46.0, -180.0},
      {"invalid fix flagged V", "B1000004530000S00612000WV0010000200", nullptr, -45.5, -6.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TSimFlight f;
    std::string error;
    const bool read = ReadIgcFlight(std::string("HFDTE010120\n") + c.fix + "\n", f, error);
    TIgcBRecord desk;
    EXPECT_EQ(ParseBRecord(c.fix, desk), c.error == nullptr) << "the desk reads it alike";
    if (c.error) {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(f.track.size(), 1u);
    EXPECT_NEAR(f.track[0].latitude, c.latitude, 1e-9);
    EXPECT_NEAR(f.track[0].longitude, c.longitude, 1e-9);
  }
}

TEST(SimGenerate, CoversWhatTheDownloadMustHandle) {
  const TSimFlight f = GenerateFlight(3000, 7);
  ASSERT_EQ(f.track.size(), 3000u);
  const TSimFlight again = GenerateFlight(3000, 7);
  const TSimFlight other = GenerateFlight(3000, 8);
  int recordings = 0;
  bool north = false, south = false, east = false, west = false, zero = false, top = false;
  for (size_t i = 0; i < f.track.size(); ++i) {
    const MlrTrackPoint& p = f.track[i];
    EXPECT_EQ(p.time, again.track[i].time);
    EXPECT_EQ(p.latitude, again.track[i].latitude);
    if (i > 0) {
      const int32_t step = p.time - f.track[i - 1].time;
      EXPECT_GT(step, 0);
      EXPECT_EQ(p.startFlag == 1, step > kRecordingGap) << i;
    }
    recordings += p.startFlag;
    north |= p.latitude > 0;
    south |= p.latitude < 0;
    east |= p.longitude > 179.5;
    west |= p.longitude < -179.5;
    EXPECT_LE(std::fabs(p.longitude), 180.0);
    EXPECT_GE(p.altitude, 0.0);
    EXPECT_LE(p.altitude, 9999.0);
    zero |= p.altitude == 0.0;
    top |= p.altitude == 9999.0;
  }
  EXPECT_EQ(f.track[0].startFlag, 1);
  EXPECT_GE(recordings, 3);
  EXPECT_TRUE(north && south && east && west && zero && top);
  EXPECT_NE(f.track[0].time, other.track[0].time);

  ASSERT_GE(f.events.size(), 3u);
  EXPECT_LT(f.events[0].time, f.track[0].time);
  size_t longest = 0;
  for (const MlrWayPoint& e : f.events) longest = std::max(longest, e.name.size());
  EXPECT_EQ(longest, 6u);  // a name filling its whole field
}

}  // namespace

#endif
