// tarvelo-cli import run as the real program on real files of several makers (both date
// forms, CRLF and LF) in a temporary working folder: what is saved is the source byte for
// byte, the register counts it, and each refusal saves nothing and says why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/ImportFolder.h"
#include "support/RouteFiles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The IGC files of a folder, by name.
std::vector<std::string> IgcFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".igc") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file in a folder that is no list: saved flights, and any temporary file left behind.
std::vector<std::string> Written(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "loggers.tsv" && name != "tasks.tsv" && name != "journal.tsv")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A working folder whose logger list names three instruments of the files below and one
// competitor only by the names of a pilot, and whose tasks cover the files' flights.
struct Desk {
  TempDir dir;
  fs::path more;
  Desk() {
    more = MoreFlightsDir();
    WriteImportLists(dir.path());
  }
  std::string File(const std::string& name) const { return "'" + (more / name).string() + "'"; }
};

}  // namespace

TEST(CliImport, RealFilesSavedByteForByteAndCountedOnce) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  struct Case {
    const char* source;
    const char* task;
    const char* options;
    const char* saved;
  };
  const Case cases[] = {
      {"lev15-JM_77fg1bg1.IGC", "01", "", "001T01V1_John_Meyer.igc"},
      {"20211015.igc", "02", "", "002T02V1_Yannick_Lagger.igc"},
      {"xctrack-2020-09-04.igc", "03", "", "003T03V1_Xavier_Track.igc"},
      {"20180427.igc", "04", " --confirm", "004T04V1_Vyparina_Stefan.igc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const TCliRun run = Cli(desk.dir.path(), "import " + desk.File(c.source) + " --task " + c.task +
                                                 c.options + " --format json");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\"outcome\": \"saved\", \"saved\": \"" + std::string(c.saved) + "\""),
              std::string::npos)
        << run.out;
    const std::string source = TempDir::Read(desk.more / c.source);
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(TempDir::Read(desk.dir / c.saved) == source) << "not the source's bytes";
  }
  // Without --confirm the one candidate is shown with what names it, and waits; the
  // competition id of another competition names nobody here.
  const TCliRun json =
      Cli(desk.dir.path(), "import " + desk.File("20180427.igc") + " --task 04 --format json");
  EXPECT_EQ(json.status, 7);
  EXPECT_NE(json.out.find("\"instrument\": \"XGD000\", \"pilot\": \"Stefan Vyparina\", "
                          "\"competitor\": null, \"identity\": {\"verdict\": \"ask\", "
                          "\"question\": \"one sign only: 004 Vyparina Stefan (pilot name); 86 "
                          "(in neither list) (competition id 86)\", \"candidates\": [{\"id\": "
                          "\"004\", \"names\": \"Vyparina Stefan\", \"listed\": true, "
                          "\"signs\": [\"pilot name\"]}"),
            std::string::npos)
      << json.out;

  // Each competitor once in its task's register, saved, and marked as imported.
  for (const char* task : {"01", "02", "03", "04"}) {
    SCOPED_TRACE(task);
    const TCliRun reg = Cli(desk.dir.path(), std::string("register --task ") + task);
    EXPECT_EQ(reg.status, 0);
    EXPECT_NE(reg.out.find(": 1 saved, 0 downloaded, 3 missing\n"), std::string::npos) << reg.out;
    EXPECT_NE(reg.out.find("    imported: instrument "), std::string::npos) << reg.out;
  }
  const TCliRun reg = Cli(desk.dir.path(), "register --task 02 --format json");
  EXPECT_NE(reg.out.find("\"imported\": \"XSX001\""), std::string::npos) << reg.out;
  // The journal has a line of each save.
  const std::string journal = TempDir::Read(desk.dir / "journal.tsv");
  EXPECT_NE(journal.find("\tsave\timport\tXSX001\t002\tYannick Lagger\t02\t4886\tsaved\t"),
            std::string::npos)
      << journal;
}

TEST(CliImport, AFileImportedAgainMakesNoNewVersionUnlessItDiffers) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  const std::string file = desk.File("lev15-JM_77fg1bg1.IGC");
  ASSERT_EQ(Cli(desk.dir.path(), "import " + file + " --task 01").status, 0);
  const TCliRun again = Cli(desk.dir.path(), "import " + file + " --task 01 --format json");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("\"outcome\": \"same\", \"saved\": \"001T01V1_John_Meyer.igc\""),
            std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("equal to 001T01V1_John_Meyer.igc"), std::string::npos);
  EXPECT_EQ(IgcFiles(desk.dir.path()), std::vector<std::string>{"001T01V1_John_Meyer.igc"});

  // The same flight with one record more is another file: version 2, and again only once.
  const std::string changed = TempDir::Read(desk.more / "lev15-JM_77fg1bg1.IGC") + "LXXXend\n";
  TempDir::Write(desk.dir / "changed.IGC", changed);
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(Cli(desk.dir.path(), "import changed.IGC --task 01").status, 0);
  EXPECT_EQ(IgcFiles(desk.dir.path()),
            (std::vector<std::string>{"001T01V1_John_Meyer.igc", "001T01V2_John_Meyer.igc"}));
  EXPECT_TRUE(TempDir::Read(desk.dir / "001T01V2_John_Meyer.igc") == changed);
  EXPECT_NE(Cli(desk.dir.path(), "register --task 01").out.find("1 saved"), std::string::npos);
}

TEST(CliImport, RefusalsSaveNothingAndSayWhy) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  TempDir::Write(desk.dir / "notigc.igc", "This is a note, not a flight.\n");
  TempDir::Write(desk.dir / "damaged.igc", "AFLA1BG\r\nHFDTE150717\r\nB1000\r\n");
  struct Case {
    const char* legend;
    std::string arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"an unlisted instrument, its pilot in no row",
       "import " + desk.File("skydrop-2019-04-15.igc") + " --task 06", 7,
       "not saved: nothing in the file names a listed competitor: give --competitor ID to "
       "file it (instrument XSBDRP)"},
      {"a pilot match not confirmed", "import " + desk.File("20180427.igc") + " --task 04", 7,
       "not saved: one sign only: 004 Vyparina Stefan (pilot name); 86 (in neither list) "
       "(competition id 86): give --confirm to take 004, or --competitor ID"},
      {"no fix in the window of its day",
       "import " + desk.File("lev15-JM_77fg1bg1.IGC") + " --task 05", 7,
       "not saved: window-not-covered: no fix in the task window 16:00:00-18:00:00"},
      {"another date", "import " + desk.File("lev15-JM_77fg1bg1.IGC") + " --task 02", 7,
       "not saved: date-mismatch: flight of 2017/07/15, task of 2021/04/17"},
      {"no task", "import " + desk.File("lev15-JM_77fg1bg1.IGC"), 7, "not saved: no task given"},
      {"a task not in the list", "import " + desk.File("lev15-JM_77fg1bg1.IGC") + " --task 09", 7,
       "not saved: task 09 is not in the task list"},
      {"not an IGC file", "import notigc.igc --task 01", 5,
       "notigc.igc: not saved: cannot be read: line 1: "},
      {"a damaged record", "import damaged.igc --task 01", 5, "cannot be read: line 3: "},
      {"no such file", "import gone.igc --task 01", 5, "gone.igc: not saved: cannot be read: "},
      {"the worst status of several: unreadable before not saved",
       "import notigc.igc " + desk.File("skydrop-2019-04-15.igc") + " --task 06", 5,
       "nothing in the file names a listed competitor"},
      {"a folder that is a file",
       "import " + desk.File("lev15-JM_77fg1bg1.IGC") + " --task 01 --dir loggers.tsv/x", 6,
       "is no folder"},
      {"no file", "import --task 01", 2, "no FILE given"},
      {"an unknown option", "import notigc.igc --tsak 01", 2, "unknown option --tsak"},
      {"an unknown format", "import notigc.igc --format xml", 2, "--format is text or json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TCliRun run = Cli(desk.dir.path(), c.arguments, true);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_EQ(Written(desk.dir.path()), (std::vector<std::string>{"damaged.igc", "notigc.igc"}));
  }
  // The refusals are in the journal, with their reasons.
  const std::string journal = TempDir::Read(desk.dir / "journal.tsv");
  EXPECT_NE(journal.find("\tsave\timport\tXSBDRP\t\t\t06\t533\tnot saved\timported from "),
            std::string::npos)
      << journal;
}

TEST(CliImport, AFileThatCannotBeWrittenLeavesNothing) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  // Files of at most 64 KiB in a child (root too is held to it); the flight is larger.
  const TCliRun run =
      Cli(desk.dir.path(), "import " + desk.File("lev15-JM_77fg1bg1.IGC") + " --task 01", true,
          "trap '' XFSZ; ulimit -f 128; ");
  EXPECT_EQ(run.status, 6) << run.out;
  EXPECT_NE(run.out.find("not saved: 001T01V1_John_Meyer.igc could not be written: "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Written(desk.dir.path()), std::vector<std::string>{});
  // The next import, with room, takes version 1.
  EXPECT_EQ(
      Cli(desk.dir.path(), "import " + desk.File("lev15-JM_77fg1bg1.IGC") + " --task 01").status,
      0);
  EXPECT_EQ(IgcFiles(desk.dir.path()), std::vector<std::string>{"001T01V1_John_Meyer.igc"});
}

// A copy that paused and was taken at 60 % (no security record, the last fixes missing) is
// refused with the reason, and the register still counts the whole flight. The instrument
// signs none of its files: the fixes alone show the copy short.
TEST(CliImport, ACutCopyOfASavedFlightIsRefusedAndTheWholeOneCounts) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  TempDir::Write(desk.dir / "loggers.tsv",
                 TempDir::Read(desk.dir / "loggers.tsv") + "XSBDRP\t099\tTilmann Bubeck\r\n");
  ASSERT_EQ(
      Cli(desk.dir.path(), "import " + desk.File("skydrop-2019-04-15.igc") + " --task 06").status,
      0);
  TempDir::Write(desk.dir / "cut.igc",
                 CutCopy(TempDir::Read(desk.more / "skydrop-2019-04-15.igc"), 60));
  const TCliRun run = Cli(desk.dir.path(), "import cut.igc --task 06");
  EXPECT_EQ(run.status, 7);
  EXPECT_NE(run.out.find("cut.igc: not saved: a shorter copy of 099T06V1_Tilmann_Bubeck.igc: its "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(IgcFiles(desk.dir.path()),
            (std::vector<std::string>{"099T06V1_Tilmann_Bubeck.igc", "cut.igc"}));
  const TCliRun reg = Cli(desk.dir.path(), "register --task 06 --format json");
  EXPECT_NE(reg.out.find("\"state\": \"saved\", \"saved\": [\"099T06V1_Tilmann_Bubeck.igc\"]"),
            std::string::npos)
      << reg.out;
  EXPECT_NE(TempDir::Read(desk.dir / "journal.tsv")
                .find("\tnot saved\timported from cut.igc: a shorter copy of 099T06V1_"),
            std::string::npos);
}

// A task with a route: each file imported is checked against it, in the text, the JSON and a
// route line of the journal after the import's, which names the file saved (else the file
// imported).
TEST(CliImport, EachFileIsCheckedAgainstTheTasksRoute) {
  TempDir dir;
  TempDir::Write(dir / "tasks.tsv", "03\t2015/01/01\t02:00:00\t03:30:00\r\n");
  TempDir::Write(dir / "comp.xml", kNorthCompetition);
  TempDir::Write(dir / "north.igc", NorthIgc("010115", 46.31));
  ASSERT_EQ(Cli(dir.path(), "route import comp.xml").status, 0);
  const TCliRun text = Cli(dir.path(), "import north.igc --task 03 --competitor 007");
  EXPECT_EQ(text.status, 0) << text.out;
  EXPECT_NE(text.out.find("\n  route: Goal 03:2"), std::string::npos) << text.out;
  const TCliRun json = Cli(dir.path(), "import north.igc --task 03 --competitor 007 --format json");
  EXPECT_NE(json.out.find("\"outcome\": \"same\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"route\": {\"verdict\": \"checked\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"goal\": true"), std::string::npos) << json.out;

  const TCliRun journal = Cli(dir.path(), "journal --format json");
  ASSERT_EQ(journal.status, 0) << journal.out;
  struct Want {
    const char* what;
    const char* verdict;
    const char* files;
  };
  const Want wants[] = {{"save", "saved", "[\"007T03V1.igc\"]"},
                        {"route", "goal", "[\"007T03V1.igc\"]"},
                        {"save", "not saved", "[]"},
                        {"route", "goal", "[\"north.igc\"]"}};
  size_t at = 0;
  for (const Want& want : wants) {
    SCOPED_TRACE(want.what);
    at = journal.out.find("\"what\": \"" + std::string(want.what) + "\"", at);
    ASSERT_NE(at, std::string::npos) << journal.out;
    const size_t end = journal.out.find('}', at);
    const std::string row = journal.out.substr(at, end - at);
    EXPECT_NE(row.find("\"verdict\": \"" + std::string(want.verdict) + "\""), std::string::npos)
        << row;
    EXPECT_NE(row.find("\"files\": " + std::string(want.files)), std::string::npos) << row;
    at = end;
  }
}

// A file at rest without the security record its instrument writes last was cut short in
// its copy: not saved, whoever flew it, and the reason says so. Which instruments sign: an
// approved recorder's maker, and one whose earlier file in the folder had the record.
TEST(CliImport, AnUnsignedCopyOfAnInstrumentThatSignsIsRefused) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  struct Case {
    const char* legend;
    const char* source;
    const char* task;
    bool savedWholeFirst;  // the whole file imported first, in a run of its own
  } cases[] = {
      {"an approved recorder's maker", "lev15-JM_77fg1bg1.IGC", "01", false},
      {"an instrument whose file in the folder was signed", "20211015.igc", "02", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string whole = TempDir::Read(desk.more / c.source);
    if (c.savedWholeFirst) {
      ASSERT_EQ(Cli(desk.dir.path(), "import " + desk.File(c.source) + " --task " + c.task).status,
                0);
    }
    const std::vector<std::string> before = IgcFiles(desk.dir.path());
    fs::create_directories(desk.dir / "drive");
    TempDir::Write(desk.dir / "drive" / "copy.igc", CutCopy(whole, 60));
    const TCliRun run =
        Cli(desk.dir.path(), "import drive/copy.igc --task " + std::string(c.task) + " --confirm");
    EXPECT_EQ(run.status, 7) << run.out;
    EXPECT_NE(
        run.out.find("drive/copy.igc: not saved: no security record: the copy may be unfinished"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(IgcFiles(desk.dir.path()), before);
  }
}
