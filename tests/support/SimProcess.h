// The logger simulator as a child process, for tests on a real pseudo-terminal. POSIX only,
// like the simulator itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class TSimProcess {
 public:
  // Starts tarvelo-sim with `args` and reads the terminal's path from its first line.
  explicit TSimProcess(std::vector<std::string> args);
  // Stops it with SIGTERM.
  ~TSimProcess();
  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // The pseudo-terminal's path; empty when the simulator did not start.
  const std::string& path() const { return path_; }
  pid_t pid() const { return pid_; }

  // Waits (30 s at most) for it to end by itself; its exit status, or -1 when it does not.
  int WaitForExit();

 private:
  pid_t pid_ = -1;
  std::string path_;
};
