// The command lines of every tarvelo-cli command, run as the real program: what each accepts,
// and for what it refuses the exit status 2, the one line that says why, and the command's own
// usage after it.
#include <gtest/gtest.h>

#include <string>

#include "support/CliRun.h"
#include "support/TempDir.h"

namespace {

// A flight of one fix: read whole, and too short to pass the checks (exit status 5).
constexpr char kOneFix[] = "AXXX\r\nHFDTE150724\r\nB1100004500000N00600000EA0100001000\r\n";

// Each test gets its own CliOptions object from googletest, so its own folder with the two
// flights. The cases inside one test share that folder and run in table order, so whatever one
// command leaves there is seen by the cases after it.
class CliOptions : public testing::Test {
 protected:
  void SetUp() override {
    // Both names begin like options, and both files exist, so a refusal of either name comes from
    // reading the command line and not from a missing file. With one dash the name is taken as a
    // FILE as it stands; with two it is an option unless -- comes before it.
    TempDir::Write(dir / "-flight.igc", kOneFix);
    TempDir::Write(dir / "--flight.igc", kOneFix);
  }
  // Runs one command line in the test's folder. The text in before is put ahead of the program in
  // the shell command, which lets a case wrap the program in another one; standard error is part
  // of the out that comes back, and that is where a refusal is told.
  TCliRun Run(const std::string& arguments, const std::string& before = "") {
    return Cli(dir.path(), arguments, true, before);
  }
  TempDir dir;
};

// A refusal is checked as a whole: its output must be the told line, an empty line, and exactly
// what the same command prints for --help. So a new option in a command's usage needs no change
// here, but a changed message does.
TEST_F(CliOptions, RefusedWithTheReasonAndTheCommandsUsage) {
  struct Case {
    const char* legend;
    // The shell splits and unquotes these, so '' reaches the program as an empty word. The name of
    // three question marks is quoted one mark at a time: the quotes keep the shell from matching
    // file names, and the split keeps the trigraph of two question marks and a quote out of the
    // C++ source.
    const char* arguments;  // shell words
    const char* told;       // the first line of standard error, whole
  };
  // The order of words matters in several rows: a fault ahead of --help is refused, and a repeated
  // --format is judged by its last value, so json followed by xml is refused while xml followed by
  // json is accepted in the next test. An unknown option is told before a surplus word, even if
  // the word comes first.
  const Case cases[] = {
      // download and desk: every word is one of their options.
      {"no port", "download", "tarvelo-cli download: --port is needed"},
      {"a value missing at the end", "download --port",
       "tarvelo-cli download: --port needs a value"},
      {"an empty value after =", "download --port=", "tarvelo-cli download: --port needs a value"},
      {"an empty value as the next word", "download --port ''",
       "tarvelo-cli download: --port needs a value"},
      {"one download is one port", "download --port a --port b",
       "tarvelo-cli download: --port is given once (tarvelo-cli desk downloads on several ports)"},
      {"an unknown option", "download --port a --colour",
       "tarvelo-cli download: unknown argument --colour"},
      {"another command's option", "download --port a --max-interval 5",
       "tarvelo-cli download: unknown argument --max-interval"},
      {"a file name", "download --port a flight.igc",
       "tarvelo-cli download: unknown argument flight.igc"},
      {"no file after --", "download --port a --", "tarvelo-cli download: unknown argument --"},
      {"an unknown short option", "download --port a -x",
       "tarvelo-cli download: unknown argument -x"},
      {"a flag given a value", "download --port a --quiet=yes",
       "tarvelo-cli download: unknown argument --quiet=yes"},
      {"a timeout of none", "download --port a --timeout 0",
       "tarvelo-cli download: --timeout takes whole seconds from 1 to 86400, not '0'"},
      {"a timeout not a number", "download --port a --timeout=9x",
       "tarvelo-cli download: --timeout takes whole seconds from 1 to 86400, not '9x'"},
      {"an unknown format", "download --port a --format xml",
       "tarvelo-cli download: --format is text or json, not 'xml'"},
      {"a value missing before the next option", "desk --port x --task",
       "tarvelo-cli desk: --task needs a value"},
      {"the same port twice", "desk --port /dev/null --port /dev/null",
       "tarvelo-cli desk: --port /dev/null is given twice"},
      {"another command's flag", "desk --port x --confirm",
       "tarvelo-cli desk: unknown argument --confirm"},
      // ports: --format alone.
      {"an unknown option", "ports --colour", "tarvelo-cli ports: unknown argument --colour"},
      {"another command's option", "ports --dir .", "tarvelo-cli ports: unknown argument --dir"},
      {"a short option of download", "ports -q", "tarvelo-cli ports: unknown argument -q"},
      {"an unknown format", "ports --format xml", "tarvelo-cli ports: --format is text or json"},
      {"a value missing", "ports --format", "tarvelo-cli ports: --format needs a value"},
      // register and journal: no word that is not an option.
      {"an unknown option", "register --tsk 01", "tarvelo-cli register: unknown option --tsk"},
      {"a value missing", "register --task", "tarvelo-cli register: --task needs a value"},
      {"an unknown format", "register --format xml",
       "tarvelo-cli register: --format is text, csv or json"},
      {"a word too many", "register extra", "tarvelo-cli register: unexpected argument extra"},
      {"a word too many after --", "register -- extra",
       "tarvelo-cli register: unexpected argument extra"},
      {"the option refused before the word", "register extra --tsk",
       "tarvelo-cli register: unknown option --tsk"},
      {"another command's option", "journal --task 01",
       "tarvelo-cli journal: unknown option --task"},
      {"the last of a repeated option counts", "journal --format json --format=xml",
       "tarvelo-cli journal: --format is text or json"},
      {"a fault before help", "journal --bogus --help",
       "tarvelo-cli journal: unknown option --bogus"},
      // check and import: files, and options among them.
      {"no file", "check", "tarvelo-cli check: no FILE given"},
      {"a value taken whatever it is", "check --max-interval -flight.igc",
       "tarvelo-cli check: no FILE given"},
      {"a seconds value not a number", "check -flight.igc --max-interval=5s",
       "tarvelo-cli check: --max-interval is whole seconds from 1 to 3600"},
      {"a value missing after a file", "check -flight.igc --dir",
       "tarvelo-cli check: --dir needs a value"},
      {"a name beginning with -- is an option", "check --flight.igc",
       "tarvelo-cli check: unknown option --flight.igc"},
      {"another command's flag", "check --confirm -flight.igc",
       "tarvelo-cli check: unknown option --confirm"},
      {"no file", "import --task 01", "tarvelo-cli import: no FILE given"},
      {"a competitor for two files", "import a.igc --competitor 007 b.igc",
       "tarvelo-cli import: --competitor files one FILE"},
      {"a competitor that names nobody", "import a.igc --competitor '?''?''?'",
       "tarvelo-cli import: --competitor \"???\" names nobody"},
      {"another command's flag", "import --yes a.igc", "tarvelo-cli import: unknown option --yes"},
      // route and competitors: an action and its word.
      {"no action", "route", "tarvelo-cli route: import or show?"},
      {"an unknown action", "route export x", "tarvelo-cli route: no action 'export'"},
      {"an action without its file", "route import", "tarvelo-cli route: import takes one FILE"},
      {"another command's option", "route show 01 --format json",
       "tarvelo-cli route: unknown option --format"},
      {"an unknown action", "competitors export",
       "tarvelo-cli competitors: unknown action 'export'"},
      {"an action without its file", "competitors import",
       "tarvelo-cli competitors import: give one FILE"},
      {"another command's flag", "competitors --confirm",
       "tarvelo-cli competitors: unknown option --confirm"},
      {"a flag after -- is a word", "competitors -- --yes",
       "tarvelo-cli competitors: unknown action '--yes'"},
  };
  for (const Case& c : cases) {
    // Legends repeat from command to command ("an unknown option"), so the trace adds the
    // arguments to tell the rows apart.
    SCOPED_TRACE(std::string(c.legend) + ": " + c.arguments);
    const TCliRun run = Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    // Cuts the output at its first line end. With no line end find gives npos, and substr then
    // takes the whole output, so a bare one-line message is still compared in full.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.told);
    const std::string arguments = c.arguments;
    // The first word is the command: "download --port a -x" asks for "download --help". For
    // "route" alone there is no space, find gives npos and the whole word is taken.
    const TCliRun help = Run(arguments.substr(0, arguments.find(' ')) + " --help");
    // Equality, not a search: a second message, a missing empty line or another command's usage
    // all fail here.
    EXPECT_EQ(run.out, std::string(c.told) + "\n\n" + help.out);
  }
}

// The counterpart of the refusals: these command lines must get past the reading of options, and
// the status is that of the work itself, such as 3 for the port that never comes or 6 for a folder
// that is none. No row expects 2, so a refused command line cannot pass as an accepted one.
TEST_F(CliOptions, AcceptedAndRunToTheirOwnEnd) {
  struct Case {
    const char* legend;
    const char* arguments;  // shell words
    int status;
    // The empty string is found at position 0 of whatever was printed, so such a row rests on its
    // status and on the usage check alone.
    const char* out;  // found in what was printed; empty: nothing looked for
    // The default lets a row stop after four values; only a row that needs a wrapper gives the
    // fifth.
    const char* before = "";
  };
  // The desk row is ended from outside: timeout sends INT after 1 second, before desk's own
  // --timeout of 5 can matter. With --preserve-status the program's own status comes through, 130
  // (128 + 2, the number of SIGINT); without it timeout would give 124. An option that needs a
  // value takes the next word even if it looks like an option, so --dir --confirm names a folder
  // called --confirm.
  const Case cases[] = {
      {"help", "download -h", 0, "Usage: tarvelo-cli download"},
      {"help after an option", "desk --port x --help", 0, "Usage: tarvelo-cli desk"},
      {"help before a fault", "ports --help --colour", 0, "Usage: tarvelo-cli ports"},
      {"help among files", "check -flight.igc --help", 0, "Usage: tarvelo-cli check"},
      {"every option of download, and a port that never comes",
       "download --port=/nonexistent --dir . --task 01 --timeout 1 --format json -q --verbose", 3,
       "\"complete\": false"},
      {"every option of desk, until interrupted",
       "desk --port /nonexistent --port=/nonexistent2 --dir=. --task 01 --timeout 5 "
       "--format text --quiet --verbose",
       130, "", "timeout --preserve-status -s INT 1 "},
      {"every option of ports", "ports --format=json", 0, "["},
      {"a file beginning with -", "check -flight.igc --format json", 5,
       "\"file\": \"-flight.igc\""},
      {"a file beginning with -- after --", "check --max-interval 5 -- --flight.igc", 5,
       "--flight.igc"},
      {"the last of a repeated option counts", "journal --format xml --format json --dir .", 0,
       "[]"},
      {"every option of register", "register --dir . --task=01 --format csv", 6, ""},
      {"every option of import", "import --confirm --dir . --task 01 --format json nothere.igc", 5,
       "nothere.igc"},
      {"a competitor given", "import nothere.igc --competitor 007", 5, "nothere.igc"},
      {"a value taken whatever it is", "import --dir --confirm nothere.igc", 6,
       "--confirm is no folder"},
      {"every option of competitors", "competitors --yes --dir .", 0, ""},
      {"every option of route", "route show 01 --dir .", 5, "task 01 has no route"},
      {"the task of a route import", "route import nothere.xml --task 01 --dir .", 5,
       "nothere.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.legend) + ": " + c.arguments);
    const TCliRun run = Run(c.arguments, c.before);
    EXPECT_EQ(run.status, c.status) << run.out;
    // Only a part is looked for, since the rest of the output depends on the work done, not on the
    // options.
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with "Usage:", as help does. Output that begins otherwise must not hold a usage
    // anywhere, because that would mean the arguments were refused after all.
    if (run.out.rfind("Usage:", 0) != 0) {
      EXPECT_EQ(run.out.find("Usage:"), std::string::npos) << run.out;
    }
  }
}

}  // namespace
