// The journal of the evening: its lines byte for byte, fields that would break a line, desks
// appending at once, appends that fail, a reader that follows a growing file, and the route
// line that a reader of any version takes as one more entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desk/Journal.h"
#include "desk/RouteCheck.h"
#include "support/FileSizeLimit.h"
#include "support/NotAFile.h"
#include "support/TempDir.h"

namespace {

// The tests copy this entry and change single fields, so the expected bytes further down depend on
// these values. Task and reason are left unset and show up as empty fields: in the finished line
// two tabs follow the names, and two more follow the verdict.
TJournalEntry Download() {
  TJournalEntry e;
  e.time = JournalTime(1721066400);  // 2024-07-15 18:00:00 UTC
  e.what = kJournalKindNames[jkDOWNLOAD];
  e.port = "/dev/ttyUSB0";
  e.serial = "0042";
  e.id = "007";
  e.names = "Anna Berg";
  e.points = 3600;
  e.verdict = kJournalVerdictNames[jvCOMPLETE];
  e.files = {"0042-20240715-180000.igc"};
  return e;
}

size_t Count(const std::string& text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

}  // namespace

TEST(JournalLine, AWholeEntryByteForByte) {
  TJournalEntry save = Download();
  save.what = "save";
  save.task = "01";
  save.points = 2400;
  save.verdict = "saved";
  save.reason = "saved automatically";
  save.files = {"007T01V1_Anna_Berg.igc", "b.igc"};
  EXPECT_EQ(JournalHeader(),
            "time\twhat\tport\tserial\tid\tnames\ttask\tpoints\tverdict\treason\tfiles\n");
  EXPECT_EQ(JournalLine(Download()),
            "2024-07-15T18:00:00Z\tdownload\t/dev/ttyUSB0\t0042\t007\tAnna Berg\t\t3600\tcomplete"
            "\t\t0042-20240715-180000.igc\n");
  // Several files share the last field, joined by a comma and a blank. The reason stands before
  // them, so a save with a reason and a download without one still have the same number of tabs.
  EXPECT_EQ(JournalLine(save),
            "2024-07-15T18:00:00Z\tsave\t/dev/ttyUSB0\t0042\t007\tAnna Berg\t01\t2400\tsaved"
            "\tsaved automatically\t007T01V1_Anna_Berg.igc, b.igc\n");
}

TEST(JournalLine, FieldsThatWouldBreakTheLineComeBackAsTheyWere) {
  struct Case {
    const char* legend;
    std::string field;
    std::string escaped;
  };
  // The backslash must be escaped itself: in C:\loggers\n the last two characters are a backslash
  // and the letter n, and written as they are they would be read back as a line feed. Control
  // bytes without a short form become \x and two upper-case hex digits, so 0x1f gives \x1F. The
  // NUL case gives its length, 3, because a string built from the bare literal would end after the
  // a.
  const Case cases[] = {
      {"tab", "a\tb", "a\\tb"},
      {"line feed and carriage return", "one\r\ntwo", "one\\r\\ntwo"},
      {"backslash", "C:\\loggers\\n", "C:\\\\loggers\\\\n"},
      {"other control bytes", std::string("\x01x\x1f\x7f", 4), "\\x01x\\x1F\\x7F"},
      {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
      {"UTF-8 and Latin-1 bytes pass", "S\xc3\xb8ren \xd8", "S\xc3\xb8ren \xd8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(JournalEscape(c.field), c.escaped);
    EXPECT_EQ(JournalUnescape(c.escaped), c.field);
    // Every field of an entry may hold it; the line stays one line of its fields.
    TJournalEntry e = Download();
    // Seven fields take the awkward text at once, while time, kind and points stay as they were,
    // so a line that fails to parse can be blamed on the escaping.
    e.port = e.serial = e.id = e.names = e.task = e.verdict = e.reason = c.field;
    // The second name holds the same comma and blank that separate two files. It must come back as
    // one name, so the separator has to differ from a comma inside a name.
    e.files = {c.field, c.field + ", and a comma"};
    const std::string line = JournalLine(e);
    EXPECT_EQ(Count(line, '\n'), 1u);
    EXPECT_EQ(line.back(), '\n');
    // Tabs inside a field are escaped, which leaves the separators as the sole tabs in the line:
    // 11 fields give 10.
    EXPECT_EQ(Count(line, '\t'), kJournalFields - 1);
    // The parser takes a line without its line feed, so the last byte is cut off here.
    const TJournalRow row = ParseJournalLine(std::string_view(line).substr(0, line.size() - 1), 4);
    ASSERT_TRUE(row.ok) << row.error;
    EXPECT_EQ(row.entry.port, c.field);
    EXPECT_EQ(row.entry.names, c.field);
    EXPECT_EQ(row.entry.reason, c.field);
    EXPECT_EQ(row.entry.files, e.files);
    EXPECT_EQ(row.entry.points, 3600);
  }
}

TEST(JournalLine, DamagedAndForeignLinesAreRefusedWithTheReason) {
  const std::string good = JournalLine(Download());
  const std::string body = good.substr(0, good.size() - 1);
  struct Case {
    const char* legend;
    std::string line;
    const char* error;  // empty: read
  };
  // The counts in the messages follow from the tabs. The first 40 bytes end inside the port, after
  // two tabs, which makes 3 fields. Two lines run together have 20 tabs, hence 21 fields, because
  // the last field of one and the time of the next become a single field. A carriage return at the
  // end is dropped, so a file with CR LF line ends stays readable.
  const Case cases[] = {
      {"whole", body, ""},
      {"a CR LF line end", body + "\r", ""},
      {"another program's line", "hello world", "1 field, 11 expected"},
      {"a line cut short", body.substr(0, 40), "3 fields, 11 expected"},
      {"two lines run together", body + body, "21 fields, 11 expected"},
      {"a damaged escape", "2024-07-15T18:00:00Z\tdownload\tport\\q\t0042\t\t\t\t1\tcomplete\t\t",
       "a damaged escape in the port field"},
      {"an escape cut off", "2024-07-15T18:00:00Z\tdownload\tp\t0042\t\t\t\t1\tcomplete\t\\x4\t",
       "a damaged escape in the reason field"},
      {"a time in another form", "15.07.2024 18:00\tdownload\tp\t0042\t\t\t\t1\tcomplete\t\t",
       "the time is not YYYY-MM-DDTHH:MM:SSZ"},
      {"points not a number", "2024-07-15T18:00:00Z\tdownload\tp\t0042\t\t\t\tmany\tcomplete\t\t",
       "the points are not a number"},
      {"negative points", "2024-07-15T18:00:00Z\tdownload\tp\t0042\t\t\t\t-1\tcomplete\t\t",
       "the points are not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TJournalRow row = ParseJournalLine(c.line, 9);
    EXPECT_EQ(row.ok, *c.error == '\0');
    EXPECT_EQ(row.error, c.error);
    // The number passed in is handed back for good and refused lines alike, so a message can point
    // into the file.
    EXPECT_EQ(row.line, 9u);
    if (!row.ok) {
      // A refused row keeps its text unchanged, so the reports can still show what stood in the
      // file.
      EXPECT_EQ(row.raw, c.line);
      // A result of 0 from rfind with position 0 means that the text begins with this phrase.
      EXPECT_EQ(JournalText({row}).rfind("line 9 is not a journal entry (", 0), 0u)
          << JournalText({row});
    }
  }
}

TEST(JournalFile, TwoDesksAppendingAtOnceLeaveEveryLineWhole) {
  TempDir dir;
  const std::filesystem::path file = dir / kJournalFileName;
  constexpr int kLines = 1000;
  // Long lines, so that a line written in pieces would show.
  const std::string reason(3000, 'r');
  pid_t children[2];
  // Both children write through AppendJournal with no lock or signal between them here, so
  // whatever keeps the lines whole must come from that function.
  for (int desk = 0; desk < 2; ++desk) {
    children[desk] = fork();
    ASSERT_GE(children[desk], 0);
    if (children[desk] == 0) {
      TJournalEntry e = Download();
      e.reason = reason;
      e.port = desk == 0 ? "/dev/ttyUSB0" : "/dev/ttyUSB1";
      std::string error;
      bool all = true;
      for (int i = 0; i < kLines; ++i) {
        // The points serve as a running number per desk, by which the parent later finds lost or
        // swapped lines.
        e.points = i;
        // The call stands before the && so that it still runs after an earlier append has failed.
        all = AppendJournal(file, e, error) && all;
      }
      // The child must end here. If it left the block it would go on with the loop, fork again and
      // run the parent's checks. _exit also skips destructors and exit handlers, which belong to
      // the parent.
      _exit(all ? 0 : 1);
    }
  }
  // Both children must have ended before the journal is read, or the row count below would depend
  // on timing.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TJournalReader reader(file);
  reader.Read();
  // The header gives no row, so 1000 lines from each desk make exactly 2000.
  ASSERT_EQ(reader.Rows().size(), 2u * kLines);
  std::vector<int> next(2, 0);
  for (const TJournalRow& row : reader.Rows()) {
    ASSERT_TRUE(row.ok) << "line " << row.line << ": " << row.error;
    ASSERT_EQ(row.entry.reason, reason);
    const int desk = row.entry.port == "/dev/ttyUSB0" ? 0 : 1;
    // Each desk's lines in the order it wrote them, none lost.
    EXPECT_EQ(row.entry.points, next[desk]++);
  }
  EXPECT_EQ(next, std::vector<int>({kLines, kLines}));
}

TEST(JournalFile, TheFirstAppendWritesTheHeaderAndAFailedOneSaysWhy) {
  TempDir dir;
  const std::filesystem::path file = dir / kJournalFileName;
  std::string error;
  ASSERT_TRUE(AppendJournal(file, Download(), error)) << error;
  ASSERT_TRUE(AppendJournal(file, Download(), error)) << error;
  EXPECT_EQ(TempDir::Read(file),
            JournalHeader() + JournalLine(Download()) + JournalLine(Download()));

  // Failures that stop root too: a folder that is a regular file, a full device.
  TempDir::Write(dir / "plain", "x");
  EXPECT_FALSE(AppendJournal(dir / "plain" / kJournalFileName, Download(), error));
  EXPECT_NE(error.find("can't open"), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  // A file at the file-size limit (where /dev/full once stood: a device is refused now).
  const std::string before = TempDir::Read(file);
  const int status = WithFileSizeLimit(before.size(), dir.path(), [] {
    std::string error;
    const bool written = AppendJournal(kJournalFileName, Download(), error);
    return !written && error.find("File too large") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TempDir::Read(file), before);
}

// A name that is no file: the reader and the writer name it at once, and neither waits for a
// pipe's other end, reads a device without end or writes into one.
TEST(JournalFile, ANameThatIsNoFileIsNamedAtOnce) {
  const TempDir dir;
  int made = 0;
  for (const TNotAFile& c : NotAFileCases(kMaxJournalBytes)) {
    SCOPED_TRACE(c.legend);
    const std::filesystem::path file = dir / ("journal" + std::to_string(++made) + ".tsv");
    c.make(file);
    TJournalReader reader(file);
    EXPECT_TRUE(ReturnsAtOnce(file, [&] { reader.Read(true); }));
    EXPECT_TRUE(reader.Rows().empty());
    EXPECT_NE(reader.Error().find(c.what), std::string::npos) << reader.Error();
    // A file beyond the limit is still a file to append to.
    if (std::string(c.legend) == "a file beyond the limit") continue;
    std::string error;
    bool written = true;
    EXPECT_TRUE(ReturnsAtOnce(file, [&] { written = AppendJournal(file, Download(), error); }));
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
  }
  // A pipe that has a reader is refused all the same: the line would go to that reader.
  const std::filesystem::path pipe = dir / "read-pipe.tsv";
  NotAFileCases(0)[0].make(pipe);
  const int reading = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reading, 0);
  std::string error;
  EXPECT_FALSE(AppendJournal(pipe, Download(), error));
  EXPECT_NE(error.find("is a pipe, not a file"), std::string::npos) << error;
  char byte;
  EXPECT_LE(::read(reading, &byte, 1), 0);
  ::close(reading);
}

TEST(JournalReader, FollowsAGrowingFileAndStartsAgainOnAnotherOne) {
  TempDir dir;
  const std::filesystem::path file = dir / kJournalFileName;
  TJournalReader reader(file);
  // No journal yet: nothing, and no error.
  TJournalReader::TUpdate update = reader.Read();
  EXPECT_EQ(update.added, 0u);
  EXPECT_FALSE(reader.Exists());
  EXPECT_EQ(reader.Error(), "");

  const std::string line = JournalLine(Download());
  TempDir::Write(file, JournalHeader() + line + "not a journal line\n");
  update = reader.Read();
  EXPECT_FALSE(update.restarted);
  EXPECT_EQ(update.added, 2u);
  ASSERT_EQ(reader.Rows().size(), 2u);
  EXPECT_TRUE(reader.Rows()[0].ok);
  EXPECT_EQ(reader.Rows()[0].line, 2u);
  EXPECT_FALSE(reader.Rows()[1].ok);
  EXPECT_EQ(reader.Rows()[1].line, 3u);

  // A line its writer has not ended waits; once ended, it is read, and only it.
  TempDir::Write(file, TempDir::Read(file) + line.substr(0, 30));
  EXPECT_EQ(reader.Read().added, 0u);
  TempDir::Write(file, TempDir::Read(file) + line.substr(30));
  // The first 30 bytes ended right after the tab behind "download". The reader must take up the
  // line from its start and not from byte 30, or this row would be damaged.
  update = reader.Read();
  EXPECT_EQ(update.added, 1u);
  EXPECT_FALSE(update.restarted);
  ASSERT_EQ(reader.Rows().size(), 3u);
  EXPECT_TRUE(reader.Rows()[2].ok);
  EXPECT_EQ(reader.Rows()[2].line, 4u);
  EXPECT_EQ(reader.Read().added, 0u);

  // A one-off reading takes an unended last line.
  TempDir::Write(file, TempDir::Read(file) + line.substr(0, line.size() - 1));
  TJournalReader once(file);
  once.Read(true);
  ASSERT_EQ(once.Rows().size(), 4u);
  EXPECT_TRUE(once.Rows()[3].ok);

  // Another journal of the same length under the name (another evening's): read anew.
  TJournalEntry other = Download();
  other.time = JournalTime(1721066401);
  std::string replaced = JournalHeader() + JournalLine(other) + std::string(20, 'x') + "\n" +
                         JournalLine(other) + line.substr(0, line.size() - 1);
  // Twenty x stand where the 18 characters of the junk line stood, so the text is two bytes too
  // long and is cut to the old size. With the line feed added the file is one byte longer than
  // before, so its size alone would pass for a journal that has grown.
  replaced.resize(TempDir::Read(file).size(), 'y');
  replaced += "\n";
  TempDir::Write(file, replaced);
  update = reader.Read();
  EXPECT_TRUE(update.restarted);
  ASSERT_FALSE(reader.Rows().empty());
  // The second 01 comes from the new file, which proves that the old rows were dropped.
  EXPECT_EQ(reader.Rows()[0].entry.time, "2024-07-15T18:00:01Z");

  // A shorter file: read anew too.
  TempDir::Write(file, line);
  // This file has no header, and its first line still counts as a row.
  update = reader.Read();
  EXPECT_TRUE(update.restarted);
  EXPECT_EQ(update.added, 1u);
  EXPECT_EQ(reader.Rows().size(), 1u);

  // A folder under the name cannot be read: said, nothing shown changes.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  reader.Read();
  // A missing journal left Error() empty at the start of this test, but a name that exists and
  // can't be read must be reported.
  EXPECT_NE(reader.Error(), "");
}

TEST(JournalReports, TextAndJson) {
  TJournalEntry save = Download();
  save.what = "save";
  save.names = "S\xc3\xb8ren";
  save.task = "01";
  save.verdict = "save failed";
  save.reason = "can't write\there";
  save.files = {};
  // The rows go through JournalLine and the parser, with the line feed cut off, so the reports get
  // what a reader would hand them. The third is damaged on purpose.
  const std::vector<TJournalRow> rows = {
      ParseJournalLine(JournalLine(Download()).substr(0, JournalLine(Download()).size() - 1), 2),
      ParseJournalLine(JournalLine(save).substr(0, JournalLine(save).size() - 1), 3),
      ParseJournalLine("junk", 4)};
  ASSERT_TRUE(rows[0].ok && rows[1].ok);
  // Columns are as wide as their widest text plus two blanks, counted in characters: Søren has 6
  // bytes but is padded as 5, with 6 blanks up to the 11 of "Anna Berg" and its gap. A reason has
  // no column and goes on an indented line of its own, its tab shown as \t.
  EXPECT_EQ(JournalText(rows),
            "time                  what      port          serial  id   names      task  points  "
            "verdict      files\n"
            "2024-07-15T18:00:00Z  download  /dev/ttyUSB0  0042    007  Anna Berg        3600    "
            "complete     0042-20240715-180000.igc\n"
            "2024-07-15T18:00:00Z  save      /dev/ttyUSB0  0042    007  S\xc3\xb8ren      01    "
            "3600    save failed\n"
            "    can't write\\there\n"
            "line 4 is not a journal entry (1 field, 11 expected): junk\n");
  EXPECT_EQ(JournalJson(rows),
            "[{\"line\": 2, \"time\": \"2024-07-15T18:00:00Z\", \"what\": \"download\", "
            "\"port\": \"/dev/ttyUSB0\", \"serial\": \"0042\", \"id\": \"007\", "
            "\"names\": \"Anna Berg\", \"task\": \"\", \"points\": 3600, \"verdict\": "
            "\"complete\", \"reason\": \"\", \"files\": [\"0042-20240715-180000.igc\"]},\n"
            " {\"line\": 3, \"time\": \"2024-07-15T18:00:00Z\", \"what\": \"save\", "
            "\"port\": \"/dev/ttyUSB0\", \"serial\": \"0042\", \"id\": \"007\", "
            "\"names\": \"S\xc3\xb8ren\", \"task\": \"01\", \"points\": 3600, \"verdict\": "
            "\"save failed\", \"reason\": \"can't write\\u0009here\", \"files\": []},\n"
            " {\"line\": 4, \"damaged\": \"1 field, 11 expected\", \"text\": \"junk\"}]\n");
  EXPECT_EQ(JournalJson({}), "[]\n");
}

// The route line of a flight checked against its task's route: the 11 fields of every line,
// the outcome in the verdict and the check in the reason. This reader, which takes any word as
// the kind, reads it with the lines around it: none refused, none lost.
TEST(JournalRoute, ARouteLineIsOneMoreEntryToEveryReader) {
  const int32_t day = 1420070400;  // 2015-01-01 00:00:00 UTC
  TRouteCheck goal;
  goal.verdict = rvCHECKED;
  goal.task_m = 135042.0;
  goal.turnpoints = 5;
  goal.start = day + 3 * 3600 + 119;
  goal.gate = day + 3 * 3600;
  goal.tags.resize(5);
  goal.ess = goal.goalTime = day + 6 * 3600 + 102;
  goal.goal = true;
  goal.distance_m = 135042.0;
  const std::optional<TJournalEntry> line = RouteJournalEntry(Download(), "01", goal);
  ASSERT_TRUE(line);
  EXPECT_EQ(JournalLine(*line),
            "2024-07-15T18:00:00Z\troute\t/dev/ttyUSB0\t0042\t007\tAnna Berg\t01\t3600\tgoal\t"
            "Goal 06:01:42 \xE2\x80\x93 135.04 km; start 03:01:59 (gate 03:00:00), 5 of 5 "
            "turnpoints, ESS 06:01:42, task 135.04 km\t0042-20240715-180000.igc\n");

  struct Case {
    const char* legend;
    std::function<void(TRouteCheck&)> change;
    const char* verdict;  // nothing: no line
  };
  const Case cases[] = {
      {"goal", [](TRouteCheck&) {}, "goal"},
      {"the speed section ended, goal missed", [](TRouteCheck& c) { c.goal = false; }, "ess"},
      {"started, down before the end of the speed section",
       [](TRouteCheck& c) {
         c.goal = false;
         c.ess.reset();
       },
       "landed out"},
      {"no start",
       [](TRouteCheck& c) {
         c.goal = false;
         c.ess.reset();
         c.start.reset();
       },
       "no start"},
      {"on another date: not checked", [](TRouteCheck& c) { c.verdict = rvOTHER_DATE; }, nullptr},
      {"no fix in the task's hours", [](TRouteCheck& c) { c.verdict = rvNO_FIXES; }, nullptr},
  };
  TempDir dir;
  const std::filesystem::path file = dir / kJournalFileName;
  std::string error;
  std::vector<std::string> verdicts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TRouteCheck check = goal;
    c.change(check);
    const std::optional<TJournalEntry> entry = RouteJournalEntry(Download(), "01", check);
    ASSERT_EQ(entry.has_value(), c.verdict != nullptr);
    ASSERT_TRUE(AppendJournal(file, Download(), error)) << error;
    if (!entry) continue;
    EXPECT_EQ(entry->verdict, c.verdict);
    ASSERT_TRUE(AppendJournal(file, *entry, error)) << error;
    verdicts.push_back(c.verdict);
  }
  TJournalReader reader(file);
  reader.Read();
  EXPECT_EQ(reader.Error(), "");
  ASSERT_EQ(reader.Rows().size(), std::size(cases) + verdicts.size());
  size_t routes = 0;
  for (const TJournalRow& row : reader.Rows()) {
    ASSERT_TRUE(row.ok) << row.line << ": " << row.error;
    if (row.entry.what != "route") continue;
    EXPECT_EQ(row.entry.task, "01");
    EXPECT_EQ(row.entry.files, Download().files);
    EXPECT_EQ(row.entry.verdict, verdicts[routes++]);
  }
  EXPECT_EQ(routes, verdicts.size());
  // The command's text shows it as a line of its own, its check below it.
  const std::string text = JournalText({reader.Rows()[0], reader.Rows()[1]});
  EXPECT_NE(
      text.find("\n2024-07-15T18:00:00Z  route     /dev/ttyUSB0  0042    007  Anna Berg  01    "
                "3600    goal      0042-20240715-180000.igc\n    Goal 06:01:42"),
      std::string::npos)
      << text;
}
