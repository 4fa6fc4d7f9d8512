// competitors.tsv filled from the scorer's competition file or a CSV of the entry list: what is
// read of each, what an import adds, keeps and asks about, and the command through the real
// tarvelo-cli (a yes before replacing, the file written whole).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/CompetitorImport.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

using Row = TCompetitorList::Row;

namespace {

// Fixture for the reading test and the command test. Participants 2, 45 and 1045 stand at
// competition level. The task below repeats 2 and adds 99, so a reader that took every
// FsParticipant in the file would return a fourth competitor.
const char kCompetitionFile[] =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<Fs version=\"3.4\">\n"
    "  <FsCompetition id=\"1\" name=\"Test Open\">\n"
    "    <FsParticipants>\n"
    "      <FsParticipant id=\"2\" name=\"Andrew Barnes\" CIVLID=\"5800\" glider=\"Moyes\""
    " nat_code_3166_a3=\"AUS\" />\n"
    "      <FsParticipant id=\"45\" name=\"Ren\xC3\xA9 M\xC3\xBCller\" />\n"
    "      <FsParticipant id=\"1045\" name=\"Four Digits\" />\n"
    "    </FsParticipants>\n"
    "    <FsTasks><FsTask id=\"1\"><FsParticipants><FsParticipant id=\"2\" />"
    "<FsParticipant id=\"99\" /></FsParticipants></FsTask></FsTasks>\n"
    "  </FsCompetition>\n"
    "</Fs>\n";

}  // namespace

TEST(CompetitorImport, TheScorersFileAndCsvExportsRead) {
  TempDir dir;
  // The ids in the rows have at least three digits whatever the file writes: 2 is read as 002 and
  // 12 as 012, while 1045 keeps its four.
  struct Case {
    const char* legend;
    std::string bytes;
    std::vector<Row> rows;  // empty: refused
    const char* error;
  } cases[] = {
      {"the competition's participants, not each task's",
       kCompetitionFile,
       {{"002", "Andrew Barnes", "5800", "Moyes", "AUS"},
        {"045", "Ren\xC3\xA9 M\xC3\xBCller"},
        {"1045", "Four Digits"}},
       ""},
      {"a CSV whose header names its columns, quoted, CRLF",
       "Nation,Name,Id\r\nAUS,\"Barnes, Andrew\",2\r\n,\"Say \"\"Hi\"\"\",7\r\n",
       {{"002", "Barnes, Andrew", "", "", "AUS"}, {"007", "Say \"Hi\""}},
       ""},
      {"semicolons, Latin-1, no header: the list's order",
       "12;Ren\xE9 M\xFCller;99;Gin\n",
       {{"012", "Ren\xC3\xA9 M\xC3\xBCller", "99", "Gin"}},
       ""},
      {"a line without an id", "id,name\n5,Ann\n,Bo\n", {}, "line 3: no competitor id"},
      {"a header without names", "id,glider\n5,X\n", {}, "line 1: the header names no name column"},
      {"XML that is not the scorer's",
       "<?xml version=\"1.0\"?><gpx></gpx>",
       {},
       "no FsParticipant in its FsCompetition: not a competition file of the scorer"},
      {"broken XML",
       "<Fs>\n<FsCompetition>\n<FsParticipants>\n</Fs>",
       {},
       "line 4: not well-formed XML: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The name has no extension and is the same for every case, so only the bytes can tell XML
    // from CSV.
    TempDir::Write(dir / "file", c.bytes);
    const TCompetitorFile read = ReadCompetitorFile(dir / "file");
    EXPECT_EQ(read.ok, !c.rows.empty()) << read.error;
    if (read.ok) {
      EXPECT_EQ(read.rows, c.rows);
    } else {
      // Compares only as many characters as the case gives, which leaves the XML parser's own
      // words after "not well-formed XML: " open.
      EXPECT_EQ(read.error.substr(0, std::string(c.error).size()), c.error);
    }
  }
}

TEST(CompetitorImport, AnImportAddsKeepsAndNamesTheRowsThatDiffer) {
  TCompetitorList list;
  // The text after the fifth column, here the note, belongs to its row and has to survive an
  // import. The last row is blank and appears in neither result.
  list.rows = {{"002", "Andrew Barnes", "", "", "AUS"},
               Row{{"045", "Geoff Robertson", "", "", ""}, "\tnote kept"},
               {"", ""}};
  // The id 2 has to find the list's 002. Its empty nation cell does not count as a difference from
  // AUS.
  const std::vector<Row> file = {{"2", "Andrew Barnes", "", "", ""},  // the same: empty cells keep
                                 {"045", "Geoff Robertsen"},          // differs
                                 {"070", "Brad Porter"}};             // new
  const TCompetitorMerge merge = MergeCompetitors(list, file);
  EXPECT_EQ(merge.added, 1u);
  EXPECT_EQ(merge.same, 1u);
  ASSERT_EQ(merge.differing.size(), 1u);
  // In each differing pair, first is the row of the list and second is the row of the file.
  EXPECT_EQ(merge.differing[0].first[1], "Geoff Robertson");
  EXPECT_EQ(merge.differing[0].second[1], "Geoff Robertsen");
  // The list if the differing rows are replaced: 045 takes the file's name but keeps its note, and
  // 070 goes to the end.
  EXPECT_EQ(merge.rows,
            (std::vector<Row>{{"002", "Andrew Barnes", "", "", "AUS"},
                              Row{{"045", "Geoff Robertsen", "", "", ""}, "\tnote kept"},
                              {"070", "Brad Porter"}}));
  // The list if they are not replaced: 045 keeps its old name, yet the new 070 is there all the
  // same, at the same index as in rows.
  EXPECT_EQ(merge.kept[1][1], "Geoff Robertson");
  EXPECT_EQ(merge.kept[2][1], "Brad Porter");
}

// The steps build on one another: each run finds the competitors.tsv that the step before it left,
// so their order matters.
TEST(CompetitorImport, TheCommandAsksBeforeReplacingAndWritesWhole) {
  TempDir dir;
  TempDir::Write(dir / "fs.xml", kCompetitionFile);
  TempDir::Write(dir / "note.txt", "This is a note\n");
  // There is no competitors.tsv yet, so nothing can differ and the command has no reason to ask.
  const TCliRun first = Cli(dir.path(), "competitors import fs.xml");
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.out,
            "competitors.tsv: 3 competitors in the competition file: 3 added, 0 unchanged, 0 "
            "replaced\n");
  // Five tab-separated cells a row, with CRLF; empty cells are written too, which is why the name
  // of 045 is followed by three tabs.
  const std::string written =
      "002\tAndrew Barnes\t5800\tMoyes\tAUS\r\n045\tRen\xC3\xA9 M\xC3\xBC"
      "ller\t\t\t\r\n"
      "1045\tFour Digits\t\t\t\r\n";
  EXPECT_EQ(TempDir::Read(dir / "competitors.tsv"), written);
  // The official corrected a name at the desk; the scorer's file still has the old one.
  TempDir::Write(dir / "competitors.tsv",
                 "002\tAndy Barnes\t5800\tMoyes\tAUS\r\n045\tRen\xE9 M\xFCller\r\n");
  // With /dev/null as input no yes can come, so the differing row has to stay and the status is 7,
  // not 0.
  const TCliRun asked = Cli(dir.path(), "competitors import fs.xml </dev/null", true);
  EXPECT_EQ(asked.status, 7) << asked.out;
  EXPECT_NE(asked.out.find("differs: 002 Andy Barnes, 5800, Moyes, AUS\n    file: 002 Andrew "
                           "Barnes, 5800, Moyes, AUS\n"),
            std::string::npos)
      << asked.out;
  EXPECT_NE(asked.out.find("1 added, 1 unchanged, 1 differ, not replaced"), std::string::npos)
      << "a Latin-1 list reads as the UTF-8 file does";
  EXPECT_NE(asked.out.find("give --yes to replace them"), std::string::npos);
  // Status 7 still writes the file: 1045 is added, and 045 is now UTF-8 and filled up to five
  // cells.
  EXPECT_EQ(TempDir::Read(dir / "competitors.tsv"),
            "002\tAndy Barnes\t5800\tMoyes\tAUS\r\n045\tRen\xC3\xA9 M\xC3\xBC"
            "ller\t\t\t\r\n"
            "1045\tFour Digits\t\t\t\r\n")
      << "the new row added, the differing one kept";
  // With --yes the file's row for 002 replaces the corrected one, which brings back exactly the
  // bytes of the first import.
  EXPECT_EQ(Cli(dir.path(), "competitors import fs.xml --yes").status, 0);
  EXPECT_EQ(TempDir::Read(dir / "competitors.tsv"), written);

  // The register counts every competitor of either list, each once: "missing" is every pilot
  // not yet in.
  TempDir::Write(dir / "tasks.tsv", "01\t2015/01/01\t10:00:00\t17:00:00\r\n");
  // 002 is in both lists and 009 only in this one. Together with 045 and 1045 that makes the 4
  // missing below, where 002 appears under its name from competitors.tsv, not as A. Barnes.
  TempDir::Write(dir / "loggers.tsv", "0042\t002\tA. Barnes\r\n0043\t009\tNine Logger\r\n");
  const TCliRun reg = Cli(dir.path(), "register --task 01");
  EXPECT_NE(reg.out.find("Task 01: 0 saved, 0 downloaded, 4 missing\n"), std::string::npos)
      << reg.out;
  for (const char* row :
       {"002   Andrew Barnes", "009   Nine Logger", "045   Ren", "1045  Four Digits"})
    EXPECT_NE(reg.out.find(row), std::string::npos) << row << "\n" << reg.out;

  // Status 2 stands for a wrong command line, 5 for a file that cannot be read as a list of
  // competitors.
  struct Case {
    const char* legend;
    const char* arguments;
    int status;
    const char* says;
  } refusals[] = {
      {"no file", "competitors import", 2, "give one FILE"},
      {"an unknown action", "competitors export x", 2, "unknown action 'export'"},
      {"no list of competitors", "competitors import note.txt", 5,
       "note.txt: line 1: \"This is a note\" is no competitor id; nothing was changed"},
      {"no such file", "competitors import gone.xml", 5, "gone.xml: gone.xml "},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.legend);
    const TCliRun run = Cli(dir.path(), c.arguments, true);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}
