// tarvelo-cli in a hostile folder and on a hostile command line, run as the real program with
// the exact bytes of its arguments: names that are no file where the journal, the lists and
// the settings belong, file names of any bytes, control bytes in a file's records, a file-size
// limit and a standard output that cannot be written. Each case gives a message and an exit:
// no hang, no abort, no kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/NotAFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
  int status = -1;  // the exit status; -1 when it hung (killed after 30 s) or a signal ended it
  int signal = 0;   // the signal that ended it
  std::string out, err;
};

struct TRunOptions {
  std::string stdoutPath;      // instead of a file of the test's own (/dev/full)
  uint64_t fileSizeLimit = 0;  // RLIMIT_FSIZE of the program, with SIGXFSZ at its default
};

// tarvelo-cli with `arguments` as they are, in `dir`.
TRun Cli(const fs::path& dir, const std::vector<std::string>& arguments,
         const TRunOptions& options = {}) {
  const fs::path out = dir / ".out", err = dir / ".err";
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    // As a shell starts a program: every signal at its default.
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    const std::string outPath = options.stdoutPath.empty() ? out.string() : options.stdoutPath;
    const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(120);
    if (options.fileSizeLimit > 0) {
      const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
    }
    std::vector<char*> argv = {const_cast<char*>(TARVELO_CLI_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TARVELO_CLI_PATH, argv.data());
    ::_exit(122);
  }
  TRun run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      run.err = "hung: killed after 30 s\n";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (options.stdoutPath.empty()) run.out = TempDir::Read(out);
  run.err = TempDir::Read(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

// 60 fixes a second apart from 11:00:00 on 15 July 2024, of instrument XYZ123, with the A
// record and the pilot given.
std::string Flight(const std::string& a = "AXYZ123", const std::string& pilot = "Jose Muller") {
  std::string text = a + "\r\nHFDTE150724\r\nHFPLTPILOT:" + pilot + "\r\n";
  for (int i = 0; i < 60; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "B1100%02d4500000N00600000EA0100001000\r\n", i);
    text += line;
  }
  return text;
}

// The lists of the working folder: instrument XYZ123 is competitor 007, whose names are
// Latin-1 bytes; task 01 covers the flight.
struct Folder {
  TempDir dir;
  Folder() {
    TempDir::Write(dir / "loggers.tsv", "XYZ123\t007\tJos\xE9 M\xFCller\r\n");
    TempDir::Write(dir / "tasks.tsv", "01\t2024/07/15\t10:00:00\t17:30:00\r\n");
  }
  fs::path operator/(const std::string& name) const { return dir / name; }
};

// The names in the folder that start with a dot: temporary files left behind.
std::vector<std::string> Hidden(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// journal.tsv, the lists and settings.tsv as names that are no file to read: each command
// names the file and goes on where it can (a journal that cannot be written never stops an
// import), or ends with its status.
TEST(CliFolder, NamesThatAreNoFileAreToldAndTheCommandsGoOn) {
  const auto pipe = [](const fs::path& file) { NotAFileCases(0)[0].make(file); };
  const auto zero = [](const fs::path& file) { fs::create_symlink("/dev/zero", file); };
  const auto loop = [](const fs::path& file) {
    fs::create_symlink(file.filename().string() + ".loop", file);
    fs::create_symlink(file.filename(), file.string() + ".loop");
  };
  const auto huge = [](const fs::path& file) {
    // A sparse 200 MB file of nothing: read whole, it would cost every command seconds.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 200 << 20), 0);
    ::close(fd);
  };
  const auto line = [](const std::string& text) {
    return [text](const fs::path& file) { TempDir::Write(file, text); };
  };
  const struct {
    const char* legend;
    const char* name;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> arguments;
    int status;
    const char* told;  // on standard error
  } cases[] = {
      {"journal a pipe: journal",
       "journal.tsv",
       pipe,
       {"journal"},
       6,
       "can't read ./journal.tsv: it is a pipe, not a file"},
      {"journal a pipe: import saves",
       "journal.tsv",
       pipe,
       {"import", "f.igc", "--task", "01"},
       0,
       "the journal was not written: ./journal.tsv is a pipe, not a file"},
      {"journal a pipe: register", "journal.tsv", pipe, {"register", "--task", "01"}, 0, ""},
      {"journal at /dev/zero: journal",
       "journal.tsv",
       zero,
       {"journal"},
       6,
       "it is a device, not a file"},
      {"journal at /dev/zero: import saves",
       "journal.tsv",
       zero,
       {"import", "f.igc", "--task", "01"},
       0,
       "./journal.tsv is a device, not a file"},
      // The instruments filed before: a pipe is no filing, and waits for nothing.
      {"instruments a pipe: import saves",
       "instruments.tsv",
       pipe,
       {"import", "f.igc", "--task", "01"},
       0,
       ""},
      {"loggers a loop of links: register",
       "loggers.tsv",
       loop,
       {"register"},
       6,
       "Can't read Loggers file"},
      {"loggers a loop of links: import",
       "loggers.tsv",
       loop,
       {"import", "f.igc", "--task", "01"},
       7,
       "Can't read Loggers file"},
      {"tasks a pipe: check",
       "tasks.tsv",
       pipe,
       {"check", "f.igc", "--task", "01"},
       6,
       "tasks.tsv is a pipe, not a file"},
      {"settings of 200 MB: register",
       "settings.tsv",
       huge,
       {"register", "--task", "01"},
       0,
       "settings.tsv cannot be read (it is 209715200 bytes, larger than the 64 kB allowed); the "
       "default 10 s is used for max-interval"},
      {"settings a pipe: check",
       "settings.tsv",
       pipe,
       {"check", "f.igc"},
       0,
       "settings.tsv cannot be read (it is a pipe, not a file)"},
      // The guide's example of a line that cannot be used: the default stands in its place.
      {"a settings line in words: register",
       "settings.tsv",
       line("max-interval\t20 s\n"),
       {"register", "--task", "01"},
       0,
       "settings.tsv line 1: max-interval is whole seconds from 1 to 3600, not \"20 s\"; 10 s is "
       "used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const Folder folder;
    TempDir::Write(folder / "f.igc", Flight());
    fs::remove(folder / c.name);
    c.make(folder / c.name);
    const TRun run = Cli(folder.dir.path(), c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Has(run.err, c.told)) << run.err;
    if (c.arguments[0] == "import" && c.status == 0) {
      EXPECT_TRUE(fs::exists(folder / "007T01V1_Jose_Muller.igc")) << run.out;
    }
  }
}

// Any name the system gives is opened, and shown as text: a Latin-1 name in UTF-8, a line
// break in a name escaped so that each file keeps one line, a leading "-" after "--". The
// file's own A record and pilot cannot reach the terminal with an escape sequence.
TEST(CliFolder, FileNamesAreBytesAndControlBytesAreShownEscaped) {
  const struct {
    const char* legend;
    std::string name;
    std::string shown;  // at the start of its line, in both commands
  } names[] = {
      {"Latin-1", "caf\xE9.igc", "caf\xC3\xA9.igc: "},
      {"UTF-8", "caf\xC3\xA9-2.igc", "caf\xC3\xA9-2.igc: "},
      {"a line break", "new\nline.igc", "new\\nline.igc: "},
      {"an escape", "bell\a\x1B[2J.igc", "bell\\x07\\x1B[2J.igc: "},
      {"a C1 control in Latin-1",
       "csi\x9B"
       "2J.igc",
       "csi\\x9B2J.igc: "},
      {"a leading dash", "-dash.igc", "-dash.igc: "},
  };
  const std::string a = "AXYZ123\x1B]0;title\a";
  const std::string pilot = "Jos\xE9 \x1B[2JM";
  for (const char* command : {"check", "import"}) {
    SCOPED_TRACE(command);
    const Folder folder;
    std::vector<std::string> arguments = {command, "--task", "01", "--"};
    for (const auto& n : names) {
      TempDir::Write(folder / n.name, Flight(a, pilot));
      arguments.push_back(n.name);
    }
    const TRun run = Cli(folder.dir.path(), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // One line a file (and none of its warnings: the flight raises none).
    size_t lines = 0;
    for (char ch : run.out) lines += ch == '\n';
    EXPECT_EQ(lines, std::size(names)) << run.out;
    for (const auto& n : names) {
      SCOPED_TRACE(n.legend);
      EXPECT_TRUE(Has("\n" + run.out, "\n" + n.shown)) << run.out;
    }
    // Nothing on either output a terminal would act on: no ESC, BEL or C1 control.
    for (const std::string* text : {&run.out, &run.err}) {
      EXPECT_FALSE(Has(*text, "\x1B")) << *text;
      EXPECT_FALSE(Has(*text, "\a")) << *text;
      EXPECT_FALSE(Has(*text, "\xC2\x9B")) << *text;
    }
    if (std::string(command) == "check") {
      EXPECT_TRUE(Has(run.out, ", pilot Jos\xC3\xA9 \\x1B[2JM: no warning\n")) << run.out;
    } else {
      // The first is saved, under the names of the list in UTF-8; the others are that file.
      EXPECT_TRUE(Has(run.out,
                      "caf\xC3\xA9.igc: saved as 007T01V1_Jose_Muller.igc (instrument "
                      "XYZ123, competitor 007 Jos\xC3\xA9 M\xC3\xBCller"))
          << run.out;
      EXPECT_TRUE(Has(run.out, "new\\nline.igc: not saved again: equal to 007T01V1_")) << run.out;
    }
  }
  // The JSON gives the names as UTF-8 strings, every control escaped.
  const Folder folder;
  TempDir::Write(folder / "csi\x9B.igc", Flight(a, pilot));
  const TRun json = Cli(folder.dir.path(), {"check", "--format", "json", "csi\x9B.igc"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(Has(json.out, "\"file\": \"csi\\u009b.igc\"")) << json.out;
  EXPECT_TRUE(Has(json.out, "\"pilot\": \"Jos\xC3\xA9 \\u001b[2JM\"")) << json.out;
}

// A save beyond the file-size limit fails as on a full disk: status 6, no temporary file left,
// and the journal says the save failed. The program is not killed by SIGXFSZ.
TEST(CliFolder, ASaveBeyondTheFileSizeLimitFailsWholeAndIsJournalled) {
  const Folder folder;
  const std::string flight = Flight();
  TempDir::Write(folder / "f.igc", flight);
  // Room for the journal's line, not for the flight.
  const TRun run =
      Cli(folder.dir.path(), {"import", "f.igc", "--task", "01"}, {"", flight.size() / 2});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_TRUE(Has(run.out, "could not be written: File too large")) << run.out;
  EXPECT_FALSE(fs::exists(folder / "007T01V1_Jose_Muller.igc"));
  EXPECT_EQ(Hidden(folder.dir.path()), std::vector<std::string>{});
  const std::string journal = TempDir::Read(folder / "journal.tsv");
  EXPECT_TRUE(Has(journal,
                  "\tsave failed\timported from f.igc: 007T01V1_Jose_Muller.igc could "
                  "not be written: File too large"))
      << journal;
}

// Standard output that cannot be written ends the command with 141, as SIGPIPE would, after
// it did its work: the file is imported and journalled all the same.
TEST(CliFolder, AStandardOutputThatCannotBeWrittenEndsWith141) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Folder folder;
  TempDir::Write(folder / "f.igc", Flight());
  const TRunOptions full{"/dev/full", 0};
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"check", "f.igc"},
                                                    {"check", "--format", "json", "f.igc"},
                                                    {"register", "--task", "01"},
                                                    {"journal"},
                                                    {"import", "f.igc", "--task", "01"}}) {
    SCOPED_TRACE(arguments[0]);
    const TRun run = Cli(folder.dir.path(), arguments, full);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 141) << run.err;
  }
  EXPECT_TRUE(fs::exists(folder / "007T01V1_Jose_Muller.igc"));
  EXPECT_TRUE(Has(TempDir::Read(folder / "journal.tsv"), "\tsaved\t"));
}

// A working folder of any name is used by every command: here Latin-1 bytes.
TEST(CliFolder, AWorkingFolderOfAnyNameIsUsed) {
  const Folder outer;
  const std::string name = "comp\xE9tition";
  const fs::path dir = outer / name;
  fs::create_directory(dir);
  for (const char* list : {"loggers.tsv", "tasks.tsv"}) fs::copy_file(outer / list, dir / list);
  TempDir::Write(dir / "f.igc", Flight());
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"import", "--dir", name, "--task", "01", name + "/f.igc"}, 0},
      {{"register", "--dir", name, "--task", "01"}, 0},
      {{"check", "--dir", name, "--task", "01", name + "/f.igc"}, 0},
      {{"journal", "--dir", name}, 0},
      // No logger on /dev/null: the folder itself is taken.
      {{"download", "--dir", name, "--port", "/dev/null", "--timeout", "1"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const TRun run = Cli(outer.dir.path(), c.arguments);
    if (c.status >= 0) {
      EXPECT_EQ(run.status, c.status) << run.err;
    }
    EXPECT_FALSE(Has(run.err, "can't use the folder")) << run.err;
    EXPECT_FALSE(Has(run.err, "no folder")) << run.err;
  }
  EXPECT_TRUE(fs::exists(dir / "007T01V1_Jose_Muller.igc"));
  EXPECT_TRUE(Has(TempDir::Read(dir / "journal.tsv"), "\tsaved\t"));
}
