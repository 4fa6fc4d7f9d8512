// A new file under the first free name of a sequence, through the real file system in a
// temporary folder: whatever stands under a name keeps it, a failure leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logdata/IgcFileSystem.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Larger than the writer's buffer, so that the bytes reach the disk in several writes.
const std::string kBytes = [] {
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += "B" + std::to_string(i) + "\r\n";
  return bytes;
}();

std::string NameOf(const std::string& prefix, int n) {
  return prefix + "f" + std::to_string(n);
}

}  // namespace

TEST(FreeName, TakesTheFirstNameNothingStandsUnder) {
  struct Case {
    const char* legend;
    std::function<void()> setup;  // in the folder, the current directory
    TFreeNameOutcome outcome;
    std::string name;         // the name tried last
    std::string error;        // ErrorText when not written
    std::string prefix = "";  // of every name
    bool appears = false;     // a file takes "f1" while it is written
  };
  const Case cases[] = {
      {"all free", [] {}, fnWRITTEN, "f1", ""},
      {"a file under the first", [] { TempDir::Write("f1", "kept"); }, fnWRITTEN, "f2", ""},
      {"a folder, then a dangling link",
       [] {
         fs::create_directory("f1");
         fs::create_symlink("gone", "f2");
       },
       fnWRITTEN, "f3", ""},
      {"a file that takes the name while this one is written", [] {}, fnWRITTEN, "f2", "", "",
       true},
      {"every name taken",
       [] {
         for (const char* name : {"f1", "f2", "f3"}) TempDir::Write(name, "kept");
       },
       fnALL_TAKEN, "f3", ""},
      {"a path through a regular file", [] { TempDir::Write("plain", "kept"); }, fnNOT_OPENED,
       "plain/f1", std::strerror(ENOTDIR), "plain/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    ScopedCurrentDir here(dir.path());
    c.setup();
    std::vector<std::string> expected = TempDir::Names(dir.path());
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : expected) {
      if (fs::is_regular_file(fs::symlink_status(name)))
        before.emplace_back(name, TempDir::Read(name));
    }

    TRealFileSystem files;
    std::string name;
    const auto write = [&] {
      if (c.appears && name == "f1") TempDir::Write("f1", "theirs");
      return files.Write(kBytes.data(), kBytes.size());
    };
    const TFreeNameOutcome outcome = WriteUnderFreeName(
        files, 3, [&c](int n) { return NameOf(c.prefix, n); }, write, name);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(name, c.name);
    if (c.outcome == fnWRITTEN) {
      EXPECT_EQ(TempDir::Read(name), kBytes);
      expected.push_back(name);
    } else {
      EXPECT_EQ(files.ErrorText(), c.error);
    }
    if (c.appears) {
      EXPECT_EQ(TempDir::Read("f1"), "theirs");
      expected.push_back("f1");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempDir::Names(dir.path()), expected) << "nothing else, no temporary file left";
    for (const auto& [kept, bytes] : before) EXPECT_EQ(TempDir::Read(kept), bytes) << kept;
  }
}

// A write that fails (the system refuses a file beyond 4 KiB, root's too) leaves nothing under the
// name and tries no further name.
TEST(FreeName, AFailedWriteLeavesNothingAndStops) {
  struct Case {
    const char* legend;
    std::vector<std::string> taken;
    std::string name;
  };
  const Case cases[] = {
      {"the first name", {}, "f1"},
      {"after a taken name", {"f1"}, "f2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    for (const std::string& name : c.taken) TempDir::Write(dir / name, "kept");
    const int status = WithFileSizeLimit(4096, dir.path(), [&c] {
      TRealFileSystem files;
      std::string name;
      const TFreeNameOutcome outcome = WriteUnderFreeName(
          files, 3, [](int n) { return NameOf("", n); },
          [&] { return files.Write(kBytes.data(), kBytes.size()); }, name);
      if (outcome != fnNOT_WRITTEN) return 11;
      if (name != c.name) return 12;
      if (files.ErrorText() != std::strerror(EFBIG)) return 13;
      return 0;
    });
    EXPECT_EQ(status, 0) << "255 set-up, 11 outcome, 12 name, 13 reason";
    EXPECT_EQ(TempDir::Names(dir.path()), c.taken) << "nothing new, no temporary file left";
    for (const std::string& name : c.taken) EXPECT_EQ(TempDir::Read(dir / name), "kept");
  }
}
