/*
 * Builds the table of things that are not files and runs a reader against one of them under a time
 * limit. Each case pairs a function that makes the path with the words expected from the reader. A
 * setup that fails throws, so a broken setup cannot pass for a reader's refusal.
 */
#include "support/NotAFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace fs = std::filesystem;

std::vector<TNotAFile> NotAFileCases(uint64_t limitBytes) {
  std::vector<TNotAFile> cases = {
      {"a pipe",
       [](const fs::path& file) {
         if (::mkfifo(file.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
       },
       "is a pipe, not a file"},
      {"a folder", [](const fs::path& file) { fs::create_directory(file); },
       "is a folder, not a file"},
      {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       "is a device, not a file"},
  };
  // Zero leaves this case out, for a reader that has no limit of its own.
  if (limitBytes > 0) {
    cases.push_back({"a file beyond the limit",
                     [limitBytes](const fs::path& file) {
                       const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                       if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(limitBytes + 1)) != 0)
                         throw std::runtime_error("cannot make a large file");
                       ::close(fd);
                     },
                     "is " + std::to_string(limitBytes + 1) + " bytes, larger than the"});
  }
  return cases;
}

bool ReturnsAtOnce(const fs::path& file, const std::function<void()>& read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
    // get() passes on an exception thrown by `read`, so a failure inside it reaches the test
    // instead of counting as a prompt return.
    done.get();
    return true;
  }
  // A reader blocked in the open of a pipe goes on once a writer opens it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
  done.wait();
  if (fd >= 0) ::close(fd);
  return false;
}
