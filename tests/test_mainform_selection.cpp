// Choosing rows or a task window of a downloaded flight and saving them, through the main
// window's logic with a fake window; saved files are real, in a temporary working directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mainform/MainForm.h"
#include "lists/TaskList.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

namespace {

// 2004-07-15 00:00:00 UTC.
constexpr int32_t kDay = 1089849600;
constexpr int32_t At(int h, int m, int s) {
  return kDay + h * 3600 + m * 60 + s;
}

// HHMMSS of every B record of an IGC file, in file order.
std::vector<std::string> BTimes(const std::filesystem::path& file) {
  std::vector<std::string> times;
  std::istringstream in(TempDir::Read(file));
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 7 && line[0] == 'B') times.push_back(line.substr(1, 6));
  }
  return times;
}

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_.emplace(dir.path());
    form.SetTaskList(&tasks);
    view.texts[TControl::CompetNo] = "007";
    view.texts[TControl::PilotNames] = "A B";
  }

  // A closed segment with a track point every `step` seconds from `start` to `finish`.
  void AddSegment(int32_t start, int32_t finish, int32_t step, int32_t events) {
    TLogSegment segment;
    segment.start = start;
    segment.finish = finish;
    segment.recorded = finish - start;
    segment.blind = form.LogData.segments.empty() ? 0 : start - form.LogData.segments.back().finish;
    segment.events = events;
    for (int32_t t = start; t <= finish; t += step) {
      MlrTrackPoint point;
      point.time = t;
      point.latitude = 45.5;
      point.longitude = -3.25;
      point.altitude = 1234.5;
      form.LogData.track.push_back(point);
      ++segment.points;
    }
    form.LogData.segments.push_back(segment);
  }

  // Three segments: 09:00:00-09:30:00 (7 points, 1 event), 09:30:06-10:00:06 (7 points),
  // 12:00:00-12:20:00 (5 points, 2 events).
  void Flight() {
    AddSegment(At(9, 0, 0), At(9, 30, 0), 300, 1);
    AddSegment(At(9, 30, 6), At(10, 0, 6), 300, 0);
    AddSegment(At(12, 0, 0), At(12, 20, 0), 300, 2);
  }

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
  TMainForm form{view, port, modeTimer, timeoutTimer, reconnectTimer};
  TTaskList tasks;

 private:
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
  const Case cases[] = {
      {"rows 2 to 3", false, 2, 3, At(9, 30, 6), At(12, 20, 0), "2004/07/15  09:30:06",
       "2004/07/15  12:20:00", "12", "2"},
      {"a click on row 1", true, 1, 1, At(9, 0, 0), At(9, 30, 0), "2004/07/15  09:00:00",
       "2004/07/15  09:30:00", "7", "1"},
      {"all rows", false, 1, 3, At(9, 0, 0), At(12, 20, 0), "2004/07/15  09:00:00",
       "2004/07/15  12:20:00", "19", "3"},
      {"rows beyond the closed segments stand for the last", false, 3, 5, At(12, 0, 0),
       At(12, 20, 0), "2004/07/15  12:00:00", "2004/07/15  12:20:00", "5", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    view.enabled[TControl::ManSave] = false;
    if (c.click) {
      form.SegmentsGridSelectCell(3, c.top);
    } else {
      form.SegmentsGridMouseUp(c.top, c.bottom);
    }
    EXPECT_EQ(form.ManFromTime, c.from);
    EXPECT_EQ(form.ManToTime, c.to);
    EXPECT_EQ(view.Text(TControl::ManFrom), c.fromText);
    EXPECT_EQ(view.Text(TControl::ManTo), c.toText);
    EXPECT_EQ(view.Text(TControl::ManPoints), c.points);
    EXPECT_EQ(view.Text(TControl::ManEvents), c.events);
    EXPECT_TRUE(view.enabled[TControl::ManSave]);
  }
}

TEST_F(Selection, GrowingRowStandsForTheLastClosedSegment) {
  AddSegment(At(9, 0, 0), At(9, 30, 0), 300, 1);
  AddSegment(At(9, 30, 6), At(10, 0, 6), 300, 0);
  form.LogData.current = TLogSegment{At(12, 0, 0), At(12, 5, 0), 7194, 300, 2, 0};
  form.SegmentsGridSelectCell(0, 3);
  EXPECT_EQ(view.Text(TControl::ManFrom), "2004/07/15  09:30:06");
  EXPECT_EQ(view.Text(TControl::ManTo), "2004/07/15  10:00:06");
  EXPECT_EQ(view.Text(TControl::ManPoints), "7");
  EXPECT_EQ(view.Text(TControl::ManEvents), "0");
}

TEST_F(Selection, NothingChangesWithoutAClosedSegment) {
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
    form.LogData.segments.clear();
    form.LogData.track.clear();
    if (c.flight) Flight();
    form.LogData.current = TLogSegment{At(9, 0, 0), At(9, 1, 0), 0, 60, 2, 0};
    for (TControl control :
         {TControl::ManFrom, TControl::ManTo, TControl::ManPoints, TControl::ManEvents}) {
      view.texts[control] = "as before";
    }
    view.enabled[TControl::ManSave] = false;
    form.ManFromTime = 5;
    form.ManToTime = 6;
    form.SegmentsGridMouseUp(c.top, c.bottom);
    form.SegmentsGridSelectCell(1, c.top);
    EXPECT_EQ(form.ManFromTime, 5);
    EXPECT_EQ(form.ManToTime, 6);
    EXPECT_EQ(view.Text(TControl::ManFrom), "as before");
    EXPECT_EQ(view.Text(TControl::ManPoints), "as before");
    EXPECT_FALSE(view.enabled[TControl::ManSave]);
  }
}

TEST_F(Selection, ManualSaveTakesTheRangeShownAndTheTaskAsTyped) {
  Flight();
  view.texts[TControl::ManTask] = "7 b";
  form.SegmentsGridMouseUp(2, 3);
  form.ManSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T7_bV1_A_B.igc saved");
  EXPECT_EQ(form.LogData.taskNumber, "7 b");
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
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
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

TEST_F(Selection, WindowReadFromFixedPositionsAsUtc) {
  struct Case {
    const char *legend, *date, *from, *to;
    bool readable;
    int64_t windowFrom, windowTo;
  };
  const Case cases[] = {
      {"a task from ten to half past five", "2004/07/15", "10:00:00", "17:30:00", true, 1089885600,
       1089885600 + 27000},
      {"blank first hour digit", "2004/07/15", " 9:00:00", " 9:30:00", true, 1089882000,
       1089883800},
      {"separators are not looked at", "2004-07-15", "10h00m00", "10.00.01", true, 1089885600,
       1089885601},
      {"signed parts", "2004/07/15", "10:-1:00", "+9:00:00", true, 1089885540, 1089882000},
      {"hour 24 is midnight of the next day", "2004/07/15", "23:59:59", "24:00:00", true,
       1089935999, 1089936000},
      {"month 13 is January of the next year", "2004/13/01", "00:00:01", "00:00:02", true,
       1104537601, 1104537602},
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
  for (const char* zone :
       {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+1345>-13:45<+1445>,M9.5.0/2:45,M4.1.0/3:45"}) {
    ScopedTimeZone tz(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.legend);
      form.WindowFromTime = 77;
      form.WindowToTime = 78;
      view.enabled[TControl::TimeSave] = true;
      ShowWindow(c.date, c.from, c.to);
      if (c.readable) {
        EXPECT_EQ(form.WindowFromTime, c.windowFrom);
        EXPECT_EQ(form.WindowToTime, c.windowTo);
        EXPECT_EQ(view.Text(TControl::TimePoints), "0");
      } else {
        // The window last worked out is kept for the next TimeSave.
        EXPECT_EQ(form.WindowFromTime, 77);
        EXPECT_EQ(form.WindowToTime, 78);
        EXPECT_EQ(view.Text(TControl::TimePoints), "Window?");
        EXPECT_EQ(view.Text(TControl::TimeEvents), "Window?");
      }
      EXPECT_FALSE(view.enabled[TControl::TimeSave]);
    }
  }
}

TEST_F(Selection, WindowCountsTheSegmentsItTouches) {
  Flight();
  struct Case {
    const char *legend, *from, *to, *points, *events;
  };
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
    view.enabled[TControl::TimeSave] = c.points[0] == '0';
    ShowWindow("2004/07/15", c.from, c.to);
    EXPECT_EQ(view.Text(TControl::TimePoints), c.points);
    EXPECT_EQ(view.Text(TControl::TimeEvents), c.events);
    EXPECT_EQ(view.enabled[TControl::TimeSave], c.points[0] != '0');
  }
}

TEST_F(Selection, TimeSaveSavesWholeSegments) {
  Flight();
  view.texts[TControl::WindowTask] = "02";
  ShowWindow("2004/07/15", "09:40:00", "09:50:00");
  form.TimeSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T02V1_A_B.igc saved");
  const std::vector<std::string> expected = {"093006", "093506", "094006", "094506",
                                             "095006", "095506", "100006"};
  EXPECT_EQ(BTimes(dir / "007T02V1_A_B.igc"), expected);
}

TEST_F(Selection, TimeSaveAfterANewDownloadUsesTheLastWindowOnTheNewFlight) {
  Flight();
  view.texts[TControl::WindowTask] = "02";
  ShowWindow("2004/07/15", "09:40:00", "09:50:00");
  // The next download: another flight, the task not chosen again.
  form.LogData.track.clear();
  form.LogData.segments.clear();
  AddSegment(At(9, 35, 0), At(10, 15, 0), 300, 0);
  form.TimeSaveClick();
  const std::vector<std::string> expected = {"093500", "094000", "094500", "095000", "095500",
                                             "100000", "100500", "101000", "101500"};
  EXPECT_EQ(BTimes(dir / "007T02V1_A_B.igc"), expected);
}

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
      const std::string date = number.size() == 2 ? "2004/07/" + number : "";
      tasks.rows.push_back({number, date, "10:00:00", "17:30:00"});
    }
    view.texts[TControl::WindowTask] = c.chosen;
    form.UpdateTaskList(tasks.TaskNumbers());
    EXPECT_EQ(view.items[TControl::WindowTask], c.items);
    EXPECT_EQ(view.Text(TControl::WindowTask), c.text);
    EXPECT_EQ(view.Text(TControl::Date), c.date);
    EXPECT_EQ(view.Text(TControl::TimePoints), c.points);
  }
}

TEST_F(Selection, TaskWithoutATaskListShowsWindowUnknown) {
  tasks.rows = {{"01", "2004/07/15", "10:00:00", "17:30:00"}};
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
  EXPECT_EQ(form.StatusText, " 007T01V1_A_B.igc saved");
  EXPECT_TRUE(std::filesystem::exists(dir / "007T01V1_A_B.igc"));
  form.SaveSelection("01", At(9, 0, 0), At(9, 30, 0));
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V2_A_B.igc saved");
  EXPECT_EQ(BTimes(dir / "007T01V2_A_B.igc").size(), 7u);

  view.texts[TControl::CompetNo] = " 12 ";
  view.texts[TControl::PilotNames] = "";
  form.SaveSelection("1", At(9, 0, 0), At(9, 30, 0));
  EXPECT_EQ(form.LogData.competitorId, " 12 ");
  EXPECT_EQ(form.LogData.pilotNames, "");
  EXPECT_EQ(form.LogData.taskNumber, "1");
  EXPECT_EQ(form.StatusText, " _12_T1V1.igc saved");
}

TEST_F(Selection, SaveIntoAVanishedDirectoryIsReportedAndChangesNothingElse) {
  Flight();
  view.texts[TControl::ManTask] = "01";
  form.SegmentsGridMouseUp(1, 1);
  const auto work = dir / "work";
  std::filesystem::create_directory(work);
  ScopedCurrentDir inWork(work);
  std::error_code ec;
  std::filesystem::remove(work, ec);
  if (ec) GTEST_SKIP() << "the working directory cannot be removed here: " << ec.message();
  // Even root cannot create a file in a directory that no longer exists.
  TempDir::Write(work, "a regular file where the directory was");

  form.ManSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V1_A_B.igc couldn't be saved");
  EXPECT_EQ(form.StatusText, " 007T01V1_A_B.igc couldn't be saved");
  EXPECT_EQ(view.Text(TControl::ManFrom), "2004/07/15  09:00:00");
  EXPECT_EQ(view.Text(TControl::ManPoints), "7");
  EXPECT_EQ(form.ManFromTime, At(9, 0, 0));
  EXPECT_EQ(form.LogData.segments.size(), 3u);
}

}  // namespace
