// Several loggers downloaded side by side: N simulated loggers, each on a pseudo-terminal of
// its own and paced at the real line rate, all downloaded by one desk program (by default
// `tarvelo-cli desk`; any program that takes `--port P` once per port and writes each whole
// flight as a file of the working folder, such as the window started offscreen, with
// --program). A download is done when its automatic file is there: files appear only whole.
//
//   ports        loggers at once
//   wall_s       from the start of the program until every automatic file is there
//   vs_alone     wall_s against one logger alone in the same run (goal: at most 1.1)
//   cpu_s/port   the program's user + system time (getrusage of the child) per port
//   cpu/line     that time against the wall time of one download alone: the share of one
//                core each port takes at the line rate
//   peak_MiB     the program's peak resident memory (ru_maxrss)
//
// Then "memory stays flat": a hundred downloads over four ports, logger after logger (each
// unplugged once its file is there and the next plugged in behind the same path), at full
// speed (--no-pace): the program's resident memory after 10 downloads and after 100.
//
// Not part of ctest (a run takes minutes). Run it on the cores left for the builds:
//   taskset -c 2-14 build/bench/bench_desk_ports [--ports 1,3,8] [--points 3000]
//       [--memory-downloads 100] [--no-memory] [--no-ports]
//       [--program PATH [--before ARG]... [--after ARG]...]
// Without --program: tarvelo-cli of this build, with "desk --quiet" before the ports.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

#ifndef TARVELO_SIM_PATH
#error "the benchmark needs the simulator"
#endif

struct TOptions {
  std::vector<int> ports = {1, 3, 8};
  int points = 3000;
  int memoryDownloads = 100;
  int memoryPorts = 4;
  bool runPorts = true;
  bool runMemory = true;
  std::string program = TARVELO_CLI_PATH;
  std::vector<std::string> before;
  std::vector<std::string> after;
  bool programGiven = false;
};

pid_t Spawn(const std::vector<std::string>& args, const fs::path& dir, int stdoutFd) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (stdoutFd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The simulator as a child; its terminal's path from its first line.
class TSim {
 public:
  explicit TSim(std::vector<std::string> args) {
    args.insert(args.begin(), TARVELO_SIM_PATH);
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = Spawn(args, fs::current_path(), out[1]);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    close(out[0]);
  }
  ~TSim() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& path() const { return path_; }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

// The desk program on `ports`, in `dir`; ended with SIGTERM, its resources read at its end.
class TDesk {
 public:
  TDesk(const TOptions& options, const std::vector<std::string>& ports, const fs::path& dir) {
    std::vector<std::string> args = {options.program};
    args.insert(args.end(), options.before.begin(), options.before.end());
    for (const std::string& port : ports) {
      args.push_back("--port");
      args.push_back(port);
    }
    args.insert(args.end(), options.after.begin(), options.after.end());
    pid_ = Spawn(args, dir, -1);
  }
  ~TDesk() { End(); }
  pid_t pid() const { return pid_; }
  // Stops it (SIGTERM, then SIGKILL after 10 s) and returns what it used.
  struct rusage End() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      int status = 0;
      while (wait4(pid_, &status, WNOHANG, &usage_) == 0) {
        if (Clock::now() > deadline) {
          kill(pid_, SIGKILL);
          wait4(pid_, &status, 0, &usage_);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
    }
    return usage_;
  }
  // Resident memory now, in KiB (VmRSS).
  long ResidentKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

 private:
  pid_t pid_ = -1;
  struct rusage usage_ = {};
};

// The automatic files written so far whose names begin with `prefix`.
int FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".igc" && name.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

double Seconds(const struct timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

std::string Serial(int port, int k) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "P%02dL%03d", port, k);
  return serial;
}

struct TFigures {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
  bool whole = false;
};

// `count` paced loggers at once, each downloaded once.
TFigures SideBySide(const TOptions& options, int count, const fs::path& root) {
  const fs::path dir = root / ("ports-" + std::to_string(count));
  fs::create_directories(dir);
  std::vector<std::unique_ptr<TSim>> sims;
  std::vector<std::string> ports;
  for (int i = 0; i < count; ++i) {
    sims.push_back(std::make_unique<TSim>(std::vector<std::string>{
        "--generate", std::to_string(options.points), "--seed", std::to_string(i + 1), "--serial",
        Serial(i, 0), "--idle-exit", "30"}));
    ports.push_back(sims.back()->path());
  }
  TFigures figures;
  const auto start = Clock::now();
  TDesk desk(options, ports, dir);
  const auto deadline = start + std::chrono::minutes(10);
  while (FilesStartingWith(dir, "P") < count && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.whole = FilesStartingWith(dir, "P") == count;
  const struct rusage usage = desk.End();
  figures.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  figures.peakKiB = usage.ru_maxrss;
  return figures;
}

void MemoryStaysFlat(const TOptions& options, const fs::path& root) {
  const fs::path dir = root / "memory";
  fs::create_directories(dir);
  const int portCount = options.memoryPorts;
  std::vector<std::string> links;
  for (int i = 0; i < portCount; ++i)
    links.push_back((dir / ("ttyHUB" + std::to_string(i))).string());
  std::vector<std::unique_ptr<TSim>> sims(static_cast<size_t>(portCount));
  std::vector<int> plugged(static_cast<size_t>(portCount), 0);  // the logger on each port
  const auto plug = [&](int port) {
    sims[static_cast<size_t>(port)].reset();  // the one before unplugged
    sims[static_cast<size_t>(port)] = std::make_unique<TSim>(std::vector<std::string>{
        "--generate", "600", "--seed", std::to_string(plugged[static_cast<size_t>(port)] + 1),
        "--serial", Serial(port, plugged[static_cast<size_t>(port)]), "--no-pace", "--link",
        links[static_cast<size_t>(port)], "--idle-exit", "30"});
  };
  for (int i = 0; i < portCount; ++i) plug(i);
  TDesk desk(options, links, dir);
  const auto start = Clock::now();
  long afterTen = -1;
  int done = 0;
  const auto deadline = start + std::chrono::minutes(20);
  while (done < options.memoryDownloads && Clock::now() < deadline) {
    for (int i = 0; i < portCount; ++i) {
      int& k = plugged[static_cast<size_t>(i)];
      if (FilesStartingWith(dir, Serial(i, k)) == 0) continue;
      ++done;
      if (done == 10) afterTen = desk.ResidentKiB();
      if (done >= options.memoryDownloads) break;
      ++k;
      plug(i);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const long afterAll = desk.ResidentKiB();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const struct rusage usage = desk.End();
  std::printf("\nmemory: %d downloads over %d ports in %.1f s (--no-pace, 600 points each)\n", done,
              portCount, seconds);
  std::printf("  resident after 10: %.1f MiB, after %d: %.1f MiB (ratio %.3f), peak %.1f MiB\n",
              static_cast<double>(afterTen) / 1024, done, static_cast<double>(afterAll) / 1024,
              afterTen > 0 ? static_cast<double>(afterAll) / static_cast<double>(afterTen) : 0.0,
              static_cast<double>(usage.ru_maxrss) / 1024);
  std::printf("  cpu %.2f s in all, %.3f s per download\n",
              Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
              done ? (Seconds(usage.ru_utime) + Seconds(usage.ru_stime)) / done : 0.0);
}

std::vector<int> ParseList(const char* text) {
  std::vector<int> values;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) values.push_back(std::atoi(item.c_str()));
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--ports" && hasValue) {
      options.ports = ParseList(argv[++i]);
    } else if (a == "--points" && hasValue) {
      options.points = std::atoi(argv[++i]);
    } else if (a == "--memory-downloads" && hasValue) {
      options.memoryDownloads = std::atoi(argv[++i]);
    } else if (a == "--no-memory") {
      options.runMemory = false;
    } else if (a == "--no-ports") {
      options.runPorts = false;
    } else if (a == "--program" && hasValue) {
      options.program = argv[++i];
      options.programGiven = true;
    } else if (a == "--before" && hasValue) {
      options.before.push_back(argv[++i]);
    } else if (a == "--after" && hasValue) {
      options.after.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "bench_desk_ports: unknown argument %s (see the file's head)\n",
                   a.c_str());
      return 2;
    }
  }
  if (!options.programGiven && options.before.empty()) options.before = {"desk", "--quiet"};
  // A window is started offscreen; the command line takes no notice.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  signal(SIGPIPE, SIG_IGN);

  char pattern[] = "/tmp/bench-desk-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  std::printf("program: %s", options.program.c_str());
  for (const std::string& a : options.before) std::printf(" %s", a.c_str());
  std::printf(" --port ...");
  for (const std::string& a : options.after) std::printf(" %s", a.c_str());
  std::printf("\n");

  int status = 0;
  if (options.runPorts) {
    std::printf("paced loggers, %d track points each\n", options.points);
    std::printf("%6s %9s %9s %11s %9s %9s\n", "ports", "wall_s", "vs_alone", "cpu_s/port",
                "cpu/line", "peak_MiB");
    std::optional<double> alone;
    for (const int count : options.ports) {
      if (count < 1) continue;
      const TFigures f = SideBySide(options, count, root);
      if (!f.whole) status = 1;
      if (count == 1 || !alone) alone = f.wallSeconds;
      std::printf("%6d %9.2f %9.3f %11.3f %9.4f %9.1f%s\n", count, f.wallSeconds,
                  f.wallSeconds / *alone, f.cpuSeconds / count, f.cpuSeconds / count / *alone,
                  static_cast<double>(f.peakKiB) / 1024,
                  f.whole ? "" : "  (not every file was written)");
      std::fflush(stdout);
    }
  }
  if (options.runMemory) MemoryStaysFlat(options, root);
  std::error_code ec;
  fs::remove_all(root, ec);
  return status;
}
