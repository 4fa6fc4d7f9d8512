// The logger simulator as a child process, for tests on a real pseudo-terminal. POSIX only,
// like the simulator itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class TSimProcess {
 public:
  // Starts tarvelo-sim with `args` and reads the terminal's path from its first line.
  //
  // The program under test is given a link of this simulator's own (the one in `args`, or one
  // in a folder of its own), not the terminal: once the simulator ends, its terminal's number
  // is soon given to another test's simulator, and a program still trying the old path every
  // second would open that one too and read the bytes meant for the other test's program,
  // which then reads nothing where it was told there was something, and takes its line for
  // hung up. The link goes with the simulator. A serial device (--device) is the test's own
  // and is given as it is.
  explicit TSimProcess(std::vector<std::string> args);
  // Stops it with SIGTERM.
  ~TSimProcess();
  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // The path the program under test opens: the link; empty when the simulator did not start.
  const std::string& path() const { return path_; }
  // The terminal (or device) the simulator runs on, as it named it.
  const std::string& terminal() const { return terminal_; }
  pid_t pid() const { return pid_; }

  // Waits (30 s at most) for it to end by itself; its exit status, or -1 when it does not.
  int WaitForExit();

 private:
  pid_t pid_ = -1;
  std::string path_;
  std::string terminal_;
  std::string linkDir_;  // made for the link of its own, removed at the end
};
