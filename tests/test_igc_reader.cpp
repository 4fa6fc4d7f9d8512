// The IGC reader: real flights of several loggers against an independent count of their B
// lines, and hand-written files for each record form and each kind of line end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desk/IgcReader.h"
#include "support/NotAFile.h"
#include "support/TempDir.h"
#include "types/Gpstime.h"

namespace fs = std::filesystem;

namespace {

// Lines split on any line end, written without the reader's code: CR LF, LF and CR alone.
std::vector<std::string> SplitAnyLineEnd(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      // The line is pushed even when it is empty, so blank lines keep their place in the result,
      // as an empty string that the length test of the caller passes over.
      lines.push_back(line);
      line.clear();
      // The LF of a CR LF pair is stepped over here. Without this, "a\r\nb" would give three
      // lines, "a", "" and "b", instead of two.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += bytes[i];
    }
  }
  // A last line without a line end still counts. Bytes that do end in one leave `line` empty here,
  // so no blank line is added after the last record.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Takes hhmmss from the six characters after the record letter: "B224317..." gives 22 * 3600 + 43
// * 60 + 17 = 81797. std::stoi throws on text that does not start with a number, so the caller
// passes lines already picked as B records.
int TimeOfDay(const std::string& bLine) {
  return std::stoi(bLine.substr(1, 2)) * 3600 + std::stoi(bLine.substr(3, 2)) * 60 +
         std::stoi(bLine.substr(5, 2));
}

// The end goes after the last record too, so a case that needs an unfinished last line has to cut
// it off again.
std::string Lines(const std::vector<std::string>& records, const std::string& end) {
  std::string text;
  for (const std::string& r : records) text += r + end;
  return text;
}

// Three fixes one second apart from 10:00:00, with an event between the first two that bears the
// time of the second. The last fix is flagged V, to show that such a fix is kept and marked rather
// than dropped.
const std::vector<std::string> kSmall = {
    "AXXXXXXMLR GPS,12345",
    "HFDTE150724",
    "HFPLTPILOT:A B",
    "B1000004530000N00315000WA0123401234",
    "E100001PEV",
    "B1000014530000N00315000WA0123401235",
    "B1000024530000N00315000WV0123401236",
    "G_THIS_WILL_BE_THE_SECURITY_RECORD...",
};
// A multiple of 86400, so a time of day in seconds can be added directly: 10:00:00 on that day is
// kJuly15 + 36000.
constexpr int32_t kJuly15 = 1721001600;  // 2024-07-15 00:00:00 UTC

}  // namespace

// Reads whole flights and holds the number of fixes and the time of each against the B lines split
// off by the helpers above. The whole reading then serves as the measure for the first-and-last
// mode.
TEST(IgcReader, RealFlightsMatchAnIndependentCountOfTheirFixes) {
  const fs::path dir = FlightsDir();
  // Where the folder of real flights is not there, the test is reported as skipped and not as
  // failed.
  if (dir.empty()) GTEST_SKIP() << "no real flights";
  // The flight dates, from each file's own date record.
  const std::vector<std::pair<std::string, TIgcDate>> flights = {
      {"2016-11-08-xcs-aaa-02.igc", {2016, 11, 8}},        // LF, crosses UTC midnight
      {"1G_77fv6m71.igc", {2017, 7, 15}},                  // LF, negative pressure altitudes
      {"fai.igc", {2019, 6, 28}},                          // CR LF, HFDTEDATE: form, > 1 MB
      {"freeflight-xcontest-465.33.igc", {2018, 10, 12}},  // CR LF, the longest
      {"discontinuity.igc", {2019, 3, 20}},                // LF, a 2207 s hole
      {"skytraxx21-2023-04-15.igc", {2023, 4, 15}},        // CR LF, date after other H lines
  };
  for (const auto& [name, date] : flights) {
    SCOPED_TRACE(name);
    const std::string bytes = TempDir::Read(dir / name);
    std::vector<std::string> bLines;
    for (const std::string& line : SplitAnyLineEnd(bytes)) {
      // 35 characters are the shortest B record the reader takes. The count looks at the length
      // and the letter alone, so it agrees with the reader as long as no B line of that length in
      // these files is damaged inside.
      if (line.size() >= 35 && line[0] == 'B') bLines.push_back(line);
    }
    // front() is called on this list further down, so an empty one has to end the test here.
    ASSERT_FALSE(bLines.empty());

    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgcFile(dir / name, rmWHOLE, flight, error)) << error.Text();
    // Must hold before the date is dereferenced on the next line.
    ASSERT_TRUE(flight.date);
    EXPECT_EQ(*flight.date, date);
    ASSERT_EQ(flight.fixes.size(), bLines.size());
    // Every fix's time of day is its line's, and times never go back (midnight included).
    const int32_t midnight =
        static_cast<int32_t>((flight.fixes.front().time - TimeOfDay(bLines.front())));
    // Taking the first line's time of day from the first fix's time has to leave a whole number of
    // days. A remainder would mean that the reader had shifted the time of day.
    EXPECT_EQ(midnight % 86400, 0);
    int days = 0;
    for (size_t i = 0; i < bLines.size(); ++i) {
      // Here any step back in the time of day counts as a new day: 23:59:59 followed by 00:00:01
      // raises `days` from 0 to 1. This is simpler than the reader's rule, which lets a step back
      // of one second stay on the same day, so it suits files whose times go back at midnight
      // alone.
      if (i > 0 && TimeOfDay(bLines[i]) < TimeOfDay(bLines[i - 1])) ++days;
      // An assertion and not an expectation: one wrong day would otherwise be reported again for
      // each of the thousands of fixes after it.
      ASSERT_EQ(flight.fixes[i].time, midnight + days * 86400 + TimeOfDay(bLines[i])) << i;
    }

    // The first-and-last mode finds the same two fixes, from the file and from the bytes.
    for (bool fromFile : {true, false}) {
      TIgcFlight ends;
      ASSERT_TRUE(fromFile ? ReadIgcFile(dir / name, rmFIRST_AND_LAST, ends, error)
                           : ReadIgc(bytes, rmFIRST_AND_LAST, ends, error))
          << error.Text();
      ASSERT_EQ(ends.fixes.size(), 2u);
      EXPECT_TRUE(ends.firstAndLastOnly);
      EXPECT_EQ(ends.fixes.front().time, flight.fixes.front().time);
      EXPECT_EQ(ends.fixes.back().time, flight.fixes.back().time);
      EXPECT_EQ(ends.fixes.back().latitude, flight.fixes.back().latitude);
      EXPECT_EQ(ends.date, flight.date);
    }
  }
}

TEST(IgcReader, RealFlightFiguresFromTheirHeadersAndNotes) {
  const fs::path dir = FlightsDir();
  if (dir.empty()) GTEST_SKIP() << "no real flights";
  TIgcFlight flight;
  TIgcError error;
  // Over UTC midnight: 22:43:17 on the 8th to 04:43:01 on the 9th.
  ASSERT_TRUE(ReadIgcFile(dir / "2016-11-08-xcs-aaa-02.igc", rmWHOLE, flight, error));
  // Six hours after 22:43:17 is 04:43:17, and the last fix is 16 seconds before that: 21584
  // seconds. A missed midnight would make the difference negative.
  EXPECT_EQ(flight.fixes.back().time - flight.fixes.front().time, 6 * 3600 - 16);
  // Southern and eastern: 44°29.252'S 169°59.323'E.
  EXPECT_NEAR(flight.fixes.front().latitude, -(44 + 29.252 / 60), 1e-9);
  // The file gives degrees and minutes, the reader gives degrees: 59.323 / 60 is about 0.98872, so
  // the longitude is about 169.98872, positive for east.
  EXPECT_NEAR(flight.fixes.front().longitude, 169 + 59.323 / 60, 1e-9);
  // "-0042": below the sea, a minus and four digits.
  ASSERT_TRUE(ReadIgcFile(dir / "1G_77fv6m71.igc", rmWHOLE, flight, error));
  bool negative = false;
  // One fix below zero is enough, so the results are joined with "or" over the whole flight.
  for (const TIgcFix& fix : flight.fixes) negative |= fix.pressureAltitude_m < 0;
  EXPECT_TRUE(negative);
  EXPECT_EQ(flight.recorder, "LXV6M7FLIGHT:1");
}

// The same records under different line ends must give the same three fixes and one event, so the
// expected values stand once, in the loop, and not in the cases.
TEST(IgcReader, EveryKindOfLineEndReadsTheSame) {
  struct Case {
    const char* legend;
    std::string bytes;
  };
  // The fourth case cuts the two characters of the last CR LF. In the mixed one, "\r\r\n" is a CR
  // alone followed by a CR LF, which makes a blank line between two records that the reader has to
  // pass over.
  const Case cases[] = {
      {"CR LF", Lines(kSmall, "\r\n")},
      {"LF", Lines(kSmall, "\n")},
      {"CR alone", Lines(kSmall, "\r")},
      {"no end after the last line",
       Lines(kSmall, "\r\n").substr(0, Lines(kSmall, "\r\n").size() - 2)},
      {"mixed, with a blank line",
       "AXXX\r\nHFDTE150724\nB1000004530000N00315000WA0123401234\r\r\n"
       "E100001PEV\rB1000014530000N00315000WA0123401235\n"
       "B1000024530000N00315000WV0123401236\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgc(c.bytes, rmWHOLE, flight, error)) << error.Text();
    // An assertion, because the lines below index the fixes up to 2.
    ASSERT_EQ(flight.fixes.size(), 3u);
    EXPECT_EQ(flight.fixes[0].time, kJuly15 + 36000);
    EXPECT_EQ(flight.fixes[2].time, kJuly15 + 36002);
    EXPECT_FALSE(flight.fixes[2].valid);
    ASSERT_EQ(flight.events.size(), 1u);
    // An E record holds a time of day and no date, so the reader has to add the flight's day:
    // 10:00:01 becomes kJuly15 + 36001.
    EXPECT_EQ(flight.events[0].time, kJuly15 + 36001);
    EXPECT_EQ(flight.events[0].code, "PEV");
  }
}

// Tests the parser of a single B record without a file around it: which lines it takes, and the
// position, validity and altitudes it gets from them.
TEST(IgcReader, BRecordForms) {
  struct Case {
    const char* legend;
    const char* line;
    bool ok;
    // In degrees, with south and west negative: 4530000N is 45 degrees 30.000 minutes, so 45.5,
    // and 00315000W is 3 degrees 15.000 minutes, so -3.25.
    double latitude, longitude;
    char validity;
    int pressure, gnss;
  };
  // Minutes of exactly 60.000 are taken and carried, so 4560000N is 46 and 17960000W is -180,
  // while 60.001 is refused. The range is checked after the carry: 180 degrees and 60.000 minutes
  // would be 181. An altitude has five characters and may have a minus as the first of them:
  // "-0042" is -42, but "01-34" is refused.
  const Case cases[] = {
      {"the writer's example", "B1234564530000N00315000WA0123401234", true, 45.5, -3.25, 'A', 1234,
       1234},
      {"extensions after 35", "B1234564530000S00315000EA012340123400012345", true, -45.5, 3.25, 'A',
       1234, 1234},
      {"flagged invalid", "B1234560000000N00000000EV0000000000", true, 0, 0, 'V', 0, 0},
      {"below the sea", "B1234560000000N00000000EA-0042-0001", true, 0, 0, 'A', -42, -1},
      {"180 degrees east", "B1234560000000N18000000EA0000000000", true, 0, 180, 'A', 0, 0},
      {"34 characters", "B1234564530000N00315000WA012340123", false, 0, 0, 0, 0, 0},
      {"validity X", "B1234564530000N00315000WX0123401234", false, 0, 0, 0, 0, 0},
      {"hemisphere Q", "B1234564530000Q00315000WA0123401234", false, 0, 0, 0, 0, 0},
      {"latitude 91", "B1234569100000N00315000WA0123401234", false, 0, 0, 0, 0, 0},
      {"minutes 60.000 carried into the degree", "B1234564560000N17960000WA0123401234", true, 46,
       -180, 'A', 1234, 1234},
      {"minutes 60.001", "B1234564560001N00315000WA0123401234", false, 0, 0, 0, 0, 0},
      {"180 degrees and 60 minutes", "B1234560000000N18060000EA0000000000", false, 0, 0, 0, 0, 0},
      {"longitude past 180", "B1234560000000N18000001EA0000000000", false, 0, 0, 0, 0, 0},
      {"hour 24", "B2434564530000N00315000WA0123401234", false, 0, 0, 0, 0, 0},
      {"a letter in the time", "B12x4564530000N00315000WA0123401234", false, 0, 0, 0, 0, 0},
      {"a minus in the middle", "B1234564530000N00315000WA01-3401234", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TIgcBRecord b;
    ASSERT_EQ(ParseBRecord(c.line, b), c.ok);
    // The figures of a refused line are fillers in the table and are not compared.
    if (!c.ok) continue;
    // The lines that are taken all have the time 123456, so one expected value, 45296 seconds,
    // does for the whole table.
    EXPECT_EQ(b.timeOfDay_s, 12 * 3600 + 34 * 60 + 56);
    EXPECT_NEAR(b.latitude, c.latitude, 1e-12);
    EXPECT_NEAR(b.longitude, c.longitude, 1e-12);
    EXPECT_EQ(b.validity, c.validity);
    EXPECT_EQ(b.pressureAltitude_m, c.pressure);
    EXPECT_EQ(b.gnssAltitude_m, c.gnss);
  }
}

TEST(IgcReader, DateAndEventRecordForms) {
  struct Case {
    const char* legend;
    const char* line;
    bool ok;
    TIgcDate date;
  };
  // The digits are day, month and two-digit year. Years from 80 on belong to the 1900s and those
  // below to the 2000s, so 80 is 1980 and 79 is 2079. The day is checked against its month and
  // year: 31 April is refused, 29 February 2024 is taken.
  const Case dates[] = {
      {"old form", "HFDTE150724", true, {2024, 7, 15}},
      {"new form with flight number", "HFDTEDATE:280619,01", true, {2019, 6, 28}},
      {"new form without it", "HFDTEDATE:280619", true, {2019, 6, 28}},
      {"a blank after the colon", "HFDTEDATE: 030418", true, {2018, 4, 3}},
      {"source letter O", "HODTE010199", true, {1999, 1, 1}},
      {"80 is 1980", "HFDTE060180", true, {1980, 1, 6}},
      {"79 is 2079", "HFDTE060179", true, {2079, 1, 6}},
      {"month 13", "HFDTE151324", false, {}},
      {"31 April", "HFDTE310424", false, {}},
      {"29 February of a leap year", "HFDTE290224", true, {2024, 2, 29}},
      {"five digits", "HFDTE15072", false, {}},
  };
  for (const Case& c : dates) {
    SCOPED_TRACE(c.legend);
    TIgcDate date;
    ASSERT_EQ(ParseDateRecord(c.line, date), c.ok);
    if (c.ok) {
      EXPECT_EQ(date, c.date);
    }
  }
  // The three letters count at their place in the record, not somewhere in the text, so a pilot
  // named "DTE" does not make a date record.
  EXPECT_FALSE(IsDateRecord("HFPLTPILOT:DTE"));

  struct Header {
    const char* line;
    const char* code;
    bool ok;
    const char* text;
  };
  // The text is what follows the colon, without the blanks around it. Where there is no colon, it
  // is what follows the three-letter code, so "HFPLTAnna" gives "Anna". An empty text is still a
  // success; a record with another code, or one that does not begin with H, is a failure.
  const Header headers[] = {
      {"HFPLTPILOTINCHARGE: Anna Example ", "PLT", true, "Anna Example"},
      {"HOPLTPILOT:Bo", "PLT", true, "Bo"},
      {"HFPLTPILOT:", "PLT", true, ""},
      {"HFPLTAnna", "PLT", true, "Anna"},
      {"HFGTYGLIDERTYPE:ASW 19", "GTY", true, "ASW 19"},
      {"HFGIDGLIDERID:D-1234", "GTY", false, ""},
      {"LFPLTPILOT:Anna", "PLT", false, ""},
  };
  for (const Header& h : headers) {
    SCOPED_TRACE(h.line);
    std::string text;
    ASSERT_EQ(ParseHeaderText(h.line, h.code, text), h.ok);
    if (h.ok) {
      EXPECT_EQ(text, h.text);
    }
  }

  TIgcERecord e;
  ASSERT_TRUE(ParseERecord("E123456PEVanything", e));
  EXPECT_EQ(e.timeOfDay_s, 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(e.code, "PEV");
  ASSERT_TRUE(ParseERecord("E123456", e));  // no code: still an event
  EXPECT_EQ(e.code, "");
  // Five digits are no whole time, and in 126056 the minute is 60. Both are refused, although an
  // event without a code is taken.
  EXPECT_FALSE(ParseERecord("E12345", e));
  EXPECT_FALSE(ParseERecord("E126056PEV", e));
}

// Tells a real midnight from a recorder's small step back. 23:59:59 to 00:00:01 starts a new day;
// 00:00:01 to 00:00:00 does not, or the last two fixes would be a day late.
TEST(IgcReader, TimesGoOnIncreasingOverMidnightButNotOverAGlitch) {
  const std::string bytes =
      Lines({"AXXX", "HFDTE150724", "B2359584530000N00315000WA0123401234",
             "B2359594530000N00315000WA0123401234", "B0000014530000N00315000WA0123401234",
             // a step back of one second stays on the same day
             "B0000004530000N00315000WA0123401234", "B0000024530000N00315000WA0123401234"},
            "\r\n");
  TIgcFlight flight;
  TIgcError error;
  ASSERT_TRUE(ReadIgc(bytes, rmWHOLE, flight, error)) << error.Text();
  ASSERT_EQ(flight.fixes.size(), 5u);
  const int32_t midnight = kJuly15 + 86400;
  EXPECT_EQ(flight.fixes[0].time, midnight - 2);
  EXPECT_EQ(flight.fixes[2].time, midnight + 1);
  EXPECT_EQ(flight.fixes[3].time, midnight);
  EXPECT_EQ(flight.fixes[4].time, midnight + 2);
  // The ends alone: a last fix earlier in the day than the first is on the next day.
  ASSERT_TRUE(ReadIgc(bytes, rmFIRST_AND_LAST, flight, error));
  // `flight` still held the five fixes of the whole reading, so the size of two also shows that a
  // new reading replaces the old content.
  ASSERT_EQ(flight.fixes.size(), 2u);
  EXPECT_EQ(flight.fixes[1].time, midnight + 2);
}

// A date record in the middle of a file sets the day of what comes after it, and the midnight
// count goes on from there. The cases watch that one change of day is not counted twice, once by
// the record and once by the step back in time.
TEST(IgcReader, ADateRecordDatesTheFixesAfterIt) {
  // B records of one place at the times of day given.
  auto b = [](const char* hhmmss) {
    return std::string("B") + hhmmss + "4530000N00315000WA0123401234";
  };
  constexpr int32_t kDay = 86400;
  struct Case {
    const char* legend;
    std::vector<std::string> records;  // after the A record
    std::vector<int32_t> times;        // of every fix, from 2024-07-15 00:00:00
  };
  // In the case two days later, 09:00 after 10:00 is a step back, but the record has already given
  // the day: the fix is at 2 * 86400 + 32400, not a day after that. A date record behind the last
  // fix changes nothing, which the first-and-last mode must respect when it looks for the date
  // from the end.
  const Case cases[] = {
      {"over midnight without one", {"HFDTE150724", b("235900"), b("000100")}, {86340, kDay + 60}},
      {"a later day, later in the day",
       {"HFDTE150724", b("100000"), b("110000"), "HFDTE160724", b("120000"), b("130000")},
       {36000, 39600, kDay + 43200, kDay + 46800}},
      {"two days later, earlier in the day",
       {"HFDTE150724", b("100000"), "HFDTE170724", b("090000")},
       {36000, 2 * kDay + 32400}},
      {"the day after, a few minutes earlier in the day",
       {"HFDTE150724", b("100000"), "HFDTE160724", b("095800")},
       {36000, kDay + 35880}},
      // A record that states what the step back over midnight says already adds no day more.
      {"a record of the next day after midnight",
       {"HFDTE150724", b("235900"), b("000100"), "HFDTE160724", b("000200")},
       {86340, kDay + 60, kDay + 120}},
      {"a record of the next day before the step back over midnight",
       {"HFDTE150724", b("235900"), "HFDTE160724", b("000100"), b("000200")},
       {86340, kDay + 60, kDay + 120}},
      // Days go on counting over midnight after a record.
      {"over midnight after a record",
       {"HFDTE150724", b("120000"), "HFDTEDATE:170724,02", b("235959"), b("000001")},
       {43200, 2 * kDay + 86399, 3 * kDay + 1}},
      {"the header's form repeated before the first fix: the last one dates it",
       {"HFDTE150724", "HFDTEDATE:160724,01", b("100000"), b("100001")},
       {kDay + 36000, kDay + 36001}},
      {"a record after the last fix",
       {"HFDTE150724", b("100000"), "HFDTE170724", b("090000"), "HFDTE180724"},
       {36000, 2 * kDay + 32400}},
      {"a record before the day's events too",
       {"HFDTE150724", b("100000"), "HFDTE180724", "E080000PEV", b("080000")},
       {36000, 3 * kDay + 28800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The A record is put in front here so that the cases list just the records that matter to the
    // dates.
    std::vector<std::string> records = {"AXXX"};
    records.insert(records.end(), c.records.begin(), c.records.end());
    for (const char* end : {"\r\n", "\n"}) {
      const std::string bytes = Lines(records, end);
      TIgcFlight flight;
      TIgcError error;
      ASSERT_TRUE(ReadIgc(bytes, rmWHOLE, flight, error)) << error.Text();
      ASSERT_EQ(flight.fixes.size(), c.times.size());
      for (size_t i = 0; i < c.times.size(); ++i)
        EXPECT_EQ(flight.fixes[i].time, kJuly15 + c.times[i]) << i;
      // This mode gives two fixes but must date the last one as the whole reading does, so date
      // records and midnights between the two ends have to count.
      ASSERT_TRUE(ReadIgc(bytes, rmFIRST_AND_LAST, flight, error)) << error.Text();
      ASSERT_EQ(flight.fixes.size(), 2u);
      EXPECT_EQ(flight.fixes.front().time, kJuly15 + c.times.front());
      EXPECT_EQ(flight.fixes.back().time, kJuly15 + c.times.back());
    }
  }
  // The events are dated with the fixes.
  TIgcFlight flight;
  TIgcError error;
  ASSERT_TRUE(ReadIgc(
      Lines({"AXXX", "HFDTE150724", b("100000"), "HFDTE180724", "E080000PEV", b("080000")}, "\r\n"),
      rmWHOLE, flight, error));
  ASSERT_EQ(flight.events.size(), 1u);
  // The event stands behind the record of 18 July and before that day's fix, so it takes the new
  // day: 3 * 86400 + 28800.
  EXPECT_EQ(flight.events[0].time, kJuly15 + 3 * kDay + 28800);
  // The date of the flight stays that of the first fix, even though a later record dates the rest.
  EXPECT_EQ(flight.date, (TIgcDate{2024, 7, 15}));

  // A date record far from the first one cannot put fixes off the time scale.
  for (const char* far : {"HFDTE150770", "HFDTE010169"}) {
    SCOPED_TRACE(far);
    EXPECT_FALSE(ReadIgc(Lines({"AXXX", "HFDTE150724", b("100000"), far, b("110000")}, "\r\n"),
                         rmWHOLE, flight, error));
    EXPECT_NE(error.message.find("outside the times"), std::string::npos) << error.Text();
  }
}

// The expected texts hold the full date, so a fix on the wrong day fails here even when its time
// of day is right. Both modes must give the same two ends.
TEST(IgcReader, RealFlightsOverUtcMidnightKeepTheirDays) {
  const fs::path dir = FlightsDir();
  if (dir.empty()) GTEST_SKIP() << "no real flights";
  // From each file's date record and its first and last B records, counted by hand.
  struct Case {
    const char* file;
    size_t fixes;
    const char *first, *last;
  };
  const Case cases[] = {
      {"2016-11-08-xcs-aaa-02.igc", 6752, "2016/11/08  22:43:17", "2016/11/09  04:43:01"},
      {"more/new_zealand.igc", 5367, "2009/11/06  23:48:08", "2009/11/07  04:08:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A flight that is not in the folder is passed over, and the other one is still tested.
    if (!fs::exists(dir / c.file)) continue;
    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgcFile(dir / c.file, rmWHOLE, flight, error)) << error.Text();
    ASSERT_EQ(flight.fixes.size(), c.fixes);
    EXPECT_EQ(DateTimeText(flight.fixes.front().time), c.first);
    EXPECT_EQ(DateTimeText(flight.fixes.back().time), c.last);
    ASSERT_TRUE(ReadIgcFile(dir / c.file, rmFIRST_AND_LAST, flight, error)) << error.Text();
    EXPECT_EQ(DateTimeText(flight.fixes.front().time), c.first);
    EXPECT_EQ(DateTimeText(flight.fixes.back().time), c.last);
  }
}

TEST(IgcReader, ErrorsNameTheirLine) {
  struct Case {
    const char* legend;
    std::string bytes;
    TIgcReadMode mode;
    size_t line;
    const char* message;
  };
  const std::string good = "B1000004530000N00315000WA0123401234";
  const Case cases[] = {
      {"most fixes damaged, CR alone", "AXXX\rHFDTE150724\r" + good + "\rB10000\rB1\r", rmWHOLE, 4,
       "damaged B record (fix); 2 of the 3 B records are damaged"},
      {"the one fix damaged, found from the end",
       "AXXX\nHFDTE150724\nLXXX\nB1000024530000N00315000WA01234\n", rmFIRST_AND_LAST, 4,
       "damaged B record (fix)"},
      {"damaged date", "AXXX\r\nHFDTE150799x\r\nHFDTE991324\r\n", rmWHOLE, 3,
       "damaged date record"},
      {"damaged event", "AXXX\r\nHFDTE150724\r\n" + good + "\r\nEx\r\n", rmWHOLE, 4,
       "damaged E record (event)"},
      {"not an IGC file", "\r\nhello\r\n", rmWHOLE, 2,
       "not an IGC file: the first record is not an A record"},
      {"empty", "", rmFIRST_AND_LAST, 1, "not an IGC file: it holds no record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TIgcFlight flight;
    TIgcError error;
    ASSERT_FALSE(ReadIgc(c.bytes, c.mode, flight, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.Text(), "line " + std::to_string(c.line) + ": " + c.message);
  }
  TIgcFlight flight;
  TIgcError error;
  // A file that cannot be opened has no line to name, so the text comes without the "line N: " in
  // front.
  EXPECT_FALSE(ReadIgcFile("/nonexistent/x.igc", rmWHOLE, flight, error));
  EXPECT_EQ(error.Text(), "cannot be opened: No such file or directory");
}

TEST(IgcReader, ANameThatIsNoFileIsRefusedAtOnce) {
  const TempDir dir;
  int made = 0;
  for (const TNotAFile& c : NotAFileCases(kMaxIgcFileBytes)) {
    for (const TIgcReadMode mode : {rmWHOLE, rmFIRST_AND_LAST}) {
      SCOPED_TRACE(std::string(c.legend) + (mode == rmWHOLE ? ", whole" : ", first and last"));
      // A new name for each case and mode, so that nothing left by the one before is in the way
      // when the next is made.
      const fs::path file = dir / ("flight" + std::to_string(++made) + ".igc");
      c.make(file);
      TIgcFlight flight;
      TIgcError error;
      // Starts as true so that the check below also fails if the call never sets it.
      bool read = true;
      EXPECT_TRUE(ReturnsAtOnce(file, [&] { read = ReadIgcFile(file, mode, flight, error); }));
      EXPECT_FALSE(read);
      EXPECT_EQ(error.line, 0u);
      EXPECT_NE(error.Text().find(c.what), std::string::npos) << error.Text();
      EXPECT_TRUE(flight.fixes.empty());
    }
  }
}

// A few damaged fixes cost no more than themselves: they are left out and their line numbers kept.
// Both modes have to agree on which fixes are then the first and the last.
TEST(IgcReader, DamagedFixesAreSkippedAndNamedUnlessMostAre) {
  const std::string good = "B1000004530000N00315000WA0123401234";
  // A fix at 10:00 and the given second, which must be from 0 to 59 to keep its two digits and so
  // the length of the record.
  auto fix = [](int second) {
    char line[64];
    std::snprintf(line, sizeof line, "B1000%02d4530000N00315000WA0123401234", second);
    return std::string(line);
  };
  struct Case {
    const char* legend;
    std::vector<std::string> records;
    size_t fixes;
    std::vector<size_t> damaged;
    int32_t first, last;  // seconds after 10:00:00
  };
  // With two of four damaged the file is still read, so exactly half is not "most". Text behind
  // the 35th character does no harm, while a record cut to 20 characters is damaged. The last case
  // begins with a header instead of an A record and is still taken as an IGC file.
  const Case cases[] = {
      {"one in the middle: a damaged extension is still a fix",
       {"AXXX", "HFDTE150724", fix(0), fix(1) + "x", fix(2).substr(0, 20), fix(3)},
       3,
       {5},
       0,
       3},
      {"the first and the last, two of four",
       {"AXXX", "HFDTE150724", "B10000x", fix(1), fix(2), "B1000034530000N00315000WA01"},
       2,
       {3, 6},
       1,
       2},
      {"minutes past 60, and a letter in the time",
       {"AXXX", "HFDTE150724", fix(0), "B1000014561000N00315000WA0123401234",
        "B10x0024530000N00315000WA0123401234", fix(3), fix(4), fix(5)},
       4,
       {4, 5},
       0,
       5},
      {"no A record: a header, then fixes",
       {"HFDTE150724", "HFPLTPILOT:Anna", fix(0), fix(1)},
       2,
       {},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string bytes = Lines(c.records, "\r\n");
    TIgcFlight whole, ends;
    TIgcError error;
    ASSERT_TRUE(ReadIgc(bytes, rmWHOLE, whole, error)) << error.Text();
    EXPECT_EQ(whole.fixes.size(), c.fixes);
    EXPECT_EQ(whole.damagedLines, c.damaged);
    EXPECT_EQ(whole.fixes.front().time, kJuly15 + 36000 + c.first);
    EXPECT_EQ(whole.fixes.back().time, kJuly15 + 36000 + c.last);
    // The ends are those of the whole reading, damaged records at the ends included.
    ASSERT_TRUE(ReadIgc(bytes, rmFIRST_AND_LAST, ends, error)) << error.Text();
    ASSERT_EQ(ends.fixes.size(), 2u);
    EXPECT_EQ(ends.fixes.front().time, whole.fixes.front().time);
    EXPECT_EQ(ends.fixes.back().time, whole.fixes.back().time);
    EXPECT_EQ(ends.date, whole.date);
  }
  // The header's pilot and glider, the first of each.
  TIgcFlight flight;
  TIgcError error;
  ASSERT_TRUE(ReadIgc(Lines({"AXXX", "HFDTE150724", "HFPLTPILOTINCHARGE: Anna Example",
                             "HFGTYGLIDERTYPE:LS 4", "HFPLTPILOT:Bo", good},
                            "\n"),
                      rmWHOLE, flight, error));
  EXPECT_EQ(flight.pilot, "Anna Example");
  EXPECT_EQ(flight.glider, "LS 4");
  // Not a header, not an A record: not an IGC file, even with fixes after it.
  EXPECT_FALSE(ReadIgc(Lines({"LXXX", "HFDTE150724", good}, "\n"), rmWHOLE, flight, error));
  EXPECT_EQ(error.Text(), "line 1: not an IGC file: the first record is not an A record");
}

// A CR alone ends a record for the reader, but it counts as a line only in the file that has no
// LF. Otherwise the number given to the user would run ahead of the one in the editor after each
// stray CR.
TEST(IgcReader, DamagedLinesAreNumberedAsAnEditorShowsThem) {
  const std::string good = "B1000004530000N00315000WA0123401234";
  const std::string bad = "B10000x";
  struct Case {
    const char* legend;
    std::string bytes;
    std::vector<size_t> damaged;
  };
  const Case cases[] = {
      {"CR LF", "AXXX\r\nHFDTE150724\r\n" + good + "\r\n" + bad + "\r\n" + good + "\r\n", {4}},
      // A stray CR splits a record in two, but an editor shows one line.
      {"a stray CR before it, CR LF",
       "AXXX\r\nHFDTE150724\r\nLXXX\rLYYY\r\n" + good + "\r\n" + bad + "\r\n" + good + "\r\n",
       {5}},
      {"a stray CR before it, LF",
       "AXXX\nHFDTE150724\r\r\n" + good + "\n" + bad + "\n" + good + "\n",
       {4}},
      {"CR alone throughout: each CR is a line",
       "AXXX\rHFDTE150724\r" + good + "\r" + bad + "\r" + good + "\r",
       {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgc(c.bytes, rmWHOLE, flight, error)) << error.Text();
    EXPECT_EQ(flight.damagedLines, c.damaged);
    // The bad record is one of three B records, less than half, so the fixes on both sides of it
    // are kept.
    EXPECT_EQ(flight.fixes.size(), 2u);
  }
}

TEST(IgcReader, LongFileReadFromItsEndsFallsBackToTheWholeFileForADamagedEnd) {
  // Large enough for the head-and-tail path; its last fix is damaged: skipped and named, the
  // fix before it is the last; when the most are damaged, the first damaged line is named.
  std::vector<std::string> records = {"AXXX", "HFDTE150724"};
  // One fix a second from 10:00:00 to 15:33:19, so no midnight is crossed. With the two records in
  // front, fix i is at index i + 2 and on line i + 3.
  for (int i = 0; i < 20000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d%02d4530000N00315000WA0123401234", 10 + i / 3600,
                  i / 60 % 60, i % 60);
    records.push_back(line);
  }
  TempDir dir;
  TempDir::Write(dir / "good.igc", Lines(records, "\r\n"));
  // 30 characters are fewer than the 35 a fix needs, so the record still begins with B but is
  // damaged.
  records.back().resize(30);
  TempDir::Write(dir / "bad.igc", Lines(records, "\r\n"));
  TIgcFlight flight;
  TIgcError error;
  ASSERT_TRUE(ReadIgcFile(dir / "good.igc", rmFIRST_AND_LAST, flight, error)) << error.Text();
  ASSERT_EQ(flight.fixes.size(), 2u);
  EXPECT_EQ(flight.fixes[1].time, kJuly15 + 36000 + 19999);
  ASSERT_TRUE(ReadIgcFile(dir / "bad.igc", rmFIRST_AND_LAST, flight, error)) << error.Text();
  ASSERT_EQ(flight.fixes.size(), 2u);
  EXPECT_EQ(flight.fixes[1].time, kJuly15 + 36000 + 19998);
  EXPECT_EQ(flight.damagedLines, std::vector<size_t>{20002});
  // Damages 10000 fixes from the first on. The last one is still cut from before, which makes
  // 10001 of 20000, one more than the half that would still be accepted.
  for (size_t i = 2; i < 10002; ++i) records[i].resize(30);
  TempDir::Write(dir / "worse.igc", Lines(records, "\r\n"));
  ASSERT_FALSE(ReadIgcFile(dir / "worse.igc", rmFIRST_AND_LAST, flight, error));
  EXPECT_EQ(error.Text(),
            "line 3: damaged B record (fix); 10001 of the 20000 B records are damaged");
}

// The L record of a download that did not end whole, in a short file and at the head of one
// long enough to be read from its ends only.
TEST(IgcReader, AnIncompleteDownloadIsReadFromItsLRecord) {
  struct Case {
    const char* legend;
    const char* record;
    // No value means that the file has no such record; an empty string means that the record is
    // there but does not say what is missing. The two must stay apart.
    std::optional<std::string> incomplete;
  };
  // The text counts only in a record with the letters BRL after the L. The same words under XXX
  // are ignored, and so is a BRL record about something else.
  const Case cases[] = {
      {"what is missing", "LBRLSINCDOWNLOADINCOMPLETE:256 track points missing",
       "256 track points missing"},
      {"nothing known", "LBRLSINCDOWNLOADINCOMPLETE:", ""},
      {"another maker's record", "LXXXSINCDOWNLOADINCOMPLETE:1", std::nullopt},
      {"another record of ours", "LBRLOTSKTASKNUMBER:01", std::nullopt},
  };
  std::vector<std::string> fixes;
  for (int i = 0; i < 20000; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "B%02d%02d%02d4530000N00315000WA0123401234", 10 + i / 3600,
                  i / 60 % 60, i % 60);
    fixes.push_back(line);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Three fixes make the short file and 20000 the long one. With both modes, each case is read
    // four times and has to give the same answer.
    for (size_t count : {size_t{3}, fixes.size()}) {
      std::vector<std::string> records = {"AXXXXXXMLR GPS,12345", "HFDTE150724", c.record};
      records.insert(records.end(), fixes.begin(), fixes.begin() + static_cast<long>(count));
      const std::string bytes = Lines(records, "\r\n");
      for (TIgcReadMode mode : {rmWHOLE, rmFIRST_AND_LAST}) {
        TIgcFlight flight;
        TIgcError error;
        ASSERT_TRUE(ReadIgc(bytes, mode, flight, error)) << error.Text();
        // Comparing the optionals checks both whether there is a value and its text, so an empty
        // string does not pass for none.
        EXPECT_EQ(flight.incomplete, c.incomplete) << count << " fixes, mode " << mode;
      }
    }
  }
}
