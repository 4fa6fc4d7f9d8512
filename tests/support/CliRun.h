// The real tarvelo-cli run by the tests of its commands, as a shell runs it in a folder, with
// its exit status and what it printed. Header only.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

struct TCliRun {
  int status = -1;
  std::string out;
};

// The program with `arguments` (shell words) in `dir`, after `before` (shell commands);
// standard error goes along with standard output when `errors`, else is dropped.
inline TCliRun Cli(const std::filesystem::path& dir, const std::string& arguments,
                   bool errors = false, const std::string& before = "") {
  const std::string command = "cd '" + dir.string() + "' && " + before + "'" TARVELO_CLI_PATH "' " +
                              arguments + (errors ? " 2>&1" : " 2>/dev/null");
  TCliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
