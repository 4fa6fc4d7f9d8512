/*
 * Spawns the simulator with its standard output on a pipe and blocks in the constructor until the
 * first line names the terminal, so the path is known once the object exists. A --link among the
 * arguments is used as given; with neither --link nor --device, a link in a fresh private folder
 * is added. The destructor stops and reaps the child before it removes that folder, while
 * WaitForExit reaps one that ends by itself.
 */
#include "support/SimProcess.h"

// The simulator runs on POSIX systems only.
#ifndef _WIN32

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

TSimProcess::TSimProcess(std::vector<std::string> args) {
#ifdef TARVELO_SIM_PATH
  const auto given = std::find(args.begin(), args.end(), std::string("--link"));
  std::string link = given != args.end() && given + 1 != args.end() ? *(given + 1) : std::string();
  if (link.empty() && std::find(args.begin(), args.end(), std::string("--device")) == args.end()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvelo-sim-XXXXXX";
    if (!mkdtemp(dir.data())) return;
    linkDir_ = dir;
    link = dir + "/ttySIM";
    args.insert(args.end(), {"--link", link});
  }
  args.insert(args.begin(), TARVELO_SIM_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, the read below would never see end of file if
  // the child ended before its line.
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') terminal_ += c;
  close(out[0]);
  if (!terminal_.empty()) path_ = link.empty() ? terminal_ : link;
#else
  (void)args;
#endif
}

TSimProcess::~TSimProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!linkDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(linkDir_, ec);
  }
}

int TSimProcess::WaitForExit() {
  using Clock = std::chrono::steady_clock;
  for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped and its number may be reused, so the destructor must not signal it.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

#endif  // _WIN32
