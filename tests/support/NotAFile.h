// Names that are no regular file, for the readers that must refuse them at once: a pipe, a
// folder, a device, a file beyond a reader's limit. POSIX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct TNotAFile {
  const char* legend;
  // Makes `file` (which is not there yet) what the legend says.
  std::function<void(const std::filesystem::path& file)> make;
  std::string what;  // the reader's words for it ("is a pipe, not a file")
};

// A pipe, a folder and /dev/zero behind a symbolic link; with `limitBytes`, also a file one
// byte beyond it (sparse, so it costs no disk).
std::vector<TNotAFile> NotAFileCases(uint64_t limitBytes);

// Runs `read` on `file`; when it is still waiting after a few seconds (the open of a pipe that
// blocks until a writer comes), a writer opens the pipe so that the test ends, and the result
// is false: a reader that waits is a fault.
bool ReturnsAtOnce(const std::filesystem::path& file, const std::function<void()>& read);
