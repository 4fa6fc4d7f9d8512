// tarvelo-cli register and check, run as the real program on folders in a temporary place:
// their outputs in each format and their exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "logdata/Logdata.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace {

// Every generated flight and transfer time is this midnight plus seconds, so 10 * 3600 is 10:00:00
// UTC. The expected outputs spell out the resulting dates, clock times and file names; changing
// the day means changing those texts, the HFDTE150724 headers and the task lists along with it.
constexpr int32_t kJuly15 = 1721001600;  // 2024-07-15 00:00:00 UTC

// A flight of `points` fixes from `start` downloaded from `serial` at 18:00; with `id`, also
// saved for task 01 under that id and names.
void Flight(const std::string& serial, int32_t start, int points, const std::string& id = "",
            const std::string& names = "", int32_t transfer = kJuly15 + 18 * 3600) {
  // The same object makes the automatic file first and the numbered save second, so both come from
  // one track. gtest's ASSERT macros need a function returning void, and a failure ends Flight
  // alone: the caller goes on to its next line.
  TMlrLogData log;
  log.serialNumber = serial;
  log.loggerType = "MLR";
  // The clock is replaced so that the transfer time in the automatic file's name is known
  // beforehand: 18:00:00 gives 0042-20240715-180000.igc. The lambda holds its own copy of the
  // time.
  log.now = [transfer] { return transfer; };
  for (int i = 0; i < points; ++i) {
    MlrTrackPoint p;
    // With 3600 points from 10:00:00, point 1799 is at 10:29:59 and point 1800 at 10:32:00. The
    // normal one-second step plus the 120 added makes 121 s between fixes, which is why the
    // outputs say 0:02:01 and not 0:02:00. The last point falls at 11:01:59.
    p.time = start + i + (i >= points / 2 ? 120 : 0);  // a two-minute hole in the middle
    p.latitude = 45.0;
    p.longitude = 6.0;
    p.altitude = 1000;
    log.AddTrackPoint(p);
  }
  // The track is finished before either file is written. Neither write is given a folder: the
  // files land in the current directory, which the caller has to set first.
  log.FinishTrack();
  ASSERT_TRUE(log.WriteDownloadIgc());
  if (id.empty()) return;
  // Competitor and task are filled in after the automatic file is written, so that file is made
  // with the serial number alone, as its name shows, while the save gets 007T01V1_A_B.igc.
  log.competitorId = id;
  log.pilotNames = names;
  log.taskNumber = "01";
  // Passing the first and last times of the track saves all of it. front() and back() need a track
  // that isn't empty, so a flight with an id must have at least one point.
  ASSERT_TRUE(log.SaveIgc(log.track.front().time, log.track.back().time));
}

// One folder that shows each register state but incomplete: 0042 is downloaded and saved, 0043
// only downloaded, 0044 is listed but has no flight and so is missing, and 9999 has a flight but
// no line in loggers.tsv and so is unlisted. The exact outputs below depend on every one of these
// lines.
struct Folder {
  TempDir dir;
  Folder() {
    TempDir::Write(dir / "tasks.tsv", "01\t2024/07/15\t10:00:00\t17:30:00\r\n");
    TempDir::Write(dir / "loggers.tsv", "0042\t007\tA B\r\n0043\t008\tC D\r\n0044\t009\tE F\r\n");
    // Flight writes to the current directory, so it has to be this folder before the first flight
    // is made. The two lists above are written by full path and don't depend on it.
    ScopedCurrentDir here(dir.path());
    Flight("0042", kJuly15 + 10 * 3600, 3600, "007", "A B");
    // The transfer times differ by logger, 18:01:00 here and 18:15:00 for 9999, which shows in the
    // file names as 180100 and 181500 and lets the expected texts tell the files apart.
    Flight("0043", kJuly15 + 11 * 3600, 600, "", "", kJuly15 + 18 * 3600 + 60);
    Flight("9999", kJuly15 + 12 * 3600, 600, "", "", kJuly15 + 18 * 3600 + 900);
  }
};

}  // namespace

TEST(CliRegister, JsonOfOneTaskAndOfEveryTask) {
  Folder folder;
  const TCliRun one = Cli(folder.dir.path(), "register --task 01 --format json");
  EXPECT_EQ(one.status, 0);
  // The whole object is compared, so the order of keys and the empty lists count too. The window
  // is 27000 s long: 3600 fixes are 13.3 percent of it, while the span of 3719 s would be 13.8, so
  // the 13 is not that span rounded to the nearest. Competitor 008 has no warning here although
  // its flight has the same kind of hole, which check does report.
  EXPECT_EQ(
      one.out,
      "{\"task\": \"01\", \"date\": \"2024/07/15\", \"window\": [\"10:00:00\", \"17:30:00\"], "
      "\"counts\": {\"saved\": 1, \"downloaded\": 1, \"incomplete\": 0, \"missing\": 1}, "
      "\"competitors\": ["
      "{\"id\": \"007\", \"names\": \"A B\", \"serial\": \"0042\", \"state\": \"saved\", "
      "\"saved\": [\"007T01V1_A_B.igc\"], \"automatic\": [\"0042-20240715-180000.igc\"], "
      "\"warnings\": [\"gap\"], "
      "\"messages\": [\"gap: no fix for 0:02:01, from 10:29:59 to 10:32:00\"], "
      "\"serials\": [\"0042\"], \"flights\": [{\"file\": \"0042-20240715-180000.igc\", "
      "\"serial\": \"0042\", \"first\": \"10:00:00\", \"last\": \"11:01:59\", \"percent\": 13}], "
      "\"other_days\": []}, "
      "{\"id\": \"008\", \"names\": \"C D\", \"serial\": \"0043\", \"state\": \"downloaded\", "
      "\"saved\": [], \"automatic\": [\"0043-20240715-180100.igc\"], \"warnings\": [], "
      "\"messages\": [], \"serials\": [\"0043\"], \"flights\": [{\"file\": "
      "\"0043-20240715-180100.igc\", \"serial\": \"0043\", \"first\": \"11:00:00\", "
      "\"last\": \"11:11:59\", \"percent\": 2}], \"other_days\": []}, "
      "{\"id\": \"009\", \"names\": \"E F\", \"serial\": \"0044\", \"state\": \"missing\", "
      "\"saved\": [], \"automatic\": [], \"warnings\": [], \"messages\": [], "
      "\"serials\": [\"0044\"], \"flights\": [], \"other_days\": []}], "
      "\"unlisted\": [{\"serial\": \"9999\", \"automatic\": [\"9999-20240715-181500.igc\"]}]}\n");
  // Without --task: a list of such objects, one a task.
  const TCliRun every = Cli(folder.dir.path(), "register --format=json");
  EXPECT_EQ(every.status, 0);
  // The single task's output ends in a newline; it is cut off so that the object can stand inside
  // the brackets, with one newline after the closing one. This holds because tasks.tsv has a
  // single line. The option is written with an equals sign here and with a space above, so both
  // spellings are covered.
  EXPECT_EQ(every.out, "[" + one.out.substr(0, one.out.size() - 1) + "]\n");
}

TEST(CliRegister, TextAndCsv) {
  Folder folder;
  const TCliRun text = Cli(folder.dir.path(), "register");
  EXPECT_EQ(text.status, 0);
  // The incomplete count is left out of the text heading when it is zero, while JSON keeps it as
  // 0. The gap message hangs under its competitor's row, and a row without a file ends right after
  // its state, with no padding.
  EXPECT_EQ(text.out,
            "Task 01: 1 saved, 1 downloaded, 1 missing\n"
            "  date 2024/07/15, window 10:00:00 to 17:30:00\n"
            "id   names  serial  state       file\n"
            "007  A B    0042    saved       007T01V1_A_B.igc\n"
            "    gap: no fix for 0:02:01, from 10:29:59 to 10:32:00\n"
            "008  C D    0043    downloaded  0043-20240715-180100.igc\n"
            "009  E F    0044    missing\n"
            "not in the logger list: 9999 (9999-20240715-181500.igc)\n");
  const TCliRun csv = Cli(folder.dir.path(), "register --format csv --dir .");
  EXPECT_EQ(csv.status, 0);
  // Each row has twelve fields, so the missing competitor's row ends in seven commas. Fields are
  // quoted where they hold a comma themselves, as the gap message and the flight text do. Lines
  // end in CR LF here, unlike the text and JSON outputs.
  EXPECT_EQ(csv.out,
            "task,id,names,serial,state,newest saved,saved,automatic,warnings,"
            "not saved automatically,automatic other days,flights\r\n"
            "01,007,A B,0042,saved,007T01V1_A_B.igc,007T01V1_A_B.igc,0042-20240715-180000.igc,"
            "\"no fix for 0:02:01, from 10:29:59 to 10:32:00\",,,"
            "\"0042: 10:00:00 to 11:01:59, 13 % of the window\"\r\n"
            "01,008,C D,0043,downloaded,,,0043-20240715-180100.igc,,,,"
            "\"0043: 11:00:00 to 11:11:59, 2 % of the window\"\r\n"
            "01,009,E F,0044,missing,,,,,,,\r\n"
            "01,,,9999,unlisted,,,9999-20240715-181500.igc,,,,\r\n");
}

// Status 2 stands for a command line that can't be carried out, including a task number absent
// from a readable list; status 6 stands for lists or folders that can't be read. The two are
// easily confused: task 07 gives 2, but an empty folder gives 6.
TEST(CliRegister, ExitStatuses) {
  Folder folder;
  TempDir empty;
  struct Case {
    const char* legend;
    std::filesystem::path dir;
    std::string arguments;
    int status;
  };
  const Case cases[] = {
      {"help", folder.dir.path(), "register --help", 0},
      {"unknown format", folder.dir.path(), "register --format xml", 2},
      {"unknown option", folder.dir.path(), "register --tsk 01", 2},
      {"a value missing", folder.dir.path(), "register --task", 2},
      {"task not in the list", folder.dir.path(), "register --task 07", 2},
      {"no lists in the folder", empty.path(), "register", 6},
      {"no such folder", folder.dir.path(), "register --dir /nonexistent", 6},
  };
  for (const Case& c : cases) {
    // The legend is added to any failure message inside this turn of the loop; without it a failed
    // status would not tell which case it came from.
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Cli(c.dir, c.arguments).status, c.status);
  }
}

TEST(CliCheck, JsonTextAndExitStatuses) {
  Folder folder;
  const std::filesystem::path& dir = folder.dir.path();
  // The automatic file of 0043: 600 fixes with a hole, outside no window when no task.
  const TCliRun json = Cli(dir, "check 0043-20240715-180100.igc --format json");
  // Status 5 means that the file was read and has at least one warning. The flight starts at
  // 11:00:00 and its hole comes after 300 fixes, so the gap runs from 11:04:59 to 11:07:00, again
  // 121 s.
  EXPECT_EQ(json.status, 5);
  EXPECT_EQ(
      json.out,
      "[{\"file\": \"0043-20240715-180100.igc\", \"fixes\": 600, \"date\": \"2024/07/15\", "
      "\"first\": \"11:00:00\", \"last\": \"11:11:59\", \"firstDate\": \"2024/07/15\", "
      "\"lastDate\": \"2024/07/15\", \"pilot\": null, \"glider\": null, \"interval\": 1, \"gaps\": "
      "[{\"from\": \"11:04:59\", \"to\": \"11:07:00\", \"seconds\": 121}], \"warnings\": "
      "[\"gap\"], \"messages\": [\"gap: no fix for 0:02:01, from 11:04:59 to 11:07:00\"]}]\n");

  // The lambda is called on the spot to build the text. It gives 60 fixes one second apart,
  // 10:00:00 to 10:00:59, with no hole, so that warnings in later runs come from the options and
  // not from the track.
  TempDir::Write(folder.dir / "clean.igc", [] {
    std::string text = "AXXX\r\nHFDTE150724\r\n";
    for (int i = 0; i < 60; ++i) {
      char line[64];
      // The loop index is the seconds field, two digits wide, so the count can't go over 60
      // without spoiling the record. A record is 35 characters plus CR LF and the closing zero,
      // well within the 64 of the buffer.
      std::snprintf(line, sizeof line, "B1000%02d4500000N00600000EA0100001000\r\n", i);
      text += line;
    }
    return text;
  }());
  TempDir::Write(folder.dir / "damaged.igc", "AXXX\r\nHFDTE150724\r\nB1000\r\n");
  const TCliRun clean = Cli(dir, "check clean.igc");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out,
            "clean.igc: 60 fixes, 2024/07/15 10:00:00 to 10:00:59, a fix every 1 s: no warning\n");
  // With the task: the same clean file against a window of another day.
  TempDir::Write(folder.dir / "tasks.tsv", "01\t2024/07/16\t10:00:00\t17:30:00\r\n");
  // Both warnings have one cause, the task having moved to 16 July: the date differs, and so no
  // fix lies in the window. Later runs without --task are not affected by the changed list.
  const TCliRun late = Cli(dir, "check clean.igc --dir . --task 01");
  EXPECT_EQ(late.status, 5);
  EXPECT_EQ(late.out,
            "clean.igc: 60 fixes, 2024/07/15 10:00:00 to 10:00:59, a fix every 1 s\n"
            "  date-mismatch: flight of 2024/07/15, task of 2024/07/16\n"
            "  window-not-covered: no fix in the task window 2024/07/16 10:00:00-17:30:00 (the "
            "track runs 2024/07/15 10:00:00-10:00:59)\n");
  const TCliRun damaged = Cli(dir, "check clean.igc damaged.igc --format json");
  // One unreadable file sets the status to 6 even though the other is good. The damaged file still
  // gets its own object in the JSON list, with an error in place of the flight's values.
  EXPECT_EQ(damaged.status, 6);
  EXPECT_NE(damaged.out.find("{\"file\": \"damaged.igc\", \"error\": \"line 3: damaged B record "
                             "(fix)\"}"),
            std::string::npos)
      << damaged.out;

  struct Case {
    const char* legend;
    std::string arguments;
    int status;
  };
  // The interval cases mark the edges of what is accepted, whole seconds from 1 to 3600: 0 and
  // 3601 lie just outside. With --dir but no --task the result stays 0, since the task of 16 July
  // is then not compared with the flight.
  const Case cases[] = {
      {"no file", "check", 2},
      {"--dir alone, for its settings", "check clean.igc --dir .", 0},
      {"no maximum interval of 0 s", "check clean.igc --max-interval 0", 2},
      {"nor of 5.5 s", "check clean.igc --max-interval 5.5", 2},
      {"nor of over an hour", "check clean.igc --max-interval 3601", 2},
      {"json or text only", "check clean.igc --format csv", 2},
      {"task not in the list", "check clean.igc --task 07", 2},
      {"a file that is not there", "check nothere.igc", 6},
      {"tasks.tsv not there", "check clean.igc --dir /nonexistent --task 01", 6},
      // Names that are no file end at once, read as unreadable files.
      {"a pipe", "check clean.igc pipe.igc", 6},
      {"a folder", "check folder.igc clean.igc", 6},
      {"tasks.tsv a device", "check clean.igc --dir zero --task 01", 6},
  };
  // Opening a pipe for reading normally waits until someone writes to it, and nobody does here, so
  // a program that simply opened it would hang the test. The pipe, the folders and the link have
  // to exist before the loop runs the cases that name them.
  ASSERT_EQ(mkfifo((dir / "pipe.igc").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "folder.igc");
  std::filesystem::create_directory(dir / "zero");
  // Reading /dev/zero never comes to an end, so a program that read this tasks.tsv to its end
  // would not return. The link gives the device the name that --dir zero looks for.
  std::filesystem::create_symlink("/dev/zero", dir / "zero" / "tasks.tsv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Cli(dir, c.arguments).status, c.status);
  }
}

TEST(CliCheck, TheCompetitionsMaximumIntervalAndTheFlightsOwnNamesAndDays) {
  TempDir dir;
  // A fix every 5 s from 23:58:00 to 00:02:10 the next day, with its pilot and glider.
  TempDir::Write(dir / "late.igc", [] {
    std::string text =
        "AXXX\nHFDTE150724\nHFPLTPILOTINCHARGE: Anna Example\nHFGTYGLIDERTYPE:LS 4\n";
    for (int i = 0; i < 51; ++i) {
      // The remainder turns the time back to 00:00:00 at midnight. Fix 24 is 120 s after 23:58:00
      // and so the first of the new day; fix 50 is 250 s after the start, at 00:02:10. The file
      // has a single date header, so the next day has to be worked out from the clock running
      // backwards.
      const int t = (23 * 3600 + 58 * 60 + 5 * i) % 86400;
      char line[64];
      std::snprintf(line, sizeof line, "B%02d%02d%02d4500000N00600000EA0100001000\n", t / 3600,
                    t / 60 % 60, t % 60);
      text += line;
    }
    return text;
  }());
  // The part of the result that stays the same throughout this test. Each expectation adds its own
  // ending, either the words for no warning or an indented warning line.
  const std::string line =
      "late.igc: 51 fixes, 2024/07/15 23:58:00 to 00:02:10 (next day), a fix every 5 s, pilot "
      "Anna Example, glider LS 4";
  TCliRun run = Cli(dir.path(), "check late.igc");
  // Five seconds is within the default limit of 10 s, the figure named in the settings message
  // further down. The same file is checked again below under other limits, and only the limit
  // changes.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, line + ": no warning\n");
  run = Cli(dir.path(), "check late.igc --format json");
  EXPECT_NE(run.out.find("\"first\": \"23:58:00\", \"last\": \"00:02:10\", \"firstDate\": "
                         "\"2024/07/15\", \"lastDate\": \"2024/07/16\", \"pilot\": \"Anna "
                         "Example\", \"glider\": \"LS 4\", \"interval\": 5"),
            std::string::npos)
      << run.out;

  // A competition that wants a fix every 2 s says so in its folder; the command line has the
  // last word; another folder's settings come with --dir.
  TempDir::Write(dir / "settings.tsv", "# our competition\nmax-interval\t2\n");
  const std::string warned = line + "\n  interval: a fix every 5 s (at most 2 s expected)\n";
  // No --dir is given, so the settings come from the folder the program runs in. The limit of 2 s
  // turns the file that passed above into one with a warning.
  run = Cli(dir.path(), "check late.igc");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, warned);
  // The option wins over the 2 in settings.tsv. An interval equal to the limit passes, so 5 s
  // against at most 5 s gives 0.
  EXPECT_EQ(Cli(dir.path(), "check late.igc --max-interval 5").status, 0);
  TempDir other;
  // The settings lying beside the checked file are not used by themselves: run from another
  // folder, the file passes under the default. Naming its folder with --dir in the next run brings
  // the limit of 2 s back, and with it status 5.
  EXPECT_EQ(Cli(other.path(), "check " + (dir / "late.igc").string()).status, 0);
  EXPECT_EQ(
      Cli(other.path(), "check " + (dir / "late.igc").string() + " --dir " + dir.path().string())
          .status,
      5);

  // A damaged settings file: the default, and standard error says why, before the result.
  TempDir::Write(dir / "settings.tsv", "max-interval 2 s\nmax-intervall 3\n");
  // The third argument puts standard error into the captured output as well, which lets the test
  // see the messages come before the result. The last run in this test leaves it out and gets the
  // result line alone, so the messages don't mix into standard output.
  run = Cli(dir.path(), "check late.igc", true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "tarvelo-cli check: settings.tsv line 1: max-interval is whole seconds from 1 to "
            "3600, not \"2 s\"; 10 s is used\n"
            "tarvelo-cli check: settings.tsv line 2: unknown setting \"max-intervall\", passed "
            "over (the settings are max-interval and security-wait)\n" +
                line + ": no warning\n");
  EXPECT_EQ(Cli(dir.path(), "check late.igc").out, line + ": no warning\n");
}

TEST(CliCheck, WindowsAcrossUtcMidnight) {
  TempDir dir;
  // An hour from 23:30:00 on 15 July 2024 over UTC midnight, a fix a second.
  std::string igc = "AXXX\r\nHFDTE150724\r\n";
  for (int i = 0; i < 3600; ++i) {
    // The track starts at second 84600 of the day, so fix 1800 is the first after midnight and fix
    // 3599 is at 00:29:59. Half of the hour lies on each date, which the tasks below make use of.
    const int t = (23 * 3600 + 1800 + i) % 86400;
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d%02d4500000N00600000EA0100001000\r\n", t / 3600,
                  t / 60 % 60, t % 60);
    igc += line;
  }
  TempDir::Write(dir / "night.igc", igc);
  // Finish times may run past 24:00:00: task 01 ends at 30:00:00, which is 06:00:00 on 16 July.
  // Task 02 ends exactly at midnight and task 03 begins there, so each holds half of the track.
  TempDir::Write(dir / "tasks.tsv",
                 "01\t2024/07/15\t22:00:00\t30:00:00\r\n"
                 "02\t2024/07/15\t23:00:00\t24:00:00\r\n"
                 "03\t2024/07/16\t00:00:00\t01:00:00\r\n"
                 "04\t2024/07/16\t10:00:00\t11:00:00\r\n"
                 "05\t2024/07/17\t10:00:00\t11:00:00\r\n"
                 "06\t2024/07/15\t23:00:00\t24:61:00\r\n"
                 "07\t1970/01/01\t00:00:00\t01:00:00\r\n");
  const char* head =
      "night.igc: 3600 fixes, 2024/07/15 23:30:00 to 00:29:59 (next day), a fix every 1 s";
  struct Case {
    const char* task;
    int status;
    std::string out;
  };
  // A task on either of the track's two dates is no date mismatch. Task 04 is on 16 July and gets
  // just the window warning, since the track has ended by 00:29:59; task 05 is on 17 July, which
  // the track never touches, and gets both. Task 03 passes with the half hour after midnight.
  const Case cases[] = {
      {"01", 0, std::string(head) + ": no warning\n"},
      {"02", 0, std::string(head) + ": no warning\n"},
      {"03", 0, std::string(head) + ": no warning\n"},  // the day after midnight
      {"04", 5,
       std::string(head) +
           "\n  window-not-covered: no fix in the task window 2024/07/16 10:00:00-11:00:00 (the "
           "track runs 2024/07/15 23:30:00-00:29:59 (next day))\n"},
      {"05", 5,
       std::string(head) +
           "\n  date-mismatch: flight of 2024/07/15 to 2024/07/16, task of 2024/07/17\n"
           "  window-not-covered: no fix in the task window 2024/07/17 10:00:00-11:00:00 (the "
           "track runs 2024/07/15 23:30:00-00:29:59 (next day))\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    const TCliRun run = Cli(dir.path(), std::string("check night.igc --task ") + c.task);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
  }
  // An epoch window checks nothing, with the usage status.
  const TCliRun epoch = Cli(dir.path(), "check night.igc --task 07");
  EXPECT_EQ(epoch.status, 2);
  EXPECT_EQ(epoch.out, "");
}

// Dates and times out of their range carry over as on a calendar: each window is read as its
// carried value says, covering the night's hour or not; only a text that is no number is
// refused. A finish before its start covers a track that reaches over both.
TEST(CliCheck, WindowsOutOfRangeCarryOver) {
  TempDir dir;
  // An hour from 23:30:00 on 15 July 2024 over UTC midnight, a fix every 5 s.
  std::string igc = "AXXX\r\nHFDTE150724\r\n";
  // Steps of 5 s give 720 fixes, the last at 00:29:55. That is within the default limit of 10 s,
  // so no interval warning gets in the way of the window results.
  for (int i = 0; i < 3600; i += 5) {
    const int t = (23 * 3600 + 1800 + i) % 86400;
    char line[64];
    std::snprintf(line, sizeof line, "B%02d%02d%02d4500000N00600000EA0100001000\r\n", t / 3600,
                  t / 60 % 60, t % 60);
    igc += line;
  }
  TempDir::Write(dir / "night.igc", igc);
  // Each case is a task line and what it must lead to. 22:75:00 is 23:15:00, 33:40:00 is 09:40:00
  // a day later, 2024/06/45 is 15 days past the 30th of June, and month 19 of 2023 is 12 + 7, July
  // 2024. With a finish of 00:15:00 and a start of 23:50:00 on the same date, the finish lies 23
  // hours 15 minutes before the first fix, so the track doesn't reach over both; with 23:45:00 and
  // 23:40:00 it does.
  struct Case {
    const char *legend, *date, *from, *to;
    int status;        // 0 covered, 5 not (with the warning), 2 refused
    const char* says;  // in the output
  } cases[] = {
      {"09:75:00 is 10:15:00: 23:15 to 00:15", "2024/07/15", "22:75:00", "23:75:00", 0,
       "no warning"},
      {"24:61:00 is 01:01 the next day", "2024/07/15", "23:00:00", "24:61:00", 0, "no warning"},
      {"33:40:00 is 09:40 the next day", "2024/07/15", "23:00:00", "33:40:00", 0, "no warning"},
      {"the 45th of June is the 15th of July", "2024/06/45", "23:00:00", "24:00:00", 0,
       "no warning"},
      {"the 46th of July is the 15th of August", "2024/07/46", "23:00:00", "24:00:00", 5,
       "task of 2024/08/15"},
      {"2024/02/31 is 2024/03/02", "2024/02/31", "23:00:00", "24:00:00", 5, "task of 2024/03/02"},
      {"month 19 of 2023 is July 2024", "2023/19/15", "23:00:00", "24:00:00", 0, "no warning"},
      {"month 13 is January of the next year", "2023/13/15", "23:00:00", "24:00:00", 5,
       "task of 2024/01/15"},
      {"month 14 is February of the next year", "2023/14/15", "23:00:00", "24:00:00", 5,
       "task of 2024/02/15"},
      {"a finish before the start, the track over both", "2024/07/15", "23:45:00", "23:40:00", 0,
       "no warning"},
      {"a finish before the start, the track after both", "2024/07/15", "23:50:00", "00:15:00", 5,
       "window-not-covered"},
      {"day first is no date", "15/07/2024", "23:00:00", "24:00:00", 2,
       "cannot be read (a date is written yyyy/mm/dd)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The list is written anew for each case with a single task 01, so the command stays the same
    // and the track file is shared by all of them.
    TempDir::Write(dir / "tasks.tsv",
                   std::string("01\t") + c.date + "\t" + c.from + "\t" + c.to + "\r\n");
    // A refusal is explained on standard error, so that is captured for the cases with status 2;
    // for the others the words looked for are in the result itself.
    const TCliRun run = Cli(dir.path(), "check night.igc --task 01", c.status == 2);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}

// A download that did not end whole: its competitor is incomplete in the register until a
// whole download or a save, and check warns of it with exit 5.
TEST(CliRegister, AnIncompleteDownloadSaysSoInTheRegisterAndTheCheck) {
  Folder folder;
  const std::filesystem::path& dir = folder.dir.path();
  // Makes a download for 0044, the logger that Folder leaves without a flight. Its 60 fixes have
  // no hole, so no gap warning can hide or join the one about the incomplete download. Like
  // Flight, it writes to the current directory and has to return void for its ASSERT.
  const auto download = [](const std::string& incomplete, int32_t transfer) {
    TMlrLogData log;
    log.serialNumber = "0044";
    log.loggerType = "MLR";
    // Set before the file is written, because the reason has to travel in the file: check, given
    // just the file's name further down, reports the same text.
    log.incomplete = incomplete;
    log.now = [transfer] { return transfer; };
    for (int i = 0; i < 60; ++i) {
      MlrTrackPoint p;
      p.time = kJuly15 + 13 * 3600 + i;
      p.latitude = 45.0;
      p.longitude = 6.0;
      p.altitude = 1000;
      log.AddTrackPoint(p);
    }
    log.FinishTrack();
    ASSERT_TRUE(log.WriteDownloadIgc());
  };
  {
    ScopedCurrentDir here(dir);
    download("256 track points missing", kJuly15 + 18 * 3600 + 120);
  }
  const std::string file = "0044-20240715-180200.igc";
  const TCliRun text = Cli(dir, "register --dir .");
  EXPECT_EQ(text.status, 0);
  // Only the heading is compared here. Competitor 009 has moved from missing to incomplete, and
  // the zero for missing is still printed. The register ends with 0 all the same, whereas check
  // gives 5 for this file.
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "Task 01: 1 saved, 1 downloaded, 1 incomplete, 0 missing");
  EXPECT_NE(text.out.find("009  E F    0044    incomplete  " + file +
                          "\n    incomplete: the download did not end whole: 256 track points "
                          "missing\n"),
            std::string::npos)
      << text.out;
  const TCliRun json = Cli(dir, "register --dir . --format json");
  EXPECT_NE(json.out.find("\"counts\": {\"saved\": 1, \"downloaded\": 1, \"incomplete\": 1, "
                          "\"missing\": 0}"),
            std::string::npos)
      << json.out;
  // The reason has a key of its own between messages and serials, and the warnings list stays
  // empty. The competitors in the complete JSON of the first test have no such key. Sixty fixes in
  // a window of 27000 s are 0.2 percent, shown as 0.
  EXPECT_NE(json.out.find("\"state\": \"incomplete\", \"saved\": [], \"automatic\": [\"" + file +
                          "\"], \"warnings\": [], \"messages\": [], \"incomplete\": \"the "
                          "download did not end whole: 256 track points missing\", "
                          "\"serials\": [\"0044\"], \"flights\": [{\"file\": \"" +
                          file +
                          "\", \"serial\": \"0044\", \"first\": \"13:00:00\", \"last\": "
                          "\"13:00:59\", \"percent\": 0}], \"other_days\": []}"),
            std::string::npos)
      << json.out;
  const TCliRun csv = Cli(dir, "register --dir . --format csv");
  // CSV has no column of its own for the reason: it stands in the warnings column, straight after
  // the automatic file. It holds no comma and so isn't quoted, unlike the flight text.
  EXPECT_NE(csv.out.find("01,009,E F,0044,incomplete,,," + file +
                         ",the download did not end whole: 256 track points missing,,,"
                         "\"0044: 13:00:00 to 13:00:59, 0 % of the window\"\r\n"),
            std::string::npos)
      << csv.out;

  const TCliRun check = Cli(dir, "check " + file);
  EXPECT_EQ(check.status, 5);
  EXPECT_EQ(check.out, file +
                           ": 60 fixes, 2024/07/15 13:00:00 to 13:00:59, a fix every 1 s\n"
                           "  incomplete: the download did not end whole: 256 track points "
                           "missing\n");

  // A whole download of the same logger later: downloaded.
  {
    ScopedCurrentDir here(dir);
    // Eight minutes after the first transfer, which gives the name 0044-20240715-181000.igc. The
    // earlier file is left in place, so the register has to decide between two downloads of one
    // logger.
    download("", kJuly15 + 18 * 3600 + 600);
  }
  const TCliRun after = Cli(dir, "register --dir . --format csv");
  // The state is downloaded and the reason is gone, yet both files are still listed, oldest first
  // and parted by a space, with one flight text for each, parted by a semicolon.
  EXPECT_NE(after.out.find("01,009,E F,0044,downloaded,,," + file +
                           " 0044-20240715-181000.igc,,,,\"0044: 13:00:00 to 13:00:59, 0 % of "
                           "the window; 0044: 13:00:00 to 13:00:59, 0 % of the window\"\r\n"),
            std::string::npos)
      << after.out;
}

// A journal as two desks and a text editor left it, written by hand: the header twice (two
// desks began it at once), a save, a line of another program, CR LF, and a last line without
// its line end.
TEST(CliJournal, TextAndJsonOfAJournalAsDesksLeftIt) {
  TempDir dir;
  TempDir::Write(
      dir / "journal.tsv",
      "time\twhat\tport\tserial\tid\tnames\ttask\tpoints\tverdict\treason\tfiles\n"
      "time\twhat\tport\tserial\tid\tnames\ttask\tpoints\tverdict\treason\tfiles\n"
      "2024-07-15T18:00:00Z\tdownload\t/dev/ttyUSB0\t0042\t007\tA B\t\t3600\tcomplete\t\t"
      "0042-20240715-180000.igc\n"
      "2024-07-15T18:00:05Z\tsave\t/dev/ttyUSB0\t0042\t007\tA B\t01\t3000\tsaved\t"
      "saved automatically\t007T01V1_A_B.igc\r\n"
      "just a note\n"
      "2024-07-15T18:03:10Z\tdownload\t/dev/ttyUSB1\t0043\t008\tC\\tD\t\t17\tincomplete\t"
      "Download incomplete: 256 track points missing\t0043-20240715-180310.igc");
  // Neither header shows up as an entry or as damage, and the CR before the line end doesn't reach
  // the file name. A reason is printed on an indented line below its entry.
  const TCliRun text = Cli(dir.path(), "journal");
  // A line that isn't an entry doesn't change the status; it is shown in its place with its number
  // and its count of fields.
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out,
            "time                  what      port          serial  id   names  task  points  "
            "verdict     files\n"
            "2024-07-15T18:00:00Z  download  /dev/ttyUSB0  0042    007  A B          3600    "
            "complete    0042-20240715-180000.igc\n"
            "2024-07-15T18:00:05Z  save      /dev/ttyUSB0  0042    007  A B    01    3000    "
            "saved       007T01V1_A_B.igc\n"
            "    saved automatically\n"
            "line 5 is not a journal entry (1 field, 11 expected): just a note\n"
            "2024-07-15T18:03:10Z  download  /dev/ttyUSB1  0043    008  C\\tD         17      "
            "incomplete  0043-20240715-180310.igc\n"
            "    Download incomplete: 256 track points missing\n");
  const TCliRun json = Cli(dir.path(), "journal --format json --dir .");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(
      json.out,
      "[{\"line\": 3, \"time\": \"2024-07-15T18:00:00Z\", \"what\": \"download\", "
      "\"port\": \"/dev/ttyUSB0\", \"serial\": \"0042\", \"id\": \"007\", \"names\": \"A B\", "
      "\"task\": \"\", \"points\": 3600, \"verdict\": \"complete\", \"reason\": \"\", "
      "\"files\": [\"0042-20240715-180000.igc\"]},\n"
      " {\"line\": 4, \"time\": \"2024-07-15T18:00:05Z\", \"what\": \"save\", "
      "\"port\": \"/dev/ttyUSB0\", \"serial\": \"0042\", \"id\": \"007\", \"names\": \"A B\", "
      "\"task\": \"01\", \"points\": 3000, \"verdict\": \"saved\", "
      "\"reason\": \"saved automatically\", \"files\": [\"007T01V1_A_B.igc\"]},\n"
      " {\"line\": 5, \"damaged\": \"1 field, 11 expected\", \"text\": \"just a note\"},\n"
      " {\"line\": 6, \"time\": \"2024-07-15T18:03:10Z\", \"what\": \"download\", "
      "\"port\": \"/dev/ttyUSB1\", \"serial\": \"0043\", \"id\": \"008\", "
      "\"names\": \"C\\u0009D\", \"task\": \"\", \"points\": 17, \"verdict\": \"incomplete\", "
      "\"reason\": \"Download incomplete: 256 track points missing\", "
      "\"files\": [\"0043-20240715-180310.igc\"]}]\n");
}

TEST(CliJournal, ExitStatuses) {
  TempDir dir;
  // A plain file used as if it were a folder: the path plain/x can't be reached through it, a
  // different failure from a folder that doesn't exist, but with the same status 6.
  TempDir::Write(dir / "plain", "a file");
  TempDir folderAsJournal;
  // The name journal.tsv exists but can't be read as a file. This must give 6 and not be taken for
  // a folder without a journal, which is a normal start with status 0.
  std::filesystem::create_directory(folderAsJournal / "journal.tsv");
  struct Case {
    const char* legend;
    std::filesystem::path dir;
    std::string arguments;
    int status;
    const char* out;  // the start of standard output (or of standard error with status 6)
  };
  const Case cases[] = {
      {"help", dir.path(), "journal --help", 0, "Usage: tarvelo-cli journal"},
      {"no journal yet", dir.path(), "journal", 0,
       "Nothing downloaded or saved yet: no journal.tsv in the folder\n"},
      {"no journal yet, in JSON", dir.path(), "journal --format json", 0, "[]\n"},
      {"unknown format", dir.path(), "journal --format csv", 2, ""},
      {"unknown option", dir.path(), "journal --task 01", 2, ""},
      {"an argument too many", dir.path(), "journal extra", 2, ""},
      {"no such folder", dir.path(), "journal --dir /nonexistent", 6,
       "tarvelo-cli journal: can't read the folder /nonexistent"},
      {"a folder through a file", dir.path(), "journal --dir plain/x", 6,
       "tarvelo-cli journal: can't read the folder plain/x"},
      {"a folder as the journal", folderAsJournal.path(), "journal", 6,
       "tarvelo-cli journal: can't read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Errors with status 6 are explained on standard error, so it is captured just for those
    // cases; the others compare standard output alone.
    const TCliRun run = Cli(c.dir, c.arguments, c.status == 6);
    EXPECT_EQ(run.status, c.status);
    // Searching backwards from position 0 can match nowhere but at the very start, so this asks
    // whether the output begins with the given text. The rest of the message, such as the path of
    // the temporary folder, is left open.
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
  }
}
