/*
 * Lowers RLIMIT_FSIZE with SIGXFSZ ignored, either in a forked child that exits with the result of
 * `act`, or in this process until the object's destructor runs.
 */
#include "support/FileSizeLimit.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

int WithFileSizeLimit(uint64_t limitBytes, const std::filesystem::path& dir,
                      const std::function<int()>& act) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const struct rlimit limit = {static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing
    // _exit skips the atexit handlers and unflushed stdio buffers the child inherited from the
    // parent.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(kFileSizeLimitNotSet);
    ::_exit(act());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TFileSizeLimitHere::TFileSizeLimitHere(uint64_t limitBytes) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  soft_ = limit.rlim_cur;
  handler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing
  // The hard limit stays as it was, since without privilege the destructor could not raise it
  // again.
  limit.rlim_cur = static_cast<rlim_t>(limitBytes);
  set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TFileSizeLimitHere::~TFileSizeLimitHere() {
  struct rlimit limit {};
  if (set_ && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(soft_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // SIG_ERR means no handler was replaced, as when getrlimit failed in the constructor.
  if (handler_ != SIG_ERR) std::signal(SIGXFSZ, handler_);
}
