/*
 * Exercises how a logged flight becomes an IGC text file: the bytes of each record, the choice of
 * file name, and what stays on disk when writing fails or another file already has the name. Most
 * tests fill a TMlrLogData with the same small flight, fix its clock so that names and headers are
 * predictable, call WriteDownloadIgc or SaveIgc, and compare the result with literal records.
 * Output goes through the file system object in the log's `files` member, so a test can swap in a
 * recording fake or a subclass of the real one that fails on purpose. Tests on the real file
 * system first change into a temporary folder, because the names written are relative. The later
 * tests limit the file size, plant files at awkward moments and read the folder back to see that a
 * name holds a whole file or none of this flight.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "desk/IgcReader.h"
#include "logdata/IgcFileNames.h"
#include "logdata/Logdata.h"
#include "support/FileSizeLimit.h"
#include "support/Points.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kTen = 1715421600;       // 2024-05-11 10:00:00 UTC
constexpr int64_t kTransfer = 1715475723;  // 2024-05-12 01:02:03 UTC

// Records joined as a file holds them.
std::string Igc(std::initializer_list<std::string> records) {
  // Each record gets its own CR LF, the last one included, so blocks built here can be joined with
  // + and still form whole lines.
  std::string text;
  for (const std::string& r : records) text += r + "\r\n";
  return text;
}

// Carries its own line end and stays outside Igc(), because the writer hands the G record over in
// one piece, unlike the other records.
const std::string kG = "G_THIS_WILL_BE_THE_SECURITY_RECORD...\r\n";

// Filled by position in the tests, so the order of the members matters. Dates are DDMMYY and times
// HHMMSS, as in {"110524", "", "", "120524", "010203", ""}.
struct HeaderFields {
  std::string flightDate;
  std::string pilot;
  std::string competitor;
  std::string transferDate;
  std::string transferTime;
  std::string task;
};

// Gives 17 records, from the A record to the time zone. Other tests rely on that count when they
// index the writes, so a header record added here shifts their numbers: the time zone is record 16
// counted from 0, which is write 32.
std::string Header(const HeaderFields& h) {
  return Igc({"AXXXXXXMLR GPS,12345", "HFDTE" + h.flightDate, "HSPLTPILOT:" + h.pilot,
              "HFDTM100GPSDATUM:WGS84", "HFRFWFIRMWAREVERSION:1.07", "HSRHWHARDWAREVERSION:UNKNOWN",
              "HFFTYFRTYPE:MLR GPS,12345", "HFPRS:NOTFITTED", "HSDFSFILESPECIFICATION:BRELA,1.0",
              "HPCIDCOMPETITIONID:" + h.competitor, "LBRLSTSNDATATRANSFERSOFTWARENAME:TARVELO",
              "LBRLSTSVDATATRANSFERSOFTWAREVERSION:0.20",
              "LBRLSTSDDATATRANSFERDATE:" + h.transferDate,
              "LBRLSTSTDATATRANSFERTIME:" + h.transferTime, "LBRLOTSKTASKNUMBER:" + h.task,
              "LBRLOPRSPRESSALTFILL:GNSSALT", "LBRLSTZNTIMEZONEOFFSET:+0000"});
}

// Fixes at 10:00:00, :05, :10, :15; pilot events at 09:59:58 (before the first fix), 10:00:05
// (the second of a fix), :07 and :09 (both between two fixes) and :20 (after the last fix).
void LoadFlight(TMlrLogData& log) {
  log.serialNumber = "12345";
  log.loggerType = "MLR GPS";
  log.firmwareVersion = "1.07";
  // A fixed clock makes the transfer records and the automatic name the same on every run: 12 May
  // 2024, 01:02:03 gives 12345-20240512-010203.igc.
  log.now = [] { return kTransfer; };
  // Events are added before the track points, and their positions differ from those of the fixes,
  // so a record in the output shows which of the two it came from.
  log.AddWayPoint(PilotEvent({kTen - 2, 45.75, 7.25, 450.0}));
  log.AddWayPoint(PilotEvent({kTen + 5, 46.125, 7.625, 600.0}));
  log.AddWayPoint(PilotEvent({kTen + 7, 46.375, 7.875, 650.0}));
  log.AddWayPoint(PilotEvent({kTen + 9, 46.4375, 7.9375, 680.0}));
  log.AddWayPoint(PilotEvent({kTen + 20, 47.0, 9.0, 800.0}));
  log.AddTrackPoint(TrackPoint({kTen, 46.0, 7.5, 500.0}));
  // The altitude's fraction shows that it is cut and not rounded: 612.3 gives 00612, and 700.9 in
  // the next fix gives 00700. The latitude 46.25 is 46 degrees 15.000 minutes, written 4615000N.
  log.AddTrackPoint(TrackPoint({kTen + 5, 46.25, 7.75, 612.3}));
  log.AddTrackPoint(TrackPoint({kTen + 10, 46.5, 8.0, 700.9}));
  // The only fix in the south and west. 12.125 degrees is 12 degrees 07.500 minutes, so the record
  // reads 1207500S07003750W, with the sign turned into the letter.
  log.AddTrackPoint(TrackPoint({kTen + 15, -12.125, -70.0625, 9.9}));
  log.FinishTrack();
}

// Remembers every write and open, answers from its own sets, fails where told.
class FakeFiles : public TIgcFileSystem {
 public:
  // Set by the tests only. Opening a name does not add it here, so saving twice on one fake can
  // take the same name again.
  std::set<std::string> existing;   // seen by Exists
  // Stands for a name taken between the search and the creation: Exists says it is free,
  // OpenExclusive answers orEXISTS.
  std::set<std::string> appearing;  // unseen by Exists, yet there when created
  std::vector<std::string> opened;  // every name opened, in order
  std::vector<std::string> writes;  // every write attempted, in order
  // Counted from 0 over all writes, line ends included. With -1 no write fails, as the index
  // compared with it is never negative.
  int failWrite = -1;               // index of the one write that fails
  bool failClose = false;
  int closes = 0;

  bool Exists(const std::string& name) override { return existing.count(name) != 0; }
  TOpenResult OpenExclusive(const std::string& name) override {
    // A refused name is not put into `opened`, so that list holds only the names that were really
    // granted.
    if (existing.count(name) || appearing.count(name)) return orEXISTS;
    opened.push_back(name);
    return orOPENED;
  }
  bool OpenTruncate(const std::string& name) override {
    opened.push_back(name);
    return true;
  }
  bool Write(const char* data, size_t size) override {
    // The bytes are kept before the verdict is given, so a failing write is recorded too. That
    // lets a test compare a failing run with a clean one, write for write. The index of this write
    // is the new size less one.
    writes.emplace_back(data, size);
    return static_cast<int>(writes.size()) - 1 != failWrite;
  }
  bool Close() override {
    ++closes;
    return !failClose;
  }
  std::string Text() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

// The real file system with every name placed under a prefix.
class Prefixed : public TRealFileSystem {
 public:
  explicit Prefixed(std::string prefix) : prefix_(std::move(prefix)) {}
  // Calls the base class by name, which skips virtual dispatch. A plain call to Exists would come
  // back here and never end.
  bool Exists(const std::string& name) override { return TRealFileSystem::Exists(prefix_ + name); }
  TOpenResult OpenExclusive(const std::string& name) override {
    return TRealFileSystem::OpenExclusive(prefix_ + name);
  }
  bool OpenTruncate(const std::string& name) override {
    return TRealFileSystem::OpenTruncate(prefix_ + name);
  }

 private:
  std::string prefix_;
};

std::vector<std::string> FilesIn(const fs::path& dir) {
  // The set sorts the names, since a directory is listed in no promised order. Expected lists must
  // therefore be sorted too. Hidden files and subfolders are listed as well, which is how a
  // forgotten temporary file would show.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return {names.begin(), names.end()};
}

// The body of the automatic file for LoadFlight's flight. Each event gives an E record and then a
// B record with the event's own position, and at an equal second the event comes before the fix:
// 10:00:05 has E, B with 4607500N, then the fix with 4615000N. The events at 09:59:58 and 10:00:20
// lie outside the track and are absent.
const std::string kDownloadBody = Igc({
    "B1000004600000N00730000EA0050000500",
    "E100005PEV",
    "B1000054607500N00737500EA0060000600",
    "B1000054615000N00745000EA0061200612",
    "E100007PEV",
    "B1000074622500N00752500EA0065000650",
    "E100009PEV",
    "B1000094626250N00756250EA0068000680",
    "B1000104630000N00800000EA0070000700",
    "B1000151207500S07003750WA0000900009",
});

}  // namespace

TEST(IgcFiles, DownloadFileHoldsTheWholeFlight) {
  TempDir dir;
  // Declared after the folder, so it is destroyed before the folder is.
  ScopedCurrentDir here(dir.path());
  const std::string name = "12345-20240512-010203.igc";

  TMlrLogData log;
  LoadFlight(log);
  ASSERT_TRUE(log.WriteDownloadIgc());
  EXPECT_TRUE(log.WriteOk());
  EXPECT_EQ(log.transferTime, kTransfer);
  EXPECT_EQ(log.downloadFileName, name);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{name});
  // Pilot, competitor and task are still empty at this point, but their records are written all
  // the same, with nothing after the colon.
  EXPECT_EQ(TempDir::Read(dir / name),
            Header({"110524", "", "", "120524", "010203", ""}) + kDownloadBody + kG);
}

TEST(IgcFiles, SavedRangeTakesEventsFromItsStart) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  TMlrLogData log;
  LoadFlight(log);
  ASSERT_TRUE(log.WriteDownloadIgc());
  // Set only after the download, as these belong to a save. The transfer date and time in the
  // saved header still come from the download made above.
  log.competitorId = "007";
  log.taskNumber = "01";
  log.pilotNames = "A B";

  // The range starts 10 seconds before the first fix, so the event at 09:59:58, which the
  // automatic file leaves out, is now written. It ends on the fix at 10:00:10, which is included,
  // while the fix at :15 and the event at :20 are not.
  ASSERT_TRUE(log.SaveIgc(kTen - 10, kTen + 10));
  // The space in the pilot's name becomes an underscore in the file name but stays a space in the
  // header's pilot record.
  EXPECT_EQ(log.fileName, "007T01V1_A_B.igc");
  EXPECT_EQ(TempDir::Read(dir / log.fileName),
            Header({"110524", "A B", "007", "120524", "010203", "01"}) +
                Igc({
                    "E095958PEV",
                    "B0959584545000N00715000EA0045000450",
                    "B1000004600000N00730000EA0050000500",
                    "E100005PEV",
                    "B1000054607500N00737500EA0060000600",
                    "B1000054615000N00745000EA0061200612",
                    "E100007PEV",
                    "B1000074622500N00752500EA0065000650",
                    "E100009PEV",
                    "B1000094626250N00756250EA0068000680",
                    "B1000104630000N00800000EA0070000700",
                }) +
                kG);
}

TEST(IgcFiles, AMemoryOfSeveralDaysGetsADateRecordWhereTheTimeOfDayWouldMisplaceAFix) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  TMlrLogData log;
  log.serialNumber = "12345";
  log.loggerType = "MLR GPS";
  log.firmwareVersion = "1.07";
  log.now = [] { return kTransfer; };
  constexpr int32_t kDay = 86400;
  // Falls one second before the fix that needs a date record. The expected text has HFDTE130524
  // ahead of this event's E record, not just ahead of the fix, or the event would be read as
  // belonging to the 12th.
  log.AddWayPoint(PilotEvent({kTen + 2 * kDay - 1, 46.5, 8.0, 700.0}));  // 13th 09:59:59
  // B records hold only a time of day, so a day has to be inferred. A large step back reads as
  // midnight passed: 23:59:50 to 00:00:10 needs no date. From 09:00 on the 12th to 10:00 on the
  // 13th there is no step back, so a date is written. The last big step, 08:00 to 07:00 on the
  // 16th, would look like a new day, so the 16th is stated again.
  for (int32_t t : {
           kTen + 50390,             // 11th 23:59:50
           kTen + 50410,             // 12th 00:00:10: over midnight, as read
           kTen + 82800,             // 12th 09:00:00
           kTen + 2 * kDay,          // 13th 10:00:00: later in the day than the fix before
           kTen + 3 * kDay - 300,    // 14th 09:55:00: too small a step back for a new day
           kTen + 5 * kDay - 7200,   // 16th 08:00:00: two days on
           kTen + 5 * kDay - 10800,  // 16th 07:00:00: the clock went back on the same day
           kTen + 5 * kDay - 10795,
       })
    log.AddTrackPoint(TrackPoint({t, 46.0, 7.5, 500.0}));
  log.FinishTrack();
  ASSERT_TRUE(log.WriteDownloadIgc());
  EXPECT_EQ(TempDir::Read(dir / "12345-20240512-010203.igc"),
            Header({"110524", "", "", "120524", "010203", ""}) +
                Igc({
                    "B2359504600000N00730000EA0050000500",
                    "B0000104600000N00730000EA0050000500",
                    "B0900004600000N00730000EA0050000500",
                    "HFDTE130524",
                    "E095959PEV",
                    "B0959594630000N00800000EA0070000700",
                    "B1000004600000N00730000EA0050000500",
                    "HFDTE140524",
                    "B0955004600000N00730000EA0050000500",
                    "HFDTE160524",
                    "B0800004600000N00730000EA0050000500",
                    "HFDTE160524",
                    "B0700004600000N00730000EA0050000500",
                    "B0700054600000N00730000EA0050000500",
                }) +
                kG);

  // A saved range over midnight is written as the day it starts on.
  log.competitorId = "007";
  log.taskNumber = "01";
  // Takes only the first three fixes. The header's date is that of the range's start, the 11th,
  // and the step over midnight carries the reader to the 12th without a second date record.
  ASSERT_TRUE(log.SaveIgc(kTen + 50390, kTen + 82800));
  EXPECT_EQ(TempDir::Read(dir / log.fileName),
            Header({"110524", "", "007", "120524", "010203", "01"}) +
                Igc({
                    "B2359504600000N00730000EA0050000500",
                    "B0000104600000N00730000EA0050000500",
                    "B0900004600000N00730000EA0050000500",
                }) +
                kG);
}

// A round trip: the writer decides where a date record is needed, the reader infers days from
// times, and both must agree on the rule. If one side's threshold changes alone, the recovered
// times are a day out in one of these cases.
TEST(IgcFiles, TheDeskReadsEveryFixOfTheAutomaticFileBackOnItsOwnDay) {
  constexpr int32_t kDay = 86400;
  struct Case {
    const char* legend;
    std::vector<int32_t> track;  // from 2024-05-11 10:00:00
    size_t dateRecords;          // written after the header's
  };
  // Offsets are seconds after 10:00:00, so 50400 is midnight: 50399 is 23:59:59 and 50401 is
  // 00:00:01 on the 12th. In the sparse case only the first jump needs a date, 10:00 to 11:00 a
  // day later. The second, 11:00 back to 08:00, already reads as the next day.
  const Case cases[] = {
      {"a clock's glitch of one fix an hour early, on the same day", {0, 1, -3598, 3}, 0},
      {"over midnight", {50398, 50399, 50401}, 0},
      // The next day's fix an hour earlier in the day, then one a second after the first
      // day's last: without a date record, a glitch and its return.
      {"a day later, one fix an hour earlier in the day, then an hour on",
       {0, 1, kDay - 3599, kDay + 2},
       1},
      {"three days, sparse", {0, kDay + 3600, 2 * kDay - 7200, 2 * kDay - 7199}, 1},
      {"before midnight, the next fix on the next day an hour earlier than midnight",
       {50398, 50399, kDay + 46799, kDay + 50401},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    ScopedCurrentDir here(dir.path());
    TMlrLogData log;
    log.serialNumber = "12345";
    log.loggerType = "MLR GPS";
    log.now = [] { return kTransfer; };
    // Placed on the second of the last fix, so it lies inside the track and adds one B record of
    // its own. That is the extra fix counted below.
    log.AddWayPoint(PilotEvent({kTen + c.track.back(), 46.5, 8.0, 700.0}));
    for (int32_t t : c.track) log.AddTrackPoint(TrackPoint({kTen + t, 46.0, 7.5, 500.0}));
    log.FinishTrack();
    ASSERT_TRUE(log.WriteDownloadIgc());
    const std::string bytes = TempDir::Read(dir / log.downloadFileName);
    size_t dates = 0;
    // The leading newline ties the match to the start of a record. The header's own date record is
    // found as well, since the A record stands before it, hence the + 1 in the check.
    for (size_t at = bytes.find("\nHFDTE"); at != std::string::npos;
         at = bytes.find("\nHFDTE", at + 1))
      ++dates;
    EXPECT_EQ(dates, c.dateRecords + 1);
    TIgcFlight flight;
    TIgcError error;
    ASSERT_TRUE(ReadIgc(bytes, rmWHOLE, flight, error)) << error.Text();
    // Every fix and the event's own fix after it, at the time the logger gave.
    ASSERT_EQ(flight.fixes.size(), c.track.size() + 1);
    // The event's B record comes before the last fix, so at the last index this meets the event's
    // position. Its time is the same, and the last fix itself is checked after the loop.
    for (size_t i = 0; i < c.track.size(); ++i)
      EXPECT_EQ(flight.fixes[i].time, kTen + c.track[i]) << i;
    EXPECT_EQ(flight.fixes.back().time, kTen + c.track.back());
    ASSERT_EQ(flight.events.size(), 1u);
    EXPECT_EQ(flight.events[0].time, kTen + c.track.back());
  }
}

// A range that catches no fix still gives a well-formed file and counts as success; events alone
// do not bring a body into it.
TEST(IgcFiles, RangesWithoutAFixHoldHeaderAndGOnly) {
  struct Case {
    const char* legend;
    int32_t from, to;
    std::string flightDate;
  };
  // The header's date follows the start of the range, not the track. 10:00:00 is 36000 seconds
  // into the day, so kTen - 36001 is 23:59:59 on the 10th and the date becomes 100524. The second
  // case holds the events at :07 and :09, yet neither is written.
  const Case cases[] = {
      {"from later than to", kTen + 10, kTen, "110524"},
      {"events but no fix in the range", kTen + 6, kTen + 9, "110524"},
      {"the day before the flight", kTen - 36001 - 100, kTen - 36001, "100524"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMlrLogData log;
    LoadFlight(log);
    auto files = std::make_shared<FakeFiles>();
    log.files = files;
    EXPECT_TRUE(log.SaveIgc(c.from, c.to));
    // No download ran before this save, so the transfer time is still 0, which is written as 1
    // January 1970, 00:00:00.
    EXPECT_EQ(files->Text(), Header({c.flightDate, "", "", "010170", "000000", ""}) + kG);
    EXPECT_EQ(files->closes, 1);
  }
}

TEST(IgcFiles, RecordsAreWrittenTextThenLineEndAndGWhole) {
  TMlrLogData log;
  LoadFlight(log);
  auto files = std::make_shared<FakeFiles>();
  log.files = files;
  ASSERT_TRUE(log.WriteDownloadIgc());
  const std::vector<std::string>& w = files->writes;
  // Two writes for each record and a single one for the G record make the total odd. The loop
  // below stops before that last write.
  ASSERT_EQ(w.size() % 2, 1u);
  for (size_t i = 0; i + 1 < w.size(); i += 2) {
    EXPECT_EQ(w[i + 1], "\r\n") << "write " << i + 1;
    EXPECT_EQ(w[i].find_first_of("\r\n"), std::string::npos) << w[i];
  }
  EXPECT_EQ(w.back(), kG);
  EXPECT_EQ(files->opened, std::vector<std::string>{"12345-20240512-010203.igc"});
  EXPECT_EQ(files->closes, 1);
}

// Degrees become whole degrees and thousandths of a minute, and what is left over is cut, never
// rounded up. Rounding 45.999999999 would give 60.000 minutes, which is no valid field; cutting
// gives 4559999N.
TEST(IgcFiles, FixRecords) {
  struct Case {
    const char* legend;
    MlrPoint point;
    std::string record;
  };
  // 0.5020166666666667 = 4521764145867557 / 2^53: times 60000 it is 30121 - 2^-48, which
  // rounds to 30121 in double precision.
  const double justBelow = 4521764145867557.0 / 9007199254740992.0;
  // In the worked example 9296 seconds are 2:34:56, added to 10:00:00 gives 123456. Then 45.5
  // gives 45 degrees 30.000 minutes, -3.25 gives 003 degrees 15.000 minutes west, and 1234.5
  // metres gives 01234 in both altitude fields.
  const Case cases[] = {
      {"worked example", {kTen + 9296, 45.5, -3.25, 1234.5}, "B1234564530000N00315000WA0123401234"},
      {"a fraction of a thousandth is cut",
       {kTen, 45.999999999, 45.999999999, 0.0},
       "B1000004559999N04559999EA0000000000"},
      {"south below one degree, west",
       {kTen, -0.5, -0.5, 0.0},
       "B1000000030000S00030000WA0000000000"},
      {"longitude 180 east", {kTen, 0.0, 180.0, 0.0}, "B1000000000000N18000000EA0000000000"},
      {"altitude below one metre", {kTen, 0.0, 0.0, 0.9}, "B1000000000000N00000000EA0000000000"},
      {"product just below a whole number",
       {kTen, justBelow, justBelow, 99999.9},
       "B1000000030120N00030120EA9999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMlrLogData log;
    auto files = std::make_shared<FakeFiles>();
    log.files = files;
    MlrTrackPoint fix;
    // Only the point part is assigned; whatever else a track point holds keeps its default.
    static_cast<MlrPoint&>(fix) = c.point;
    log.AddTrackPoint(fix);
    // Both ends of the range are included, so a range of a single second still catches the fix.
    ASSERT_TRUE(log.WriteIgc(c.point.time, c.point.time));
    const std::vector<std::string>& w = files->writes;
    ASSERT_GE(w.size(), 3u);
    // The last three writes are the fix's text, its line end and the G record.
    EXPECT_EQ(w[w.size() - 3], c.record);
  }
}

// A value outside its field is clamped to the field: every B record is 35 characters.
TEST(IgcFiles, ValuesOutsideTheirFieldsAreClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* legend;
    MlrPoint point;
    std::string record;
  };
  // A latitude stops at 90 degrees and a longitude at 180, with zero minutes. An altitude has five
  // characters, so it runs from -9999, where the sign takes one of them, to 99999. A value that is
  // not a number has no side to be clamped to and becomes 0.
  const Case cases[] = {
      {"huge angles, lowest altitude",
       {kTen, 1e300, -1e300, -1e300},
       "B1000009000000N18000000WA-9999-9999"},
      {"a latitude past the pole, as a damaged field decodes, and 1,677 km up",
       {kTen, -135.5, 179.9999999, 1677721.5},
       "B1000009000000S17959999EA9999999999"},
      {"not a number: 0, north and east",
       {kTen, nan, nan, nan},
       "B1000000000000N00000000EA0000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    char buffer[kIgcLineSize];
    const std::string_view record = FixRecord(c.point, buffer);
    EXPECT_EQ(record, c.record);
    // One letter, 6 digits of time, 8 characters of latitude, 9 of longitude, the letter A and two
    // altitudes of 5 make 35. A longer number would push the later fields out of their columns.
    EXPECT_EQ(record.size(), 35u);
  }
}

TEST(IgcFiles, FailedWriteIsReportedAndWritingGoesOn) {
  // Runs the download or a save of the flight on a fake set up by `prepare`.
  auto run = [](bool save, const std::function<void(FakeFiles&)>& prepare, bool& result) {
    TMlrLogData log;
    LoadFlight(log);
    auto files = std::make_shared<FakeFiles>();
    prepare(*files);
    log.files = files;
    result = save ? log.SaveIgc(kTen - 100, kTen + 100) : log.WriteDownloadIgc();
    // The result returned and the state kept in the log must tell the same story, whether the run
    // failed or not.
    EXPECT_EQ(result, log.WriteOk());
    // The file is closed once even after a failed write, and a failed save does not go on to the
    // next version.
    EXPECT_EQ(files->closes, 1);
    return files;
  };
  struct Case {
    const char* legend;
    int failWrite;  // counted from the end when negative
    bool failClose;
  };
  const Case cases[] = {
      {"the first record's text", 0, false},
      {"a line end", 1, false},
      {"a fix", -4, false},
      {"the G record", -1, false},
      {"the bytes held back until the close", 0, true},
  };
  for (bool save : {false, true}) {
    bool ok = false;
    // A clean run first, to learn how many writes there are and what they hold. Indexes counted
    // from the end depend on that number.
    const auto reference = run(
        save, [](FakeFiles&) {}, ok);
    ASSERT_TRUE(ok);
    const int count = static_cast<int>(reference->writes.size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(save ? "save: " : "download: ") + c.legend);
      const auto files = run(
          save,
          [&](FakeFiles& f) {
            // With 55 writes in the automatic file, -1 becomes 54, the G record. When the close is
            // to fail, no write does, so the failure can be noticed only from what Close returns.
            f.failWrite = c.failClose ? -1 : (c.failWrite < 0 ? count + c.failWrite : c.failWrite);
            f.failClose = c.failClose;
          },
          ok);
      EXPECT_FALSE(ok);
      EXPECT_EQ(files->writes, reference->writes) << "every record is still attempted";
    }
  }
}

TEST(IgcFiles, RealWriteFailureIsReported) {
  // The device is Linux's: it opens like any file but refuses every byte with ENOSPC. Systems
  // without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Small enough to stay in the output buffer until the file is closed.
  class DevFull : public TRealFileSystem {
    // Overrides are private here because that is the default in a class. They are still reached,
    // since access is checked against the base type through which the call is made.
    TOpenResult OpenExclusive(const std::string&) override {
      return TRealFileSystem::OpenTruncate("/dev/full") ? orOPENED : orFAILED;
    }
  };
  TMlrLogData log;
  LoadFlight(log);
  auto files = std::make_shared<DevFull>();
  log.files = files;
  EXPECT_FALSE(log.WriteDownloadIgc());
  EXPECT_FALSE(log.WriteOk());
  // The system's reason must outlast the failed close, so that it can still be shown to the user.
  EXPECT_EQ(files->ErrorText(), "No space left on device");
}

// A damaged clock in the logger must not cut the automatic file short: every point stored
// goes into it, in the order stored; a saved range still ends at its first point past `to`.
TEST(IgcFiles, DownloadFileHoldsEveryPointWhateverTheirTimes) {
  TMlrLogData log;
  log.now = [] { return kTransfer; };
  // In stored order the times are 10:00:00, 10:00:10, 09:00:00, 10:00:05 and 10:00:20, so neither
  // sorting nor stopping at the first step back would give the expected list.
  for (int32_t t : {kTen, kTen + 10, kTen - 3600, kTen + 5, kTen + 20}) {
    log.AddTrackPoint(TrackPoint({t, 46.0, 7.0, 500.0}));
  }
  auto files = std::make_shared<FakeFiles>();
  log.files = files;
  ASSERT_TRUE(log.WriteDownloadIgc());
  std::vector<std::string> fixes;
  for (const std::string& w : files->writes)
    if (w.starts_with("B")) fixes.push_back(w.substr(1, 6));
  EXPECT_EQ(fixes, (std::vector<std::string>{"100000", "100010", "090000", "100005", "100020"}));

  // The fake goes on collecting across files, so the first file's records must go before the
  // second is examined.
  files->writes.clear();
  // The fix at 10:00:10 is past the end and stops the output. The one at 10:00:05 lies within the
  // range but is stored later, so it is not written.
  ASSERT_TRUE(log.SaveIgc(kTen, kTen + 9));
  fixes.clear();
  for (const std::string& w : files->writes)
    if (w.starts_with("B")) fixes.push_back(w.substr(1, 6));
  EXPECT_EQ(fixes, (std::vector<std::string>{"100000"}));
}

TEST(IgcFiles, FileThatCannotBeOpened) {
  TempDir dir;
  TempDir::Write(dir / "plain.txt", "x");
  TMlrLogData log;
  LoadFlight(log);
  // A path that goes through a plain file as if it were a folder cannot be opened by anyone, root
  // included, whereas a folder without write permission would not stop root.
  log.files = std::make_shared<Prefixed>((dir / "plain.txt").string() + "/");
  EXPECT_FALSE(log.WriteDownloadIgc());
  log.competitorId = "007";
  log.taskNumber = "01";
  log.pilotNames = "A B";
  EXPECT_FALSE(log.SaveIgc(kTen, kTen + 15));
  // A failed open is not taken for a name in use: the search stops at V1 instead of trying the
  // other versions, and the name tried is kept.
  EXPECT_EQ(log.fileName, "007T01V1_A_B.igc");
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"plain.txt"});
}

TEST(IgcFiles, DownloadWithoutTrackPointsWritesNoFile) {
  TMlrLogData log;
  log.serialNumber = "12345";
  log.now = [] { return kTransfer; };
  // An event alone does not make a flight. The call returns false before any file is opened, yet
  // the transfer time is recorded.
  log.AddWayPoint(PilotEvent({kTen, 46.0, 7.0, 500.0}));
  log.FinishTrack();
  auto files = std::make_shared<FakeFiles>();
  log.files = files;
  EXPECT_FALSE(log.WriteDownloadIgc());
  EXPECT_TRUE(files->opened.empty());
  EXPECT_TRUE(files->writes.empty());
  EXPECT_EQ(log.transferTime, kTransfer);
}

TEST(IgcFiles, SavesTakeTheNextFreeVersion) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  TMlrLogData log;
  LoadFlight(log);
  log.competitorId = "007";
  log.taskNumber = "01";
  log.pilotNames = "A B";
  std::vector<std::string> names;
  // Ten rounds pass from the digits to the letters: after V9 comes VA.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(log.SaveIgc(kTen, kTen + 15));
    names.push_back(log.fileName);
  }
  const std::vector<std::string> expected = {
      "007T01V1_A_B.igc", "007T01V2_A_B.igc", "007T01V3_A_B.igc", "007T01V4_A_B.igc",
      "007T01V5_A_B.igc", "007T01V6_A_B.igc", "007T01V7_A_B.igc", "007T01V8_A_B.igc",
      "007T01V9_A_B.igc", "007T01VA_A_B.igc"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(FilesIn(dir.path()), expected);

  log.pilotNames = "";
  // Without a pilot the name ends right after the version, with no trailing underscore. That is a
  // different name from those above, so its versions start again at 1.
  ASSERT_TRUE(log.SaveIgc(kTen, kTen + 15));
  EXPECT_EQ(log.fileName, "007T01V1.igc");
  EXPECT_NE(TempDir::Read(dir / "007T01V1.igc").find("\r\nHSPLTPILOT:\r\n"), std::string::npos);
}

TEST(IgcFiles, NoFreeVersionUpToZ) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  const std::string versions = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Nine digits and 26 letters use up all 35 versions. The names have no pilot part, as LoadFlight
  // sets none.
  for (char v : versions) TempDir::Write(dir / (std::string("007T01V") + v + ".igc"), "keep");
  TMlrLogData log;
  LoadFlight(log);
  log.competitorId = "007";
  log.taskNumber = "01";
  EXPECT_FALSE(log.SaveIgc(kTen, kTen + 15));
  // The last name tried is left in fileName although nothing was written, so only the returned
  // false tells that the save failed.
  EXPECT_EQ(log.fileName, "007T01VZ.igc");
  const std::vector<std::string> files = FilesIn(dir.path());
  EXPECT_EQ(files.size(), versions.size());
  for (const std::string& name : files) EXPECT_EQ(TempDir::Read(dir / name), "keep") << name;
}

TEST(IgcFiles, FileAppearingAfterTheSearchIsNotOverwritten) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  // Another writer creates the name just after it was found free.
  class Racing : public TRealFileSystem {
   public:
    bool Exists(const std::string& name) override {
      if (TRealFileSystem::Exists(name)) return true;
      // Plants the file and still answers that the name is free. Only a refusal at the moment of
      // creation can now keep the writer from taking V1. The next query for V1 finds the planted
      // file and answers truthfully.
      if (name == "007T01V1.igc") TempDir::Write(name, "theirs");
      return false;
    }
  };
  TMlrLogData log;
  LoadFlight(log);
  log.files = std::make_shared<Racing>();
  log.competitorId = "007";
  log.taskNumber = "01";
  ASSERT_TRUE(log.SaveIgc(kTen, kTen + 15));
  EXPECT_EQ(log.fileName, "007T01V2.igc");
  EXPECT_EQ(TempDir::Read(dir / "007T01V1.igc"), "theirs");
  EXPECT_EQ(TempDir::Read(dir / "007T01V2.igc").substr(0, 7), "AXXXXXX");
}

TEST(IgcFiles, NamesKeepToTheWorkingDirectory) {
  struct Case {
    const char* legend;
    std::string competitor, task, pilots;
    std::string expected;
  };
  // Replacement goes by character, not by byte: the euro, times and omega signs with two spaces
  // between them give five underscores, after the one that sets off the pilot part. In the long
  // name 9 characters before the pilot, 87 letters and 4 for the extension make 100, so the
  // version and the extension survive the cut.
  const Case cases[] = {
      {"spaces become underscores", "0 7", "1 2", "Ann Bo", "0_7T1_2V1_Ann_Bo.igc"},
      {"path separators and drive colons", "../up", "a\\b", "c:d", "_._upTa_bV1_c_d.igc"},
      {"wildcards, quotes, redirections", "007", "01", "*?\"<>|", "007T01V1_______.igc"},
      {"control characters", "007", "0\n1", "A\tB\x7f", "007T0_1V1_A_B_.igc"},
      {"Latin-1 letters to their base letters", "007", "01", "J\xe9r\xf4me \xDF\xD8\xE6",
       "007T01V1_Jerome_ssOae.igc"},
      {"UTF-8 letters alike", "007", "01", "Zo\xC3\xAB M\xC3\xBCller", "007T01V1_Zoe_Muller.igc"},
      {"Latin Extended-A and -B letters too", "007", "01",
       "\xC5\x81ucja \xC5\xBB\xC3\xB3\xC5\x82kiewska Kova\xC4\x8D \xC4\x91 \xC8\x98",
       "007T01V1_Lucja_Zolkiewska_Kovac_d_S.igc"},
      {"other characters", "007", "01", "\xE2\x82\xAC \xC3\x97 \xCE\xA9", "007T01V1______.igc"},
      {"a leading dot hides no file", ".07", "01", "", "_07T01V1.igc"},
      {"a long name is shortened", "007", "01", std::string(300, 'n'),
       "007T01V1_" + std::string(100 - 13, 'n') + ".igc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMlrLogData log;
    LoadFlight(log);
    auto files = std::make_shared<FakeFiles>();
    log.files = files;
    log.competitorId = c.competitor;
    log.taskNumber = c.task;
    log.pilotNames = c.pilots;
    EXPECT_TRUE(log.SaveIgc(kTen, kTen + 15));
    EXPECT_EQ(log.fileName, c.expected);
    // The cleaned name must be the one really opened, not only the one reported.
    EXPECT_EQ(files->opened, std::vector<std::string>{c.expected});
  }

  TempDir dir;
  ScopedCurrentDir here(dir.path());
  TMlrLogData log;
  LoadFlight(log);
  log.serialNumber = "../../x y";
  ASSERT_TRUE(log.WriteDownloadIgc());
  // Separators and the leading dot are replaced, so the file stays in this folder. The blank is
  // kept here, while in the name of a save it would become an underscore.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"_._.._x y-20240512-010203.igc"});

  // A serial number longer than a file name may be: cut in the name, whole in the records.
  TempDir longDir;
  ScopedCurrentDir inLong(longDir.path());
  // Without this the log would treat the next write as another round of the same download and keep
  // the name it already has.
  log.NewDownload();
  log.serialNumber = std::string(300, 'S');
  ASSERT_TRUE(log.WriteDownloadIgc());
  const std::string shortened = std::string(kMaxSerialInFileName, 'S') + "-20240512-010203.igc";
  EXPECT_EQ(FilesIn(longDir.path()), std::vector<std::string>{shortened});
  EXPECT_EQ(log.downloadFileName, shortened);
  EXPECT_NE(TempDir::Read(longDir / shortened).find("AXXXXXXMLR GPS," + log.serialNumber + "\r\n"),
            std::string::npos);

  // Only a dot at the start is replaced. That is enough to break the two special folder names, and
  // dots further on, as in "a..", do no harm.
  EXPECT_EQ(SafeFileName(".."), "_.");
  EXPECT_EQ(SafeFileName("."), "_");
  EXPECT_EQ(SafeFileName("a.."), "a..");
}

// A leading dash would make command-line tools take the name for an option. Only the first
// character is changed, so "--help" becomes "_-help", and an empty serial gets a fixed word in its
// place.
TEST(IgcFiles, NoAutomaticFileNameStartsWithADashOrABlank) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "no-serial-20240512-010203.igc"},  // the logger gave no serial number
      {"-42", "_42-20240512-010203.igc"},    {"--help", "_-help-20240512-010203.igc"},
      {" 42", "_42-20240512-010203.igc"},    {"  ", "_ -20240512-010203.igc"},
      {"4 2-", "4 2--20240512-010203.igc"},  // only the start is at stake
  };
  for (const auto& [serial, name] : cases) {
    SCOPED_TRACE("serial '" + serial + "'");
    // The narrowing loses nothing: the value is below 2147483647, the largest a 32-bit signed
    // integer holds.
    EXPECT_EQ(DownloadFileName(serial, static_cast<int32_t>(kTransfer)), name);
  }
}

TEST(IgcFiles, RecordStringsCannotSplitARecord) {
  struct Case {
    const char* legend;
    // A pointer to the member, so that one loop can set a different field in each case and leave
    // the others as LoadFlight set them.
    std::string TMlrLogData::*field;
    std::string value;
    std::vector<std::string> records;
  };
  // Each control byte becomes one blank, so CR LF inside a value gives two. 0x7f counts as a
  // control byte, while bytes above it stay as they are, so Latin-1 names reach the file
  // unchanged.
  const Case cases[] = {
      {"logger type",
       &TMlrLogData::loggerType,
       "MLR\r\nGPS",
       {"AXXXXXXMLR  GPS,12345", "HFFTYFRTYPE:MLR  GPS,12345"}},
      {"serial number",
       &TMlrLogData::serialNumber,
       "123\x7f",
       {"AXXXXXXMLR GPS,123 ", "HFFTYFRTYPE:MLR GPS,123 "}},
      {"firmware", &TMlrLogData::firmwareVersion, "1.0\x1b", {"HFRFWFIRMWAREVERSION:1.0 "}},
      {"pilot names", &TMlrLogData::pilotNames, "A\nB", {"HSPLTPILOT:A B"}},
      {"competitor id", &TMlrLogData::competitorId, "\t7", {"HPCIDCOMPETITIONID: 7"}},
      {"task number", &TMlrLogData::taskNumber, "0\r1", {"LBRLOTSKTASKNUMBER:0 1"}},
      {"printable bytes stand",
       &TMlrLogData::pilotNames,
       "J\xe9r\xf4me ~",
       {"HSPLTPILOT:J\xe9r\xf4me ~"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMlrLogData log;
    LoadFlight(log);
    auto files = std::make_shared<FakeFiles>();
    log.files = files;
    log.*c.field = c.value;
    ASSERT_TRUE(log.SaveIgc(kTen, kTen + 15));
    for (const std::string& record : c.records) {
      // The line end put in front lets the A record, which has none before it, be found by the
      // same search. With an end on both sides, only a whole record matches.
      EXPECT_NE(("\r\n" + files->Text()).find("\r\n" + record + "\r\n"), std::string::npos)
          << record;
    }
    // 17 header records, then 10 for the range: four fixes and an E and a B for each of the events
    // at :05, :07 and :09. Each takes two writes and the G record one, 55 in all.
    EXPECT_EQ(files->writes.size(), 2u * (17 + 10) + 1) << "no record added or lost";
  }
}

TEST(IgcFiles, LongTrackReachesTheFileWhole) {
  // Far more than the output buffer holds: every byte must arrive once, in order.
  TMlrLogData log;
  // The fixes added after it carry on from 10:00:20, one a second.
  LoadFlight(log);
  for (int i = 0; i < 5000; ++i)
    log.AddTrackPoint(TrackPoint({kTen + 20 + i, 46.0 + i * 1e-5, 7.0, i * 1.0}));
  auto fake = std::make_shared<FakeFiles>();
  log.files = fake;
  ASSERT_TRUE(log.WriteDownloadIgc());

  TempDir dir;
  ScopedCurrentDir here(dir.path());
  // The same log written again counts as a further round of the same download, so name and
  // transfer time stay and the bytes must equal those the fake collected.
  log.files = std::make_shared<TRealFileSystem>();
  ASSERT_TRUE(log.WriteDownloadIgc());
  // Guards the test itself: 5000 fixes of 37 bytes, line end included, are 185000 bytes. A much
  // shorter text might fit the buffer and prove nothing.
  ASSERT_GT(fake->Text().size(), 150000u);
  EXPECT_EQ(TempDir::Read(dir / "12345-20240512-010203.igc"), fake->Text());
}

// ---- A file under its name is whole ------------------------------------------------------------

namespace {

// A flight far longer than the file-size limit below, so the limit cuts it mid-file.
void LoadLongFlight(TMlrLogData& log) {
  // The 300 fixes added below take 37 bytes each, 11100 together, so a limit of 4096 bytes is
  // reached well before the end.
  LoadFlight(log);
  for (int i = 0; i < 300; ++i)
    log.AddTrackPoint(TrackPoint({kTen + 20 + i, 46.0 + i * 1e-4, 7.0, 800.0 + i}));
  log.FinishTrack();
  // Set here so that a save takes the name 007T01V1_A_B.igc. The automatic file's header carries
  // these values as well.
  log.competitorId = "007";
  log.taskNumber = "01";
  log.pilotNames = "A B";
}

// The bytes a clean write of the automatic file (`save` false) or of the first save gives.
std::string CleanBytes(bool save) {
  TMlrLogData log;
  LoadLongFlight(log);
  auto fake = std::make_shared<FakeFiles>();
  log.files = fake;
  // The range reaches past the last fix, at kTen + 319. EXPECT is used because the ASSERT macros
  // return without a value and so cannot stand in a function that returns a string.
  EXPECT_TRUE(save ? log.SaveIgc(kTen, kTen + 400) : log.WriteDownloadIgc());
  return fake->Text();
}

bool IsTemporaryName(const std::string& name, const std::string& of) {
  const std::string head = "." + of + ".";
  // The length is checked first: a dot, the name, a dot, 8 random characters and 4 for ".tmp".
  // Only then is it certain that the cut below finds its 8 characters.
  if (name.size() != head.size() + 8 + 4 || name.compare(0, head.size(), head) != 0) return false;
  if (!name.ends_with(".tmp")) return false;
  const std::string random = name.substr(head.size(), 8);
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

mode_t NewFileMode() {
  // umask gives the old mask only while setting a new one, so it is set to 0 and put back at once.
  // The mask belongs to the whole process: a file another thread made in between would get the
  // wrong mode. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TEST(IgcFiles, WriteFailureLeavesNothingUnderTheName) {
  const std::string automatic = "12345-20240512-010203.igc";
  struct Case {
    const char* legend;
    bool save;
    std::vector<std::pair<std::string, std::string>> before;  // files already in the folder
    std::string name;                                         // the file the write is for
  };
  // Each case names the file the write would have made. The older file in the second case pushes
  // the automatic name to "-2", and the kept V1 pushes the save to V2.
  const Case cases[] = {
      {"automatic file", false, {}, automatic},
      {"automatic file beside another one of its name, which stays as it was",
       false,
       {{automatic, "older"}},
       "12345-20240512-010203-2.igc"},
      {"first save", true, {}, "007T01V1_A_B.igc"},
      {"save after a kept version", true, {{"007T01V1_A_B.igc", "kept"}}, "007T01V2_A_B.igc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    for (const auto& [name, bytes] : c.before) TempDir::Write(dir / name, bytes);
    // The system refuses a file longer than 4 KiB, root's too; the child takes the limit.
    const int status = WithFileSizeLimit(4096, dir.path(), [&c] {
      TMlrLogData log;
      LoadLongFlight(log);
      const bool ok = c.save ? log.SaveIgc(kTen, kTen + 400) : log.WriteDownloadIgc();
      if (ok) return 11;
      // A save reports the name it tried even when it fails, so the name can be checked although
      // no such file exists.
      if (c.save && log.fileName != c.name) return 12;
      // The reason for the first failure must still be there after the unfinished file has been
      // removed.
      if (log.files->ErrorText() != std::strerror(EFBIG)) return 13;
      return 0;
    });
    EXPECT_EQ(status, 0) << "255 set-up, 11 reported whole, 12 name, 13 reason";

    std::vector<std::string> expected;
    for (const auto& [name, bytes] : c.before) expected.push_back(name);
    // Brought into the order in which FilesIn lists names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.path()), expected) << "nothing new, no temporary file left";
    for (const auto& [name, bytes] : c.before) EXPECT_EQ(TempDir::Read(dir / name), bytes);

    // Without the limit the same write takes the same name, whole.
    ScopedCurrentDir here(dir.path());
    TMlrLogData log;
    LoadLongFlight(log);
    ASSERT_TRUE(c.save ? log.SaveIgc(kTen, kTen + 400) : log.WriteDownloadIgc());
    if (c.save) {
      EXPECT_EQ(log.fileName, c.name);
    }
    // Taking the same name again shows that the failed attempt used up no version or number.
    EXPECT_EQ(TempDir::Read(dir / c.name), CleanBytes(c.save));
  }
}

// Until it is whole the file is a hidden temporary one beside its name, made as any new file
// is; the save's name is given only if nobody has taken it meanwhile, whichever way the file
// system offers to do so.
TEST(IgcFiles, SaveNeverReplacesAFileThatAppearedWhileItWasWritten) {
  class Hooked : public TRealFileSystem {
   public:
    bool noHardLinks = false, noRenameNoReplace = false;
    std::string appears;                         // created just before the commit, once
    std::vector<std::vector<std::string>> seen;  // the folder at each close
    bool Close() override {
      // Looks at the folder while the file is complete but not yet under its name, so it shows
      // what others could see during the writing.
      seen.push_back(FilesIn("."));
      if (!TemporaryName().empty()) {
        struct stat st {};
        EXPECT_EQ(::stat(TemporaryName().c_str(), &st), 0);
        // A temporary file made for its owner alone, as mkstemp does, would pass that narrower
        // mode on to the finished file.
        EXPECT_EQ(st.st_mode & 07777, NewFileMode());
      }
      // The rival file arrives after the name was found free and the data written, the latest
      // moment at which it can still be noticed. Clearing the name afterwards lets the second
      // attempt succeed.
      if (!appears.empty()) TempDir::Write(appears, "theirs");
      appears.clear();
      return TRealFileSystem::Close();
    }

   protected:
    int LinkNew(const std::string& from, const std::string& to) override {
      // EPERM is what link gives on a file system without hard links. The override returns an
      // error number, as the real one does, so the caller goes on to its next way.
      return noHardLinks ? EPERM : TRealFileSystem::LinkNew(from, to);
    }
    int RenameNew(const std::string& from, const std::string& to) override {
      // EINVAL is what Linux gives when a file system does not support a rename that must not
      // replace.
      return noRenameNoReplace ? EINVAL : TRealFileSystem::RenameNew(from, to);
    }
  };
  struct Case {
    const char* legend;
    bool noHardLinks, noRenameNoReplace;
  };
  const Case cases[] = {
      {"hard link", false, false},
      {"no hard links (FAT): rename that refuses to replace", true, false},
      {"neither: exclusive creation and a copy", true, true},
  };
  const std::string clean = CleanBytes(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    ScopedCurrentDir here(dir.path());
    auto files = std::make_shared<Hooked>();
    files->noHardLinks = c.noHardLinks;
    files->noRenameNoReplace = c.noRenameNoReplace;
    TMlrLogData log;
    LoadLongFlight(log);
    log.files = files;

    files->appears = "007T01V1_A_B.igc";
    ASSERT_TRUE(log.SaveIgc(kTen, kTen + 400));
    EXPECT_EQ(log.fileName, "007T01V2_A_B.igc");
    // Each refusal costs a full rewrite under the next version, so two closes mean two attempts.
    // The folder seen at the first held a single file, so the final name was not reserved in
    // advance.
    ASSERT_EQ(files->seen.size(), 2u) << "V1 written, refused, V2 written";
    ASSERT_EQ(files->seen[0].size(), 1u);
    EXPECT_TRUE(IsTemporaryName(files->seen[0][0], "007T01V1_A_B.igc")) << files->seen[0][0];
    EXPECT_EQ(TempDir::Read(dir / "007T01V1_A_B.igc"), "theirs");
    EXPECT_EQ(TempDir::Read(dir / "007T01V2_A_B.igc"), clean);

    ASSERT_TRUE(log.SaveIgc(kTen, kTen + 400));
    EXPECT_EQ(log.fileName, "007T01V3_A_B.igc");
    EXPECT_EQ(TempDir::Read(dir / "007T01V3_A_B.igc"), clean);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"007T01V1_A_B.igc", "007T01V2_A_B.igc",
                                                             "007T01V3_A_B.igc"}))
        << "no temporary file left";
    struct stat st {};
    ASSERT_EQ(::stat("007T01V3_A_B.igc", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, NewFileMode());
    // After a commit by hard link the file has two names until the temporary one is removed. A
    // count of 1 shows that this was done.
    EXPECT_EQ(st.st_nlink, 1u);
  }
}

// Whatever has the automatic file's name is another download's (a second logger with the same
// serial number in the same second, a clock set back): it stays as it is, and the flight takes
// the next free name. Later rounds of the same download replace its own file.
TEST(IgcFiles, AutomaticFileNeverReplacesAnotherDownloadsFile) {
  TempDir dir;
  TempDir elsewhere;
  ScopedCurrentDir here(dir.path());
  const std::string stem = "12345-20240512-010203";
  // The first name has no number and the second has "-2", so copy(155) ends in "-155.igc".
  const auto copy = [&stem](int n) {
    return stem + (n > 1 ? "-" + std::to_string(n) : "") + ".igc";
  };
  // What stands under the first names: a file, a link to a file elsewhere, a dangling link, a
  // folder, then 150 more files.
  TempDir::Write(dir / copy(1), "older");
  TempDir::Write(elsewhere / "flight.igc", "linked");
  // Writing through this link would change a file outside the folder, so the link itself must
  // count as a name in use.
  fs::create_symlink(elsewhere / "flight.igc", dir / copy(2));
  // A check that follows links reports this name as absent, and an ordinary open would create the
  // missing target. Below, the link must still be there and the target must not.
  fs::create_symlink(elsewhere / "gone.igc", dir / copy(3));
  fs::create_directory(dir / copy(4));
  // Fills 5 to 154, so 155 is the first free number. Unlike the versions of a save, which end at
  // Z, the search has to go on past 35.
  for (int n = 5; n < 155; ++n) TempDir::Write(dir / copy(n), "planted " + std::to_string(n));
  const std::vector<std::string> planted = FilesIn(dir.path());

  TMlrLogData log;
  LoadLongFlight(log);
  ASSERT_TRUE(log.WriteDownloadIgc());
  EXPECT_EQ(log.downloadFileName, copy(155));
  EXPECT_EQ(log.DownloadFile(), copy(155));
  EXPECT_EQ(TempDir::Read(dir / copy(155)), CleanBytes(false));
  EXPECT_EQ(TempDir::Read(dir / copy(1)), "older");
  EXPECT_EQ(TempDir::Read(elsewhere / "flight.igc"), "linked");
  EXPECT_TRUE(fs::is_symlink(dir / copy(3)));
  EXPECT_FALSE(fs::exists(elsewhere / "gone.igc"));
  EXPECT_TRUE(fs::is_directory(dir / copy(4)));
  for (int n = 5; n < 155; ++n)
    EXPECT_EQ(TempDir::Read(dir / copy(n)), "planted " + std::to_string(n));

  // A later round of the same download, with more read and a minute later: the same file, the
  // same transfer time.
  log.now = [] { return kTransfer + 60; };
  // 400 seconds after 10:00:00 is 10:06:40, so finding B100640 in the file below proves that it
  // was rewritten with the new fix.
  log.AddTrackPoint(TrackPoint({kTen + 400, 46.5, 7.0, 900.0}));
  ASSERT_TRUE(log.WriteDownloadIgc());
  EXPECT_EQ(log.downloadFileName, copy(155));
  // The clock now says a minute later, but the time of the first round holds for the whole
  // download, as the file's name was made from it.
  EXPECT_EQ(log.transferTime, kTransfer);
  std::vector<std::string> now = planted;
  now.push_back(copy(155));
  std::sort(now.begin(), now.end());
  EXPECT_EQ(FilesIn(dir.path()), now) << "no file added, none replaced but its own";
  EXPECT_NE(TempDir::Read(dir / copy(155)).find("B100640"), std::string::npos);

  // A new download takes a new name at its own time.
  log.NewDownload();
  // The log has been told to start afresh, so the time is read again: 01:03:03, which also gives a
  // name nobody has yet.
  ASSERT_TRUE(log.WriteDownloadIgc());
  EXPECT_EQ(log.downloadFileName, "12345-20240512-010303.igc");
  EXPECT_EQ(log.transferTime, kTransfer + 60);

  // A file that takes the name while this one is written keeps it.
  auto files = std::make_shared<FakeFiles>();
  // Both names look free until they are created, so the writer must move on from each refusal
  // rather than report a failure.
  files->appearing = {copy(1), copy(2)};
  log.files = files;
  log.now = [] { return kTransfer; };
  log.NewDownload();
  ASSERT_TRUE(log.WriteDownloadIgc());
  EXPECT_EQ(log.downloadFileName, copy(3));
  EXPECT_EQ(files->opened, std::vector<std::string>{copy(3)});
}

// A flight whose download did not end whole says so in every file made of it, in the form of
// the other L records, right after them.
TEST(IgcFiles, AnIncompleteFlightSaysSoInItsFiles) {
  TMlrLogData log;
  // Nothing in the flight itself is changed. The text set next is all that makes the difference,
  // and it goes into the record word for word.
  LoadFlight(log);
  log.incomplete = "2 track points missing";
  log.competitorId = "007";
  log.taskNumber = "01";
  log.pilotNames = "A B";
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved file" : "automatic file");
    auto files = std::make_shared<FakeFiles>();
    log.files = files;
    ASSERT_TRUE(save ? log.SaveIgc(kTen, kTen + 15) : log.WriteDownloadIgc());
    // Guards the indexes below, the highest of which is 36.
    ASSERT_GT(files->writes.size(), 2u * 18);
    // The ordinary header fills records 0 to 16, so the extra one is record 17 and the first fix
    // moves from 17 to 18. Writes are in pairs, hence the factor 2.
    EXPECT_EQ(files->writes[2 * 16], "LBRLSTZNTIMEZONEOFFSET:+0000");
    EXPECT_EQ(files->writes[2 * 17], "LBRLSINCDOWNLOADINCOMPLETE:2 track points missing");
    EXPECT_EQ(files->writes[2 * 18].substr(0, 1), "B") << "the fixes follow";
  }
  // Its words cannot end the record early.
  log.incomplete = "cancelled\r\nB";
  auto files = std::make_shared<FakeFiles>();
  log.files = files;
  ASSERT_TRUE(log.SaveIgc(kTen, kTen + 15));
  // CR and LF each become a blank, so the B stays inside this record instead of starting what
  // would look like a fix.
  EXPECT_EQ(files->writes[2 * 17], "LBRLSINCDOWNLOADINCOMPLETE:cancelled  B");
  // A whole flight has no such record.
  log.incomplete.clear();
  // The fake still holds the previous file, whose text contains the very word searched for below.
  files->writes.clear();
  ASSERT_TRUE(log.SaveIgc(kTen, kTen + 15));
  EXPECT_EQ(files->Text().find("INCOMPLETE"), std::string::npos);
}

TEST(IgcFiles, AFileNeverClosedIsDropped) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  {
    // Lives in a block of its own, so that its destructor has run before the folder is listed.
    TRealFileSystem files;
    ASSERT_EQ(files.OpenExclusive("007T01V1.igc"), TIgcFileSystem::orOPENED);
    ASSERT_TRUE(files.Write("AXXXXXX\r\n", 9));
    // Opening the next drops the first; neither was closed by its writer.
    ASSERT_TRUE(files.OpenTruncate("12345-20240512-010203.igc"));
    ASSERT_TRUE(files.Write("AXXXXXX\r\n", 9));
  }
  // The first file was dropped by the second open, the second by the destructor. Neither a final
  // name nor a temporary one is left.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{});
}
