// Running a piece of a test where files cannot grow beyond a size (POSIX): the one way to make
// a write fail that stops root too.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>

// The status a child gives when its limit or its folder could not be set.
inline constexpr int kFileSizeLimitNotSet = 255;

// Runs `act` in a child process, in `dir`, whose files may grow to `limitBytes` at the most; a
// write beyond fails (EFBIG) instead of killing it. What `act` returns (0 to 254) is the
// child's exit status, and the result; kFileSizeLimitNotSet when the limit or the folder could
// not be set; -1 when the child could not be started or did not end by itself.
int WithFileSizeLimit(uint64_t limitBytes, const std::filesystem::path& dir,
                      const std::function<int()>& act);

// While the object lives, the files of this process (of every thread) may grow to `limitBytes`
// at the most; a write beyond fails (EFBIG) instead of killing it. For a test whose writes run on
// a thread of the program's own, where a child process would not do. Set() is false when the
// limit could not be set.
class TFileSizeLimitHere {
 public:
  explicit TFileSizeLimitHere(uint64_t limitBytes);
  ~TFileSizeLimitHere();
  TFileSizeLimitHere(const TFileSizeLimitHere&) = delete;
  TFileSizeLimitHere& operator=(const TFileSizeLimitHere&) = delete;
  bool Set() const { return set_; }

 private:
  bool set_ = false;
  uint64_t soft_ = 0;  // the limit before
  void (*handler_)(int) = SIG_ERR;
};
