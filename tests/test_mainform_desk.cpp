// The desk in the main window's logic, with a fake window: the warnings asked about before a
// save, and each reason the automatic round gives for not saving a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desk/Journal.h"
#include "desk/Register.h"
#include "desk/Reports.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "mainform/MainForm.h"
#include "support/Fakes.h"
#include "support/MainFormAccess.h"
#include "support/Points.h"
#include "support/TempDir.h"

namespace {

// Drives the main window's logic through manual saves and automatic rounds, and checks what lands
// on disk, on the view and in the journal. A test puts a synthetic flight straight into the form,
// then calls TimeSaveClick or AutoSaveRound; DeskView records what the form asks and reports, and
// the test compares those records with expected texts. Files go to the current directory, which
// the fixture points at a temporary folder, so the version in a file name depends on what was
// saved there before. The form lives through a whole test, so a fresh flight needs the track and
// the segments emptied first.
constexpr int32_t kDay = 1089849600;  // 2004-07-15 00:00:00 UTC
// Counts seconds from midnight of the test day in UTC, so At(10, 0, 0) is kDay + 36000. Nothing
// limits the hour: 24 and above simply run into the next day.
constexpr int32_t At(int h, int m, int s) {
  return kDay + h * 3600 + m * 60 + s;
}

// The fake window, answering the question before a save and keeping the round's outcomes.
struct DeskView : FakeView {
  bool answer = true;
  std::vector<std::vector<std::string>> questions;
  std::vector<std::string> outcomes;
  bool ConfirmWarnings(const std::vector<std::string>& warnings) override {
    questions.push_back(warnings);
    return answer;
  }
  void ShowAutoSave(const std::string& serial, const std::string& /*task*/, bool saved,
                    const std::string& text) override {
    outcomes.push_back(serial + (saved ? " saved: " : " not saved: ") + text);
  }
  std::vector<std::string> journalProblems;
  void ShowJournalProblem(const std::string& text) override { journalProblems.push_back(text); }
};

class DeskLogic : public ::testing::Test {
 public:  // the cases' arrangements reach in
  void SetUp() override {
    // Must come before anything is saved: the form writes under the current directory, and the
    // tests look for the files in dir.
    cwd_.emplace(dir.path());
    tasks.rows = {{"01", "2004/07/15", "10:00:00", "17:30:00"}};
    loggers.rows = {{"123456", "007", "A B"}};
    // The form is given the addresses of the lists, so a test can later replace the rows without
    // attaching the lists again.
    form.SetTaskList(&tasks);
    form.SetLoggerList(&loggers);
    TMainFormTestAccess::Flight(form).serialNumber = "123456";
    // These three texts end up in the file name: id 007, task 01 and names "A B" give
    // 007T01V1_A_B.igc, with the blank turned into an underscore.
    view.texts[TControl::CompetNo] = "007";
    view.texts[TControl::PilotNames] = "A B";
    view.texts[TControl::WindowTask] = "01";
  }

  // One closed segment: a track point every `step` seconds from `start`, `points` of them.
  void Flight(int32_t start, int points, int32_t step = 1) {
    TLogSegment segment;
    segment.start = start;
    for (int i = 0; i < points; ++i) {
      TMainFormTestAccess::Flight(form).track.push_back(
          TrackPoint({start + i * step, 45.5, 6.0, 1200.0}));
    }
    segment.finish = form.Flight().track.back().time;
    segment.recorded = segment.finish - segment.start;
    segment.points = points;
    TMainFormTestAccess::Flight(form).segments.push_back(segment);
    form.WindowTaskChange();
  }

  TempDir dir;
  DeskView view;
  FakePort port;
  FakeTimer modeTimer, timeoutTimer, reconnectTimer;
  // Holds references to the view, the port and the timers, so it has to be declared after them.
  TMainForm form{view, port, modeTimer, timeoutTimer, reconnectTimer};
  TTaskList tasks;
  TLoggerList loggers;

 private:
  // Declared after dir and therefore destroyed before it: the process leaves the temporary folder
  // before that folder is removed.
  std::optional<ScopedCurrentDir> cwd_;
};

}  // namespace

TEST_F(DeskLogic, ASaveThatRaisesWarningsAsksFirst) {
  Flight(At(10, 0, 0), 30);  // 30 fixes: too few
  view.answer = false;
  form.TimeSaveClick();
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0], std::vector<std::string>{"only 30 fixes (at least 50 expected)"});
  EXPECT_EQ(view.Text(TControl::InfoPanel),
            " Nothing saved: the flight's warnings were not accepted");
  // The refused save uses up no version number, which is why the accepted one below still gets V1.
  EXPECT_FALSE(std::filesystem::exists(dir / "007T01V1_A_B.igc"));
  view.answer = true;
  form.TimeSaveClick();
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V1_A_B.igc saved");
  // A clean range asks nothing.
  TMainFormTestAccess::Flight(form).track.clear();
  // Both containers are emptied; with the old segment left in place the new flight would be a
  // second one beside it.
  TMainFormTestAccess::Flight(form).segments.clear();
  Flight(At(10, 0, 0), 600);
  form.TimeSaveClick();
  // Still the two questions from the refused and the accepted save, so this save asked none. Its
  // file is V2 because V1 is already in the folder.
  EXPECT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V2_A_B.igc saved");
}

TEST_F(DeskLogic, TheAutomaticRoundLooksForEarlierVersionsInTheFolderGiven) {
  // The process stands in `dir`; the desk works in `work`, which holds the competitor's flight.
  TempDir work;
  TempDir::Write(work / "007T01V1_A_B.igc", "AXXX\r\n");
  form.SetFolder(work.path());
  form.SetAutoSave(true);
  Flight(At(10, 0, 0), 600);
  form.AutoSaveRound(true);
  EXPECT_EQ(view.outcomes,
            std::vector<std::string>{
                "123456 not saved: not saved automatically: 007 is already saved for task 01 "
                "(007T01V1_A_B.igc): press Save to keep this flight instead, it covers 2 % of the "
                "window"});
  EXPECT_FALSE(std::filesystem::exists(work / "007T01V2_A_B.igc"));
  EXPECT_TRUE(TempDir::Names(dir.path()).empty());
}

TEST_F(DeskLogic, TheAutomaticRoundSavesOnlyWhatNeedsNoLook) {
  struct Case {
    const char* legend;
    std::function<void(DeskLogic&)> arrange;
    bool whole;
    const char* outcome;       // what the round tells the register; "" for nothing at all
    const char* logLine = "";  // a line the log must hold
  };
  const auto clean = [](DeskLogic& t) { t.Flight(At(10, 0, 0), 600); };
  const Case cases[] = {
      {"off",
       [](DeskLogic& t) {
         t.form.SetAutoSave(false);
         t.Flight(At(10, 0, 0), 600);
       },
       true, ""},
      {"incomplete", clean, false,
       "123456 not saved: not saved automatically: the download is incomplete, or its file "
       "could not be written"},
      {"not in the list",
       [](DeskLogic& t) {
         t.loggers.rows = {{"654321", "008", "C D"}};
         t.Flight(At(10, 0, 0), 600);
       },
       true, "123456 not saved: not saved automatically: the logger is not in the logger list"},
      {"no task chosen",
       [](DeskLogic& t) {
         t.view.texts[TControl::WindowTask] = "--";
         t.Flight(At(10, 0, 0), 600);
       },
       true,
       "123456 not saved: not saved automatically: no task chosen, or its window cannot be "
       "read"},
      {"window empty", [](DeskLogic& t) { t.Flight(At(18, 0, 0), 600); }, true,
       "123456 not saved: not saved automatically: the window of task 01 holds no track point"},
      {"warnings", [](DeskLogic& t) { t.Flight(At(10, 0, 0), 120, 20); }, true,
       "123456 not saved: not saved automatically: a fix every 20 s (at most 10 s expected)"},
      {"a fix every 5 s, as many loggers log", [](DeskLogic& t) { t.Flight(At(10, 0, 0), 120, 5); },
       true, "123456 saved: saved automatically as 007T01V1_A_B.igc"},
      {"a competition that wants a fix every 2 s",
       [](DeskLogic& t) {
         TempDir::Write("settings.tsv", "max-interval 2\n");
         t.Flight(At(10, 0, 0), 120, 5);
       },
       true, "123456 not saved: not saved automatically: a fix every 5 s (at most 2 s expected)"},
      {"a damaged settings file: the default, and the log says why",
       [](DeskLogic& t) {
         TempDir::Write("settings.tsv", "max-interval five\n");
         t.Flight(At(10, 0, 0), 120, 20);
       },
       true, "123456 not saved: not saved automatically: a fix every 20 s (at most 10 s expected)",
       "settings.tsv line 1: max-interval is whole seconds from 1 to 3600, not \"five\"; 10 s "
       "is used"},
      {"saved before",
       [](DeskLogic& t) {
         TempDir::Write(std::filesystem::path("007T01V1_A_B.igc"), "AXXX\r\n");
         t.Flight(At(10, 0, 0), 600);
       },
       true,
       "123456 not saved: not saved automatically: 007 is already saved for task 01 "
       "(007T01V1_A_B.igc): press Save to keep this flight instead, it covers 2 % of the "
       "window"},
      {"a night's window over UTC midnight, the flight mostly after it",
       [](DeskLogic& t) {
         t.tasks.rows = {{"01", "2004/07/15", "22:00:00", "30:00:00"}};
         t.Flight(At(23, 50, 0), 3600);
       },
       true, "123456 saved: saved automatically as 007T01V1_A_B.igc"},
      {"clean", clean, true, "123456 saved: saved automatically as 007T01V1_A_B.igc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir folder;
    ScopedCurrentDir in(folder.path());
    TMainFormTestAccess::Flight(form).track.clear();
    TMainFormTestAccess::Flight(form).segments.clear();
    loggers.rows = {{"123456", "007", "A B"}};
    tasks.rows = {{"01", "2004/07/15", "10:00:00", "17:30:00"}};
    view.texts[TControl::WindowTask] = "01";
    view.outcomes.clear();
    view.verdicts.clear();
    view.log.clear();
    form.SetAutoSave(true);
    c.arrange(*this);
    form.AutoSaveRound(c.whole);
    EXPECT_TRUE(view.questions.empty());  // the round never asks
    if (*c.logLine != '\0') {
      EXPECT_NE(std::find(view.log.begin(), view.log.end(), c.logLine), view.log.end());
    }
    if (*c.outcome == '\0') {
      EXPECT_TRUE(view.outcomes.empty());
    } else {
      EXPECT_EQ(view.outcomes, std::vector<std::string>{c.outcome});
    }
    const bool saved = std::string(c.outcome).find(" saved automatically as ") != std::string::npos;
    EXPECT_EQ(std::filesystem::exists(folder / "007T01V1_A_B.igc"),
              saved || std::string(c.legend) == "saved before");
    EXPECT_FALSE(std::filesystem::exists(folder / "007T01V2_A_B.igc"));
    // A whole flight left for the official has a verdict of its own, with the reason.
    const std::string outcome = c.outcome;
    if (!saved && c.whole && !outcome.empty()) {
      ASSERT_EQ(view.verdicts.size(), 1u);
      EXPECT_EQ(view.verdicts[0].first, TVerdict::vdNOTSAVED);
      EXPECT_EQ(view.verdicts[0].second,
                " Download complete, " + outcome.substr(outcome.find(": ") + 2));
    } else if (!saved) {
      EXPECT_TRUE(view.verdicts.empty());
    }
    if (saved) {
      ASSERT_FALSE(view.verdicts.empty());
      EXPECT_EQ(view.verdicts.back().first, TVerdict::vdCOMPLETE);
      EXPECT_EQ(view.verdicts.back().second, " Saved as 007T01V1_A_B.igc: unplug the logger");
      EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V1_A_B.igc saved");
    }
  }
}

// A competitor with two loggers: the round saves the first whole flight, leaves the second to
// the official (who keeps the better one with Save), and the register has one competitor with
// both flights.
// The round reads a window as the task list's carry-over says: a date or time out of its
// range is a moment of the calendar, saved when the flight is in it and left when it is not;
// only a text that is no number is no window.
TEST_F(DeskLogic, TheRoundReadsWindowsOutOfRangeAsCarried) {
  const std::string saved = "123456 saved: saved automatically as 007T01V1_A_B.igc";
  const std::string outside =
      "123456 not saved: not saved automatically: the window of task 01 holds no track point";
  struct Case {
    const char *legend, *date, *from, *to;
    const std::string& outcome;
  } cases[] = {
      {"09:75:00 is 10:15:00", "2004/07/15", "09:75:00", "10:45:00", saved},
      {"11:75:00 is 12:15:00, after the flight", "2004/07/15", "11:75:00", "12:30:00", outside},
      {"the 45th of June is the 15th of July", "2004/06/45", "10:00:00", "11:00:00", saved},
      {"2004/02/31 is 2004/03/02", "2004/02/31", "10:00:00", "11:00:00", outside},
      {"month 19 of 2003 is July 2004", "2003/19/15", "10:00:00", "11:00:00", saved},
      {"month 13 is January of the next year", "2003/13/15", "10:00:00", "11:00:00", outside},
      {"month 14 is February of the next year", "2003/14/15", "10:00:00", "11:00:00", outside},
      {"33:40:00 on the day before is 09:40", "2004/07/14", "33:00:00", "33:40:00", saved},
      {"a finish before the start, the flight over both", "2004/07/15", "11:00:00", "10:00:00",
       saved},
      {"a finish before the start, the flight before the start", "2004/07/15", "12:00:00",
       "11:00:00", outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir folder;
    ScopedCurrentDir in(folder.path());
    TMainFormTestAccess::Flight(form).track.clear();
    TMainFormTestAccess::Flight(form).segments.clear();
    tasks.rows = {{"01", c.date, c.from, c.to}};
    view.outcomes.clear();
    form.SetAutoSave(true);
    Flight(At(9, 30, 0), 7200);  // 09:30:00 to 11:29:59
    form.AutoSaveRound(true);
    EXPECT_EQ(view.outcomes, std::vector<std::string>{c.outcome});
  }
}

// A competitor with two loggers: the round saves the first whole flight, leaves the second to
// the official (who keeps the better one with Save), and the register has one competitor with
// both flights.
TEST_F(DeskLogic, TheSecondLoggerOfACompetitorSavedIsLeftToTheOfficial) {
  loggers.rows = {{"123456", "007", "A B"}, {"654321", "007", "A B"}};
  form.SetAutoSave(true);
  // The first logger: 10:00 to 11:00, downloaded at 18:00.
  form.SetNow([] { return At(18, 0, 0); });
  Flight(At(10, 0, 0), 3600);
  // Writes the automatic file, as the end of a download would; the register further down gets its
  // flights from the folder, so both loggers need one.
  ASSERT_TRUE(TMainFormTestAccess::Flight(form).WriteDownloadIgc());
  form.AutoSaveRound(true);
  ASSERT_EQ(view.outcomes, std::vector<std::string>{"123456 saved: saved automatically as "
                                                    "007T01V1_A_B.igc"});
  // The second: the whole window, downloaded a minute later.
  TMainFormTestAccess::Flight(form).track.clear();
  TMainFormTestAccess::Flight(form).segments.clear();
  TMainFormTestAccess::Flight(form).serialNumber = "654321";
  form.SetNow([] { return At(18, 1, 0); });
  // Starts a separate download, so the second flight does not take over the first one's automatic
  // file. The new serial number and the later clock are set before it.
  TMainFormTestAccess::Flight(form).NewDownload();
  // 27000 points at 1 s end at 17:29:59, one second short of the window's end; 26999 / 27000 is
  // rounded down to 99 %.
  Flight(At(10, 0, 0), 27000);
  ASSERT_TRUE(TMainFormTestAccess::Flight(form).WriteDownloadIgc());
  form.AutoSaveRound(true);
  ASSERT_EQ(view.outcomes.size(), 2u);
  EXPECT_EQ(view.outcomes[1],
            "654321 not saved: not saved automatically: 007 is already saved for task 01 "
            "(007T01V1_A_B.igc): press Save to keep this flight instead, it covers 99 % of the "
            "window");
  EXPECT_FALSE(std::filesystem::exists(dir / "007T01V2_A_B.igc"));

  // TDeskFolder works from the files in the folder, not from the lists held by the fixture, so the
  // same rows are written out for it.
  TempDir::Write(dir / "tasks.tsv", "01\t2004/07/15\t10:00:00\t17:30:00\r\n");
  TempDir::Write(dir / "loggers.tsv", "123456\t007\tA B\r\n654321\t007\tA B\r\n");
  TDeskFolder folder(dir.path());
  folder.Rescan();
  const TTaskRegister reg = folder.Register("01");
  // Two logger rows with the id 007 make one competitor, who counts once as saved although the
  // second flight was only downloaded.
  ASSERT_EQ(reg.competitors.size(), 1u);
  EXPECT_EQ(CountsText(reg), "Task 01: 1 saved, 0 downloaded, 0 missing");
  const TRegisterEntry& e = reg.competitors[0];
  EXPECT_EQ(e.saved, std::vector<std::string>{"007T01V1_A_B.igc"});
  ASSERT_EQ(e.flights.size(), 2u);
  EXPECT_EQ(FlightsText(e),
            "123456: 10:00:00 to 10:59:59, 13 % of the window; "
            "654321: 10:00:00 to 17:29:59, 99 % of the window");

  // The official keeps the better flight: Save writes it as the newest version.
  form.TimeSaveClick();
  // The register shows the folder as of the last scan, so the new V2 appears only after another
  // one.
  folder.Rescan();
  EXPECT_EQ(folder.Register("01").competitors[0].saved.back(), "007T01V2_A_B.igc");
}

// A save of a task with a route: the part saved is checked against it, and its route line
// follows the save's. A flight on another day than the route's has none.
TEST_F(DeskLogic, ASaveCheckedAgainstTheRouteHasItsRouteLine) {
  std::filesystem::create_directory(dir / "routes");
  const auto route = [&](const char* date) {
    TempDir::Write(dir / "routes" / "01.xctsk",
                   std::string(R"({"date": ")") + date + R"(", "turnpoints": [
    {"type": "SSS", "radius": 1000, "waypoint": {"name": "A", "lat": 45.5, "lon": 6.0}},
    {"type": "ESS", "radius": 400, "waypoint": {"name": "B", "lat": 45.6, "lon": 6.0}}],
  "sss": {"type": "RACE", "direction": "EXIT"}, "goal": {"type": "CYLINDER"}})");
  };
  route("2004-07-15");
  Flight(At(10, 0, 0), 600);  // never leaves the start
  form.TimeSaveClick();
  route("2004-07-16");
  form.TimeSaveClick();
  TJournalReader journal(dir / kJournalFileName);
  journal.Read();
  const std::vector<TJournalRow>& rows = journal.Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (const TJournalRow& row : rows) ASSERT_TRUE(row.ok) << row.error;
  EXPECT_EQ(rows[0].entry.what, "save");
  EXPECT_EQ(rows[1].entry.what, "route");
  EXPECT_EQ(rows[1].entry.task, "01");
  EXPECT_EQ(rows[1].entry.verdict, "no start");
  EXPECT_EQ(rows[1].entry.reason.rfind("No start taken", 0), 0u) << rows[1].entry.reason;
  EXPECT_EQ(rows[1].entry.files, std::vector<std::string>{"007T01V1_A_B.igc"});
  EXPECT_EQ(rows[1].entry.points, 600);
  EXPECT_EQ(rows[1].entry.id, "007");
  EXPECT_EQ(rows[2].entry.what, "save");
  EXPECT_EQ(rows[2].entry.files, std::vector<std::string>{"007T01V2_A_B.igc"});
}

// Every save, the official's and the round's, and each refusal of the round is a line of the
// journal; a journal that cannot be written stops no save.
TEST_F(DeskLogic, SavesAndTheRoundsRefusalsAreInTheJournal) {
  class DevFull : public TRealFileSystem {
    TOpenResult OpenExclusive(const std::string&) override {
      return TRealFileSystem::OpenTruncate("/dev/full") ? orOPENED : orFAILED;
    }
  };
  form.SetNow([] { return int64_t{At(18, 0, 0)}; });
  Flight(At(10, 0, 0), 600);
  form.SetAutoSave(true);
  form.AutoSaveRound(true);  // saved
  form.AutoSaveRound(true);  // already saved: left to the official
  form.TimeSaveClick();      // the official keeps this one too
  const bool full = std::filesystem::exists("/dev/full");
  if (full) {
    form.SetFiles(std::make_shared<DevFull>());
    form.TimeSaveClick();
    form.SetFiles(std::make_shared<TRealFileSystem>());
  }

  TJournalReader journal(dir / kJournalFileName);
  journal.Read();
  const std::vector<TJournalRow>& rows = journal.Rows();
  ASSERT_EQ(rows.size(), full ? 4u : 3u);
  struct Want {
    const char* verdict;
    int64_t points;
    const char* file;
    const char* reason;  // the start of it
  };
  const Want wants[] = {
      {"saved", 600, "007T01V1_A_B.igc", "saved automatically"},
      {"not saved", 0, "", "007 is already saved for task 01 (007T01V1_A_B.igc)"},
      {"saved", 600, "007T01V2_A_B.igc", ""},
      {"save failed", 600, "", "007T01V3_A_B.igc: No space left on device"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(rows[i].ok) << rows[i].error;
    const TJournalEntry& e = rows[i].entry;
    EXPECT_EQ(e.time, "2004-07-15T18:00:00Z");
    EXPECT_EQ(e.what, "save");
    EXPECT_EQ(e.serial, "123456");
    EXPECT_EQ(e.id, "007");
    EXPECT_EQ(e.names, "A B");
    EXPECT_EQ(e.task, "01");
    EXPECT_EQ(e.verdict, wants[i].verdict);
    EXPECT_EQ(e.points, wants[i].points);
    EXPECT_EQ(e.files, *wants[i].file ? std::vector<std::string>{wants[i].file}
                                      : std::vector<std::string>{});
    EXPECT_EQ(e.reason.rfind(wants[i].reason, 0), 0u) << e.reason;
    if (!*wants[i].reason) {
      EXPECT_EQ(e.reason, "");
    }
  }
  EXPECT_TRUE(view.journalProblems.empty());

  // The journal cannot be written: the save is made all the same, and the problem is told.
  TempDir::Write(dir / "plain", "a file");
  form.SetJournalFile(dir / "plain" / kJournalFileName);
  view.log.clear();
  form.TimeSaveClick();
  EXPECT_TRUE(std::filesystem::exists(dir / "007T01V3_A_B.igc"));
  ASSERT_EQ(view.journalProblems.size(), 1u);
  EXPECT_EQ(view.journalProblems[0].rfind("The journal was not written: can't open ", 0), 0u)
      << view.journalProblems[0];
  EXPECT_NE(std::find(view.log.begin(), view.log.end(), view.journalProblems[0]), view.log.end());
  EXPECT_EQ(view.Text(TControl::InfoPanel), " 007T01V3_A_B.igc saved");
}
