// Choosing rows or a task window of a downloaded flight and saving them, through the main
// window's logic with a fake window; saved files are real, in a temporary working directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "mainform/MainForm.h"
#include "support/Fakes.h"
#include "support/MainFormAccess.h"
#include "support/Points.h"
#include "support/TempDir.h"

namespace {

// 2004-07-15 00:00:00 UTC.
constexpr int32_t kDay = 1089849600;
// Hours may run past 23 to reach later days: At(24, 30, 0) is kDay + 88200, half past midnight on
// the 16th. Nothing checks the ranges, and the tests of flights over midnight count on that.
constexpr int32_t At(int h, int m, int s) {
  return kDay + h * 3600 + m * 60 + s;
}

// HHMMSS of every B record of an IGC file, in file order.
std::vector<std::string> BTimes(const std::filesystem::path& file) {
  std::vector<std::string> times;
  std::istringstream in(TempDir::Read(file));
  // The records carry no date, so in a flight over midnight the list simply goes on from "233000"
  // to "003000"; comparing it whole therefore checks the order of the fixes as well as their
  // number.
  for (std::string line; std::getline(in, line);) {
    // More than seven characters guarantees the letter and six time digits, and testing the size
    // first keeps line[0] off an empty line.
    if (line.size() > 7 && line[0] == 'B') times.push_back(line.substr(1, 6));
  }
  return times;
}

// The IGC files in `folder`, by name.
std::vector<std::string> IgcFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // Only an exact ".igc" extension counts, so other files in the folder, such as a journal, do not
  // disturb a test that expects no flight file.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".igc") names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no fixed order; without the sort, comparing with an
  // expected list could fail at random.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a new form wired to fakes, an empty flight and its own working directory. Tests
// reach the form's private state through TMainFormTestAccess, act through the same handlers the
// window would call, and read the results from the texts and enabled flags kept in `view`.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves name their files without a folder, so the working directory decides where they land;
    // the tests then look for them under `dir`.
    cwd_.emplace(dir.path());
    form.SetTaskList(&tasks);
    // A three-digit id and a name with a space give the file names seen below: task "01" is saved
    // as 007T01V1_A_B.igc, the space turned into an underscore.
    view.texts[TControl::CompetNo] = "007";
    view.texts[TControl::PilotNames] = "A B";
  }

  // A closed segment with a track point every `step` seconds from `start` to `finish`.
  void AddSegment(int32_t start, int32_t finish, int32_t step, int32_t events) {
    // Segments must be added in time order, because the blind time is measured from the one added
    // before and the points of all segments go into one common track.
    TLogSegment segment;
    segment.start = start;
    segment.finish = finish;
    segment.recorded = finish - start;
    // The first segment has no predecessor and gets 0. In Flight() the second gets 6 seconds
    // (09:30:00 to 09:30:06) and the third 7194 (10:00:06 to 12:00:00).
    segment.blind =
        form.Flight().segments.empty() ? 0 : start - form.Flight().segments.back().finish;
    segment.events = events;
    // Both ends are included: 1800 seconds in steps of 300 give 7 points, not 6. The length has to
    // be a multiple of `step`, or the last point would fall short of `finish`.
    for (int32_t t = start; t <= finish; t += step) {
      TMainFormTestAccess::Flight(form).track.push_back(TrackPoint({t, 45.5, -3.25, 1234.5}));
      ++segment.points;
    }
    TMainFormTestAccess::Flight(form).segments.push_back(segment);
  }

  // Three segments: 09:00:00-09:30:00 (7 points, 1 event), 09:30:06-10:00:06 (7 points),
  // 12:00:00-12:20:00 (5 points, 2 events).
  void Flight() {
    // The whole flight has 7 + 7 + 5 = 19 points and 3 events. The six-second gap after the first
    // segment leaves room for a window that ends between two segments.
    AddSegment(At(9, 0, 0), At(9, 30, 0), 300, 1);
    AddSegment(At(9, 30, 6), At(10, 0, 6), 300, 0);
    AddSegment(At(12, 0, 0), At(12, 20, 0), 300, 2);
  }

  // Fills the three boxes directly and has the form work out the window from them, so a test can
  // try any text without a row in the task list.
  void ShowWindow(const std::string& date, const std::string& from, const std::string& to) {
    view.texts[TControl::Date] = date;
    view.texts[TControl::TimeFrom] = from;
    view.texts[TControl::TimeTo] = to;
    form.ShowTaskWindowSelection();
  }

  TempDir dir;
  FakeView view;
  FakePort port;
  FakeTimer modeTimer, timeoutTimer, reconnectTimer;
  // The view, port and timers are declared above the form, so they exist when it is built and are
  // destroyed only after it.
  TMainForm form{view, port, modeTimer, timeoutTimer, reconnectTimer};
  TTaskList tasks;

 private:
  // Filled in SetUp, once `dir` exists. As the last member it is destroyed first, while the folder
  // of `dir` is still there.
  std::optional<ScopedCurrentDir> cwd_;
};

// ---- Manual selection ------------------------------------------------------------------

TEST_F(Selection, RowsShowTheirSegments) {
  Flight();
  struct Case {
    const char* legend;
    bool click;  // a single cell entered, else a mouse release over rows top..bottom
    int top, bottom;
    int32_t from, to;
    const char *fromText, *toText, *points, *events;
  };
  // The range runs from the start of the top row to the finish of the bottom row, while points and
  // events are summed over the rows: rows 2 to 3 give 7 + 5 = 12 points and 0 + 2 = 2 events. Rows
  // count from 1, since row 0 is the title.
  const Case cases[] = {
      {"rows 2 to 3", false, 2, 3, At(9, 30, 6), At(12, 20, 0), "2004/07/15  09:30:06",
       "2004/07/15  12:20:00", "12", "2"},
      {"a click on row 1", true, 1, 1, At(9, 0, 0), At(9, 30, 0), "2004/07/15  09:00:00",
       "2004/07/15  09:30:00", "7", "1"},
      {"all rows", false, 1, 3, At(9, 0, 0), At(12, 20, 0), "2004/07/15  09:00:00",
       "2004/07/15  12:20:00", "19", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Switched off before each case, so that finding it on afterwards proves this very choice
    // enabled it and not the one before.
    view.enabled[TControl::ManSave] = false;
    if (c.click) {
      // The arguments are column, then row; any column of the row will do, and other tests use
      // columns 0 and 1. The mouse handler below takes the top and bottom rows instead.
      form.SegmentsGridSelectCell(3, c.top);
    } else {
      form.SegmentsGridMouseUp(c.top, c.bottom);
    }
    EXPECT_EQ(form.ManFrom(), c.from);
    EXPECT_EQ(form.ManTo(), c.to);
    EXPECT_EQ(view.Text(TControl::ManFrom), c.fromText);
    EXPECT_EQ(view.Text(TControl::ManTo), c.toText);
    EXPECT_EQ(view.Text(TControl::ManPoints), c.points);
    EXPECT_EQ(view.Text(TControl::ManEvents), c.events);
    EXPECT_TRUE(view.enabled[TControl::ManSave]);
  }
}

// During a transfer the grid has one row more than there are closed segments, for the segment
// still growing. A choice of that row falls back to the last closed one, here segment 2 with its 7
// points.
TEST_F(Selection, GrowingRowStandsForTheLastClosedSegment) {
  TMainFormTestAccess::SetState(form, stTRK);  // the track is arriving
  AddSegment(At(9, 0, 0), At(9, 30, 0), 300, 1);
  AddSegment(At(9, 30, 6), At(10, 0, 6), 300, 0);
  // The growing segment lives in `current`, outside `segments`. It started 7194 seconds after the
  // finish at 10:00:06 and is 300 seconds long so far.
  TMainFormTestAccess::Flight(form).current =
      TLogSegment{At(12, 0, 0), At(12, 5, 0), 7194, 300, 2, 0};
  form.SegmentsGridSelectCell(0, 3);
  EXPECT_EQ(view.Text(TControl::ManFrom), "2004/07/15  09:30:06");
  EXPECT_EQ(view.Text(TControl::ManTo), "2004/07/15  10:00:06");
  EXPECT_EQ(view.Text(TControl::ManPoints), "7");
  EXPECT_EQ(view.Text(TControl::ManEvents), "0");
  EXPECT_FALSE(view.enabled[TControl::ManSave]) << "nothing is saved while the track arrives";

  // The track ends: the last row is now a closed segment of its own and is shown as such.
  TMainFormTestAccess::SetState(form, stDONE);
  AddSegment(At(12, 0, 0), At(12, 20, 0), 300, 2);
  // No row is clicked again: the form remembers that row 3 was chosen and works the selection out
  // anew, so the same row now stands for the segment from 12:00:00 with 5 points.
  form.ShowSelectionsOnNewFlight();
  EXPECT_EQ(view.Text(TControl::ManFrom), "2004/07/15  12:00:00");
  EXPECT_EQ(view.Text(TControl::ManPoints), "5");
  EXPECT_TRUE(view.enabled[TControl::ManSave]);
}

// The fallback to the last closed segment holds only while the track arrives. Afterwards a row
// without a closed segment clears the choice, and a range reaching into it is not cut down to the
// rows that do exist.
TEST_F(Selection, OnceTheTrackHasEndedARowBeyondTheClosedSegmentsChoosesNothing) {
  // A cancelled download: two closed segments, the third never closed.
  AddSegment(At(9, 0, 0), At(9, 30, 0), 300, 1);
  AddSegment(At(9, 30, 6), At(10, 0, 6), 300, 0);
  // What was received of the third segment stays in `current`, so the grid can still offer a row 3
  // that has no closed segment behind it.
  TMainFormTestAccess::Flight(form).current =
      TLogSegment{At(12, 0, 0), At(12, 5, 0), 7194, 300, 2, 0};
  TMainFormTestAccess::SetState(form, stIDLE);
  // A valid choice comes first, so that the empty texts and the disabled button below show that
  // the choice was really cleared and not merely never made.
  form.SegmentsGridMouseUp(1, 1);
  ASSERT_TRUE(view.enabled[TControl::ManSave]);
  struct Case {
    const char* legend;
    int top, bottom;
  } cases[] = {{"the last row alone", 3, 3}, {"a range into the last row", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    form.SegmentsGridMouseUp(c.top, c.bottom);
    EXPECT_EQ(view.Text(TControl::ManFrom), "");
    EXPECT_EQ(view.Text(TControl::ManPoints), "");
    EXPECT_FALSE(view.enabled[TControl::ManSave]);
    // The handler is called although the button is off: the form itself has to refuse, not just
    // the disabled button.
    form.ManSaveClick();
    EXPECT_TRUE(IgcFiles(dir.path()).empty()) << "nothing written";
  }
}

// Unlike a row beyond the end of a finished track, which clears the choice, these choices are
// ignored: the range, the texts and the button all stay as they were.
TEST_F(Selection, NothingChangesWithoutAClosedSegment) {
  TMainFormTestAccess::SetState(form, stTRK);  // the first segment is still being recorded
  struct Case {
    const char* legend;
    bool flight;  // three closed segments, else only a segment still being recorded
    int top, bottom;
  };
  const Case cases[] = {
      {"first row during the first segment", false, 1, 1},
      {"a range during the first segment", false, 1, 3},
      {"the title row", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Segments and track are emptied together, because Flight() appends to both and a later case
    // would otherwise see the rows of an earlier one.
    TMainFormTestAccess::Flight(form).segments.clear();
    TMainFormTestAccess::Flight(form).track.clear();
    if (c.flight) Flight();
    TMainFormTestAccess::Flight(form).current = TLogSegment{At(9, 0, 0), At(9, 1, 0), 0, 60, 2, 0};
    for (TControl control :
         {TControl::ManFrom, TControl::ManTo, TControl::ManPoints, TControl::ManEvents}) {
      // A marker text that the form would not produce itself, so even rewriting a box with an
      // empty text would be noticed.
      view.texts[control] = "as before";
    }
    view.enabled[TControl::ManSave] = false;
    // 5 and 6 are no times of this flight; finding them afterwards shows that neither handler
    // touched the range.
    TMainFormTestAccess::SetManRange(form, 5, 6);
    // Both ways of choosing are tried in turn, the mouse release over a range and the entry into a
    // single cell, since each is a handler of its own.
    form.SegmentsGridMouseUp(c.top, c.bottom);
    form.SegmentsGridSelectCell(1, c.top);
    EXPECT_EQ(form.ManFrom(), 5);
    EXPECT_EQ(form.ManTo(), 6);
    EXPECT_EQ(view.Text(TControl::ManFrom), "as before");
    EXPECT_EQ(view.Text(TControl::ManPoints), "as before");
    EXPECT_FALSE(view.enabled[TControl::ManSave]);
  }
}

TEST_F(Selection, ManualSaveTakesTheRangeShownAndTheTaskAsTyped) {
  Flight();
  // The task keeps its space in the flight's data, but in the file name it becomes an underscore:
  // "7 b" gives T7_b.
  view.texts[TControl::ManTask] = "7 b";
  form.SegmentsGridMouseUp(2, 3);
  form.ManSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T7_bV1_A_B.igc saved");
  EXPECT_EQ(form.Flight().taskNumber, "7 b");
  // Rows 2 and 3 give 7 + 5 = 12 fixes. The fix at 09:30:00, only six seconds before the range,
  // belongs to row 1 and must not appear.
  const std::vector<std::string> expected = {"093006", "093506", "094006", "094506",
                                             "095006", "095506", "100006", "120000",
                                             "120500", "121000", "121500", "122000"};
  EXPECT_EQ(BTimes(dir / "007T7_bV1_A_B.igc"), expected);
}

// ---- Task window -----------------------------------------------------------------------

// Sets TZ for the lifetime of the object, so that a conversion through local time shows.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied into a string, because the pointer from getenv may no longer hold it
    // once setenv has changed the variable.
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the changed TZ at once; local time conversions could otherwise
    // go on using the zone read before.
    tzset();
  }
  ~ScopedTimeZone() {
    // A TZ that was not set at all is removed again rather than set to an empty text, since the C
    // library treats the two differently.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The fields are taken by position, so any separator will do. A two-character field may be two
// digits, a blank and a digit, or a sign and a digit; a digit followed by a blank, or two blanks,
// makes the window unreadable, as does a text cut short.
TEST_F(Selection, WindowReadFromFixedPositionsAsUtc) {
  struct Case {
    const char *legend, *date, *from, *to;
    bool readable;
    // Wider than the form's own 32-bit times so that the table can hold any value. A readable time
    // that is not after the epoch, or is past 2147483647, comes out as -1: 1970/01/01 00:00:00
    // gives -1, and one second later gives 1.
    int64_t windowFrom, windowTo;
  };
  // Expected values are seconds since 1970 in UTC. 33:40:00 on 2004/07/15 is 1089849600 + 121200 =
  // 1089970800, which is 09:40 the next day; the date moves on by itself because the hours are
  // simply added.
  const Case cases[] = {
      {"a task from ten to half past five", "2004/07/15", "10:00:00", "17:30:00", true, 1089885600,
       1089885600 + 27000},
      {"blank first hour digit", "2004/07/15", " 9:00:00", " 9:30:00", true, 1089882000,
       1089883800},
      {"separators are not looked at", "2004-07-15", "10h00m00", "10.00.01", true, 1089885600,
       1089885601},
      {"a plus sign", "2004/07/15", "10:00:00", "+9:00:00", true, 1089885600, 1089882000},
      {"the last second of a leap day", "2004/02/29", "00:00:00", "23:59:59", true, 1078012800,
       1078099199},
      // Hours of 24 and more carry into the following days.
      {"24:00:00 is midnight at the end of the date", "2004/07/15", "23:00:00", "24:00:00", true,
       1089932400, 1089936000},
      {"30:00:00 is six the next morning", "2004/07/15", "22:00:00", "30:00:00", true, 1089928800,
       1089957600},
      {"both after midnight", "2004/07/15", "25:30:00", "26:00:00", true, 1089941400, 1089943200},
      {"hour 99", "2004/12/31", "00:00:00", "99:59:59", true, 1104451200, 1104811199},
      {"a finish before the start is left as it is", "2004/07/15", "23:30:00", "01:00:00", true,
       1089934200, 1089853200},
      // Every field out of its range carries over as on a calendar.
      {"09:75:00 is 10:15:00", "2004/07/15", "09:75:00", "11:00:00", true, 1089886500, 1089889200},
      {"negative minutes: 09:59:00", "2004/07/15", "10:-1:00", "11:00:00", true, 1089885540,
       1089889200},
      {"negative hours: 23:00 the day before", "2004/07/15", "-1:00:00", "11:00:00", true,
       1089846000, 1089889200},
      {"seconds 60: 10:01:00", "2004/07/15", "10:00:60", "11:00:00", true, 1089885660, 1089889200},
      {"month 13 is January of the next year", "2004/13/01", "00:00:01", "00:00:02", true,
       1104537601, 1104537602},
      {"month 14 is February of the next year", "2004/14/15", "10:00:00", "11:00:00", true,
       1108461600, 1108465200},
      {"2024/13/45 and 25:99:99: 2025/02/15 03:40:39", "2024/13/45", "25:99:99", "25:99:99", true,
       1739587239, 1739587239},
      {"the 31st of April is the 1st of May", "2004/04/31", "10:00:00", "11:00:00", true,
       1083405600, 1083409200},
      {"the 29th of February of a common year is the 1st of March", "2003/02/29", "10:00:00",
       "11:00:00", true, 1046512800, 1046516400},
      {"33:40:00 is 09:40 the next day", "2004/07/15", "22:00:00", "33:40:00", true, 1089928800,
       1089970800},
      {"the epoch itself is not after 1970", "1970/01/01", "00:00:00", "00:00:01", true, -1, 1},
      {"past 32 bits", "2038/01/19", "03:14:07", "03:14:08", true, 2147483647, -1},
      {"day first", "15/07/2004", "10:00:00", "17:30:00", false, 0, 0},
      {"seven-character time", "2004/07/15", "9:00:00", "17:30:00", false, 0, 0},
      {"blank hour", "2004/07/15", "  :00:00", "17:30:00", false, 0, 0},
      {"blank after the hour digit", "2004/07/15", "10:00:00", "9 :30:00", false, 0, 0},
      {"letter in the seconds", "2004/07/15", "10:00:00", "17:30:0x", false, 0, 0},
      {"date cut short", "2004/07/1", "10:00:00", "17:30:00", false, 0, 0},
      {"finish cut short", "2004/07/15", "10:00:00", "17:30:0", false, 0, 0},
      {"emptied date mask", "    /  /  ", "10:00:00", "17:30:00", false, 0, 0},
      {"no date", "", "10:00:00", "17:30:00", false, 0, 0},
      {"no finish", "2004/07/15", "10:00:00", "", false, 0, 0},
  };
  // A zone with no offset, one behind UTC and one far ahead, the last two with summer time. Read
  // as local time in the second, 10:00 in July would come out four hours late, so every case has
  // to give the same result in all three.
  for (const char* zone :
       {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+1345>-13:45<+1445>,M9.5.0/2:45,M4.1.0/3:45"}) {
    ScopedTimeZone tz(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.legend);
      // 77 and 78 stand for a window worked out earlier; the unreadable cases check that they
      // survive.
      TMainFormTestAccess::SetWindowTimes(form, 77, 78);
      // Switched on first, because every case must switch it off: an unreadable window offers
      // nothing to save, and a readable one finds no points, as this test adds no flight.
      view.enabled[TControl::TimeSave] = true;
      ShowWindow(c.date, c.from, c.to);
      if (c.readable) {
        EXPECT_EQ(form.TaskWindowTimes(), std::make_pair(static_cast<int32_t>(c.windowFrom),
                                                         static_cast<int32_t>(c.windowTo)));
        EXPECT_EQ(view.Text(TControl::TimePoints), "0");
      } else {
        // The window last worked out is kept for the next TimeSave.
        EXPECT_EQ(form.TaskWindowTimes(), std::nullopt);
        EXPECT_EQ(TMainFormTestAccess::WindowTimes(form), std::make_pair(77, 78));
        EXPECT_EQ(view.Text(TControl::TimePoints), "Window?");
        EXPECT_EQ(view.Text(TControl::TimeEvents), "Window?");
      }
      EXPECT_FALSE(view.enabled[TControl::TimeSave]);
    }
  }
}

// A segment counts whole as soon as the window touches it, so ten minutes inside segment 2 give
// all its 7 points. Both edges belong to the segment: a window starting at 09:30:00 still catches
// segment 1, which finishes in that second.
TEST_F(Selection, WindowCountsTheSegmentsItTouches) {
  Flight();
  struct Case {
    const char *legend, *from, *to, *points, *events;
  };
  // The reversed windows fit the rule "starts no later than the window's end and finishes no
  // earlier than its start". From 09:20 to 09:10 segment 1 meets both conditions; from 12:10 to
  // 09:45 no segment does, and the ends are not swapped to make one fit.
  const Case cases[] = {
      {"before the first segment", "07:00:00", "08:00:00", "0", "0"},
      {"after the last segment", "13:00:00", "14:00:00", "0", "0"},
      {"between two segments", "10:30:00", "11:30:00", "0", "0"},
      {"part of segment 2", "09:40:00", "09:50:00", "7", "0"},
      {"the last second of segment 1", "09:30:00", "09:30:03", "7", "1"},
      {"segments 2 and 3", "09:45:00", "12:05:00", "12", "2"},
      {"finish before start, inside segment 1", "09:20:00", "09:10:00", "7", "1"},
      {"finish before start, not turned round", "12:10:00", "09:45:00", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Set to the opposite of what the case expects, so the form has to change the button each time
    // for the check below to pass.
    view.enabled[TControl::TimeSave] = c.points[0] == '0';
    ShowWindow("2004/07/15", c.from, c.to);
    EXPECT_EQ(view.Text(TControl::TimePoints), c.points);
    EXPECT_EQ(view.Text(TControl::TimeEvents), c.events);
    EXPECT_EQ(view.enabled[TControl::TimeSave], c.points[0] != '0');
  }
}

TEST_F(Selection, TimeSaveSavesWholeSegments) {
  Flight();
  // The columns are task number, date, start and finish, the same texts the window's boxes take.
  tasks.rows = {{"02", "2004/07/15", "09:40:00", "09:50:00"}};
  view.texts[TControl::WindowTask] = "02";
  // Looks the chosen number up in the task list and fills the date and time boxes from its row, as
  // when the user picks a task.
  form.WindowTaskChange();
  form.TimeSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T02V1_A_B.igc saved");
  // The window covers only 09:40 to 09:50, but the file holds segment 2 from its first fix to its
  // last.
  const std::vector<std::string> expected = {"093006", "093506", "094006", "094506",
                                             "095006", "095506", "100006"};
  EXPECT_EQ(BTimes(dir / "007T02V1_A_B.igc"), expected);
}

// Whoever clicks Save learns from the answer what became of it, whatever the status line says.
TEST_F(Selection, TimeSaveAnswersWhatBecameOfTheSave) {
  // One flight serves all cases, and only the first may leave a file; the check after the loop
  // would show one written by a refused save.
  Flight();
  tasks.rows = {{"01", "2004/07/15", "09:40:00", "09:50:00"},
                {"02", "2004/07/15", "10:30:00", "11:30:00"},
                {"03", "15/07/2004", "09:40:00", "09:50:00"}};
  struct Case {
    const char* legend;
    const char* task;
    TDownloadState state;
    std::optional<TCompetitorEntry> answer;  // asked when the id is a placeholder
    const char* competitor;
    TSaveOutcome outcome;
    const char* file;
    // For a saved file these are the bounds of the segments written, 09:30:06 to 10:00:06, not
    // those of the window. When the window meets no segment they are the window itself, and for
    // the other refusals both are 0.
    int32_t first, last;
  };
  const Case cases[] = {
      {"saved", "01", stDONE, std::nullopt, "007", TSaveOutcome::soSAVED, "007T01V1_A_B.igc",
       At(9, 30, 6), At(10, 0, 6)},
      {"a window between two segments", "02", stDONE, std::nullopt, "007",
       TSaveOutcome::soNOTHING_TO_SAVE, "", At(10, 30, 0), At(11, 30, 0)},
      {"a window that cannot be read", "03", stDONE, std::nullopt, "007", TSaveOutcome::soNO_WINDOW,
       "", 0, 0},
      {"a transfer under way", "01", stTRK, std::nullopt, "007", TSaveOutcome::soTRANSFERRING, "",
       0, 0},
      {"no competitor given", "01", stDONE, std::nullopt, "???", TSaveOutcome::soNO_COMPETITOR, "",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TMainFormTestAccess::SetState(form, c.state);
    view.competitorAnswer = c.answer;
    view.texts[TControl::CompetNo] = c.competitor;
    view.texts[TControl::WindowTask] = c.task;
    // The task box was changed without calling WindowTaskChange, so the click has to look up the
    // window for itself.
    const TSaveResult result = form.TimeSaveClick();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.ok, c.outcome == TSaveOutcome::soSAVED);
    EXPECT_EQ(result.file, c.file);
    // The error text and the success flag exclude each other: every refusal must give a reason,
    // and a success must give none.
    EXPECT_EQ(result.error.empty(), result.ok) << result.error;
    EXPECT_EQ(result.first, c.first);
    EXPECT_EQ(result.last, c.last);
    if (result.ok) {
      EXPECT_TRUE(std::filesystem::exists(dir / c.file));
    }
  }
  EXPECT_EQ(IgcFiles(dir.path()), std::vector<std::string>{"007T01V1_A_B.igc"});
}

TEST_F(Selection, WindowsAcrossUtcMidnightTakeTheNextMorning) {
  // An evening flight over midnight, then a morning flight after a break.
  AddSegment(At(21, 0, 0), At(23, 30, 0), 1800, 0);  // 6 points
  // Hours past 24 put this segment on the 16th, 00:30 to 05:00. With a fix every half hour that
  // makes 9 steps and 10 points.
  AddSegment(At(24, 30, 0), At(29, 0, 0), 1800, 1);  // 10 points, the next day
  AddSegment(At(31, 0, 0), At(32, 0, 0), 1800, 0);   // 3 points
  struct Case {
    const char *legend, *from, *to, *points;
  };
  // 22:00 to 30:00 ends at six the next morning: it touches the first two segments, 6 + 10 = 16
  // points, and stops before the third, which starts at 31:00. The last case reaches that start
  // exactly, and one common second is enough.
  const Case cases[] = {
      {"22:00:00 to 30:00:00", "22:00:00", "30:00:00", "16"},
      {"23:00:00 to 24:00:00", "23:00:00", "24:00:00", "6"},
      {"after midnight only", "24:00:00", "25:00:00", "10"},
      {"the next day's morning", "30:30:00", "31:00:00", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ShowWindow("2004/07/15", c.from, c.to);
    EXPECT_EQ(view.Text(TControl::TimePoints), c.points);
    EXPECT_TRUE(view.enabled[TControl::TimeSave]);
  }
  // Saved, the file holds both days' fixes in order.
  tasks.rows = {{"02", "2004/07/15", "22:00:00", "30:00:00"}};
  view.texts[TControl::WindowTask] = "02";
  form.WindowTaskChange();
  form.TimeSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T02V1_A_B.igc saved");
  // Sixteen fixes, starting at 21:00 although the window opens at 22:00, because whole segments
  // are saved. The times start again from midnight after "233000", so they must not be sorted.
  const std::vector<std::string> expected = {
      "210000", "213000", "220000", "223000", "230000", "233000", "003000", "010000",
      "013000", "020000", "023000", "030000", "033000", "040000", "043000", "050000"};
  EXPECT_EQ(BTimes(dir / "007T02V1_A_B.igc"), expected);
}

TEST_F(Selection, TimeSaveAfterANewDownloadUsesTheChosenTaskOnTheNewFlight) {
  Flight();
  tasks.rows = {{"02", "2004/07/15", "09:40:00", "09:50:00"}};
  view.texts[TControl::WindowTask] = "02";
  form.WindowTaskChange();
  // The next download: another flight, the task not chosen again.
  form.ClearDownload();
  view.texts[TControl::CompetNo] = "007";  // the identification of the next logger
  view.texts[TControl::PilotNames] = "A B";
  // One segment of 2400 seconds with 9 points, overlapping the old flight's times but with
  // different fixes, so the file shows which flight was saved.
  AddSegment(At(9, 35, 0), At(10, 15, 0), 300, 0);
  TMainFormTestAccess::SetState(form, stDONE);
  // The chosen task outlives ClearDownload, and this call sets its window against the new
  // segments, which switches TimeSave on without another choice.
  form.ShowSelectionsOnNewFlight();  // as a completed download does
  EXPECT_TRUE(view.enabled[TControl::TimeSave]);
  form.TimeSaveClick();
  const std::vector<std::string> expected = {"093500", "094000", "094500", "095000", "095500",
                                             "100000", "100500", "101000", "101500"};
  EXPECT_EQ(BTimes(dir / "007T02V1_A_B.igc"), expected);
}

// The list is sorted by bytes, not by value, so "10" comes before "9". The chosen task stays only
// if exactly the same text is listed, otherwise the box goes back to "--"; the date, times and
// counts follow whichever task is left.
TEST_F(Selection, TaskListKeepsTheChosenTaskOnlyWhileItIsListed) {
  struct Case {
    const char* legend;
    std::vector<std::string> numbers;  // the task list's column 0, in table order
    const char* chosen;                // WindowTask before the update
    std::vector<std::string> items;
    const char *text, *date, *points;
  };
  const Case cases[] = {
      {"ascending order", {"02", "01", "03"}, "--", {"01", "02", "03"}, "--", "", "Window?"},
      {"the chosen task stays",
       {"02", "01", "03"},
       "03",
       {"01", "02", "03"},
       "03",
       "2004/07/03",
       "0"},
      {"the chosen task removed", {"01", "02"}, "03", {"01", "02"}, "--", "", "Window?"},
      {"duplicates and empty numbers kept",
       {"02", "", "02", "01"},
       "02",
       {"", "01", "02", "02"},
       "02",
       "2004/07/02",
       "0"},
      {"only an exact match keeps the text", {"03"}, "3", {"03"}, "--", "", "Window?"},
      {"byte order beyond two digits",
       {"10", "9", "01"},
       "9",
       {"01", "10", "9"},
       "9",
       "",
       "Window?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    tasks.rows.clear();
    for (const std::string& number : c.numbers) {
      // Each two-character number gets a date of its own, so the Date box shows which row was
      // used. Other numbers get none: "9" stays chosen in the last case, but its window cannot be
      // read.
      const std::string date = number.size() == 2 ? "2004/07/" + number : "";
      tasks.rows.push_back({number, date, "10:00:00", "17:30:00"});
    }
    view.texts[TControl::WindowTask] = c.chosen;
    // The numbers go in as the table has them, unsorted and with duplicates; ordering them is the
    // form's work.
    form.UpdateTaskList(tasks.TaskNumbers());
    EXPECT_EQ(view.items[TControl::WindowTask], c.items);
    EXPECT_EQ(view.Text(TControl::WindowTask), c.text);
    EXPECT_EQ(view.Text(TControl::Date), c.date);
    EXPECT_EQ(view.Text(TControl::TimePoints), c.points);
  }
}

TEST_F(Selection, TaskWithoutATaskListShowsWindowUnknown) {
  tasks.rows = {{"01", "2004/07/15", "10:00:00", "17:30:00"}};
  // Takes away the list that SetUp gave the form. A null list is allowed and behaves as if the
  // task were not found, even though `tasks` still holds a row "01".
  form.SetTaskList(nullptr);
  view.texts[TControl::WindowTask] = "01";
  view.enabled[TControl::TimeSave] = true;
  form.WindowTaskChange();
  EXPECT_EQ(view.Text(TControl::Date), "");
  EXPECT_EQ(view.Text(TControl::TimePoints), "Window?");
  EXPECT_FALSE(view.enabled[TControl::TimeSave]);
}

// ---- Saving ----------------------------------------------------------------------------

TEST_F(Selection, SavesTakeTheCompetitorAsItStandsAndTheNextVersion) {
  Flight();
  view.texts[TControl::CompetNo] = "007";
  view.texts[TControl::PilotNames] = "A B";
  form.SaveSelection("01", At(9, 0, 0), At(9, 30, 0));
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V1_A_B.igc saved");
  EXPECT_EQ(form.Status(), " 007T01V1_A_B.igc saved");
  EXPECT_TRUE(std::filesystem::exists(dir / "007T01V1_A_B.igc"));
  // The same id, task and names again: the first file is left alone and the version in the name
  // goes up to V2.
  form.SaveSelection("01", At(9, 0, 0), At(9, 30, 0));
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V2_A_B.igc saved");
  EXPECT_EQ(BTimes(dir / "007T01V2_A_B.igc").size(), 7u);

  // The boxes are read anew at each save, so changing them is enough. Without names the file name
  // ends after the version, and the task "1" is not padded: 012T1V1.igc.
  view.texts[TControl::CompetNo] = "012";
  view.texts[TControl::PilotNames] = "";
  form.SaveSelection("1", At(9, 0, 0), At(9, 30, 0));
  EXPECT_EQ(form.Flight().competitorId, "012");
  EXPECT_EQ(form.Flight().pilotNames, "");
  EXPECT_EQ(form.Flight().taskNumber, "1");
  EXPECT_EQ(form.Status(), " 012T1V1.igc saved");
  EXPECT_TRUE(view.competitorProposals.empty()) << "a three-digit id asks nothing";
}

// What the page shows is what is saved: a choice belongs to the flight it was made on, a
// transfer saves nothing, and a range without a fix is never written.
TEST_F(Selection, StaleChoicesSaveNothing) {
  // A window of eight hours that touches every segment used below, so a save that is refused
  // cannot be put down to a window that missed the flight.
  tasks.rows = {{"01", "2004/07/15", "09:00:00", "17:00:00"}};
  struct Case {
    const char* legend;
    // Runs after both buttons have been found on, and so plays the part of whatever makes the
    // choice out of date.
    std::function<void()> after;  // what happens between the choice and the clicks
  };
  const Case cases[] = {
      {"force download", [this] { form.ClearDownload(); }},
      {"the next competitor's logger",
       [this] {
         form.ClearDownload();
         view.texts[TControl::CompetNo] = "042";
         view.texts[TControl::PilotNames] = "Anna Example";
         TMainFormTestAccess::SetState(form, stTRK);
         AddSegment(At(9, 5, 0), At(9, 10, 0), 60, 0);
       }},
      {"in the middle of a download",
       [this] {
         form.ClearDownload();
         TMainFormTestAccess::SetState(form, stTRK);
         Flight();
         form.SegmentsGridMouseUp(1, 2);  // rows chosen while the track arrives
         form.WindowTaskChange();
       }},
      {"a re-download, nothing chosen again",
       [this] {
         form.ClearDownload();
         AddSegment(At(9, 5, 0), At(9, 10, 0), 60, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A folder for each case, so a file found in it can only come from that case. The folder is
    // declared before the change of directory and is therefore removed after it has been undone.
    TempDir fresh;
    ScopedCurrentDir in(fresh.path());
    form.ClearDownload();
    TMainFormTestAccess::SetState(form, stDONE);
    Flight();
    view.texts[TControl::CompetNo] = "007";
    view.texts[TControl::WindowTask] = "01";
    form.WindowTaskChange();
    form.SegmentsGridMouseUp(1, 2);
    ASSERT_TRUE(view.enabled[TControl::ManSave]);
    ASSERT_TRUE(view.enabled[TControl::TimeSave]);
    // The case is recognised by the words in its legend, so rewording the legend would change what
    // is checked.
    const bool reDownload = std::string(c.legend).find("re-download") != std::string::npos;
    c.after();
    EXPECT_FALSE(view.enabled[TControl::ManSave]);
    // A re-download drops the chosen rows but not the chosen task, whose window may rightly be
    // saved from the new flight, as TimeSaveAfterANewDownloadUsesTheChosenTaskOnTheNewFlight
    // shows. So neither the button nor the click is tried for it.
    if (!reDownload) {
      EXPECT_FALSE(view.enabled[TControl::TimeSave]);
    }
    form.ManSaveClick();
    if (!reDownload) form.TimeSaveClick();
    EXPECT_EQ(IgcFiles(fresh.path()), std::vector<std::string>{});
    // Ends the transfer that some cases leave under way before the next round clears the flight.
    TMainFormTestAccess::SetState(form, stDONE);
  }
}

TEST_F(Selection, ASaveOfNoTrackPointIsNeverWritten) {
  Flight();
  form.SaveSelection("01", At(11, 0, 0), At(11, 30, 0));  // between two segments
  // An empty range of zeros, as when nothing was ever chosen, is refused like a range that falls
  // into a gap.
  form.SaveSelection("01", 0, 0);
  EXPECT_EQ(form.Status(), " Nothing saved: the choice holds no track point");
  EXPECT_EQ(IgcFiles(dir.path()), std::vector<std::string>{});
}

// The boxes show the window as it was when the task was picked, but the list may have changed
// since. The click reads the row again, refreshes the boxes and counts, and only then saves, so
// the file agrees with the page.
TEST_F(Selection, TimeSaveReadsTheWindowFromTheListAtTheMomentOfSaving) {
  Flight();
  tasks.rows = {{"01", "2004/07/15", "09:00:00", "09:10:00"}};
  view.texts[TControl::WindowTask] = "01";
  form.WindowTaskChange();
  EXPECT_EQ(view.Text(TControl::TimePoints), "7");
  // Edited in the open editor since: the window now covers the third segment only.
  tasks.rows[0] = {"01", "2004/07/15", "12:00:00", "12:10:00"};
  form.TimeSaveClick();
  EXPECT_EQ(view.Text(TControl::TimeFrom), "12:00:00") << "the page shows what is saved";
  EXPECT_EQ(view.Text(TControl::TimePoints), "5");
  EXPECT_EQ(BTimes(dir / "007T01V1_A_B.igc"),
            (std::vector<std::string>{"120000", "120500", "121000", "121500", "122000"}));
  // And removed from the list: nothing to save.
  tasks.rows[0] = {"02", "2004/07/15", "12:00:00", "12:10:00"};
  // The only row now carries the number "02", so the chosen "01" is no longer found. The window
  // becomes unknown and the file saved before stays the only one.
  form.TimeSaveClick();
  EXPECT_EQ(view.Text(TControl::TimePoints), "Window?");
  EXPECT_EQ(IgcFiles(dir.path()), std::vector<std::string>{"007T01V1_A_B.igc"});
}

TEST_F(Selection, AnUnknownLoggerIsNamedBeforeItsSave) {
  Flight();
  TLoggerList loggers;
  // The columns are serial number, competitor id and names. The serial number set on the flight
  // below is not listed, so the form has to ask.
  loggers.rows = {{"111111", "001", "Known"}};
  form.SetLoggerList(&loggers);
  TMainFormTestAccess::Flight(form).serialNumber = "987654";
  view.texts[TControl::CompetNo] = "???";
  view.texts[TControl::PilotNames] = "????????????";
  struct Case {
    const char* legend;
    std::optional<TCompetitorEntry> answer;
    bool listTakesIt;
    const char* status;
    const char* log;  // last log line
  };
  const Case cases[] = {
      {"called off", std::nullopt, true, " Nothing saved: no competitor id given", ""},
      {"a placeholder given again", TCompetitorEntry{"", "???", "Zed", true}, true,
       " Nothing saved: no competitor id given", ""},
      {"named, not added", TCompetitorEntry{"", "123", "Zed Zero", false}, true,
       " 123T01V1_Zed_Zero.igc saved", ""},
      {"named and added", TCompetitorEntry{"", "124", "Ann", true}, true, " 124T01V1_Ann.igc saved",
       "Logger 987654 added to loggers.tsv"},
      {"the list file refuses", TCompetitorEntry{"", "125", "Bob", true}, false,
       " 125T01V1_Bob.igc saved", "Logger 987654 couldn't be added to loggers.tsv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view.competitorProposals.clear();
    view.loggersAdded.clear();
    view.log.clear();
    view.competitorAnswer = c.answer;
    view.addLoggerWorks = c.listTakesIt;
    form.SaveSelection("01", At(9, 0, 0), At(9, 30, 0));
    ASSERT_EQ(view.competitorProposals.size(), 1u);
    // No placeholder reaches the boxes of the prompt.
    EXPECT_EQ(view.competitorProposals[0].serialNumber, "987654");
    EXPECT_EQ(view.competitorProposals[0].id, "");
    EXPECT_EQ(view.competitorProposals[0].names, "");
    // The prompt suggests adding the logger to the list; the answer may turn that down, as in the
    // third case.
    EXPECT_TRUE(view.competitorProposals[0].addToList);
    EXPECT_EQ(form.Status(), c.status);
    // True when the form should try to add the logger, not when the attempt succeeded: the refused
    // attempt is counted too. The answers leave the serial number empty, so the entry added must
    // have got the flight's own number.
    const bool added = c.answer && c.answer->addToList && c.answer->id != "???";
    EXPECT_EQ(view.loggersAdded.size(), added ? 1u : 0u);
    if (added) {
      EXPECT_EQ(view.loggersAdded[0].serialNumber, "987654");
    }
    EXPECT_EQ(view.log.empty() ? "" : view.log.back(), c.log);
    // Puts the placeholders back, so that the next case again starts with an unnamed logger and is
    // asked.
    view.texts[TControl::CompetNo] = "???";
    view.texts[TControl::PilotNames] = "????????????";
  }
  for (const auto& file : IgcFiles(dir.path())) EXPECT_EQ(file.find('?'), std::string::npos);

  // A listed logger is saved under the id as the list holds it, three digits or not, with a
  // warning when it is not; empty names are written as they stand, after a warning.
  struct Listed {
    const char* legend;
    const char* id;
    const char* names;
    const char* task;
    const char* status;
    // Every warning expected for the case, in order; an empty list means the save must log none.
    std::vector<std::string> warnings;
  } listed[] = {
      {"three digits", "001", "A B", "02", " 001T02V1_A_B.igc saved", {}},
      {"one digit",
       "7",
       "A B",
       "02",
       " 7T02V1_A_B.igc saved",
       {"Warning: the competitor id \"7\" is not three digits; the file is named with it as it "
        "stands"}},
      {"four digits",
       "0001",
       "A B",
       "02",
       " 0001T02V1_A_B.igc saved",
       {"Warning: the competitor id \"0001\" is not three digits; the file is named with it as "
        "it stands"}},
      {"no names",
       "001",
       "",
       "03",
       " 001T03V1.igc saved",
       {"Warning: competitor 001 has no names; the file is named without them"}},
  };
  tasks.rows.push_back({"03", "2004/07/15", "09:40:00", "09:50:00"});
  for (const Listed& c : listed) {
    SCOPED_TRACE(c.legend);
    TMainFormTestAccess::Flight(form).serialNumber = "111111";
    // The form was given the address of `loggers`, so it sees the replaced row without another
    // call to SetLoggerList.
    loggers.rows = {{"111111", c.id, c.names}};
    // Looks the serial number up in the list and takes over the id and names found there,
    // replacing the placeholders left by the loop above.
    TMainFormTestAccess::Identify(form);
    view.competitorProposals.clear();
    view.log.clear();
    form.SaveSelection(c.task, At(9, 0, 0), At(9, 30, 0));
    // Only a placeholder leads to the prompt. An id of one or four digits is unusual but was given
    // on purpose, so it brings a warning and no question.
    EXPECT_TRUE(view.competitorProposals.empty()) << "nothing asked";
    EXPECT_EQ(form.Status(), c.status);
    std::vector<std::string> warnings;
    for (const std::string& line : view.log)
      if (line.rfind("Warning: ", 0) == 0) warnings.push_back(line);
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST_F(Selection, SaveIntoAVanishedDirectoryIsReportedAndChangesNothingElse) {
  Flight();
  view.texts[TControl::ManTask] = "01";
  form.SegmentsGridMouseUp(1, 1);
  const auto work = dir / "work";
  std::filesystem::create_directory(work);
  // The process has to stand in the folder before it is removed: its working directory then no
  // longer exists, and no file can be created there.
  ScopedCurrentDir inWork(work);
  std::error_code ec;
  // With an error code the call reports a failure instead of throwing. Some systems refuse to
  // remove a directory in use, and the test is then skipped, not failed.
  std::filesystem::remove(work, ec);
  if (ec) GTEST_SKIP() << "the working directory cannot be removed here: " << ec.message();
  // Even root cannot create a file in a directory that no longer exists.
  TempDir::Write(work, "a regular file where the directory was");

  const TSaveResult result = form.ManSaveClick();
  EXPECT_EQ(result.outcome, TSaveOutcome::soWRITE_FAILED);
  EXPECT_FALSE(result.ok);
  // The name the file would have had is given even though the save failed, so the caller can say
  // which file is missing.
  EXPECT_EQ(result.file, "007T01V1_A_B.igc");
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V1_A_B.igc couldn't be saved");
  EXPECT_EQ(form.Status(), " 007T01V1_A_B.igc couldn't be saved");
  // The log says why, in the system's words; then that the journal, in the same folder, could
  // not be written either.
  ASSERT_GE(view.log.size(), 2u);
  // The journal's complaint comes last, so the reason for the failed save is the line before it.
  // The size check above keeps the index from wrapping round on a shorter log.
  const std::string& why = view.log[view.log.size() - 2];
  EXPECT_EQ(why.rfind("Can't save 007T01V1_A_B.igc: ", 0), 0u) << why;
  // Longer than the fixed beginning, so some reason must follow it; the wording is left open
  // because it differs between systems.
  EXPECT_GT(why.size(), std::string("Can't save 007T01V1_A_B.igc: ").size());
  EXPECT_EQ(why.find("every version"), std::string::npos) << why;
  EXPECT_EQ(view.log.back().rfind("The journal was not written: can't open journal.tsv: ", 0), 0u)
      << view.log.back();
  // The chosen rows, their range and the flight stay as they were, so the user can save again once
  // the folder is back.
  EXPECT_EQ(view.Text(TControl::ManFrom), "2004/07/15  09:00:00");
  EXPECT_EQ(view.Text(TControl::ManPoints), "7");
  EXPECT_EQ(form.ManFrom(), At(9, 0, 0));
  EXPECT_EQ(form.Flight().segments.size(), 3u);
}

}  // namespace
