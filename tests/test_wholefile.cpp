// The one writer of whole files, under each way of taking a name and each thing that may
// stand under the name; and the same rules reached through the IGC files and the lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logdata/IgcFileSystem.h"
#include "support/FileSizeLimit.h"
#include "support/OrdinaryUser.h"
#include "support/TempDir.h"
#include "types/WholeFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOld = "old content\r\n";
constexpr const char* kNew = "B1200005230000N00000000EA0000000000\r\n";

}  // namespace

// Each row runs in a fresh temporary folder made current, so the short names in the setups are
// relative to it and no row sees another's files. The row is set up, the folder is listed, the
// write is tried, and then the result, the contents, any link and the leftovers are checked.
TEST(WholeFile, EachWayAgainstWhatStandsUnderTheName) {
  using W = TWholeFile;
  struct Case {
    const char* legend;
    W::TWay way;
    std::function<void()> setup;  // in the temporary folder; the name is "f"
    bool written;
    // An errno value, compared through its strerror text, since the writer reports its failure as
    // a string.
    int error;         // when not written
    const char* kept;  // the file that must hold kOld afterwards, or nullptr
    const char* got;   // the file that must hold kNew afterwards, or nullptr
    // Only the last row names another path: "x/f", where x is a regular file and so cannot be
    // walked through.
    const char* name = "f";
  } cases[] = {
      {"new name, create", W::wfCREATE, [] {}, true, 0, nullptr, "f"},
      {"new name, replace", W::wfREPLACE, [] {}, true, 0, nullptr, "f"},
      {"a file, create", W::wfCREATE, [] { TempDir::Write("f", kOld); }, false, EEXIST, "f",
       nullptr},
      {"a dangling link, create", W::wfCREATE, [] { fs::create_symlink("gone", "f"); }, false,
       EEXIST, nullptr, nullptr},
      {"a file, replace", W::wfREPLACE, [] { TempDir::Write("f", kOld); }, true, 0, nullptr, "f"},
      {"a link, replace: its target", W::wfREPLACE,
       [] {
         // The new content has to land in real/f, while f itself stays a link; replacing the link
         // by a file would leave the old content in real/f.
         fs::create_directory("real");
         TempDir::Write("real/f", kOld);
         fs::create_symlink("real/f", "f");
       },
       true, 0, nullptr, "real/f"},
      {"a dangling link, replace: its target made", W::wfREPLACE,
       [] { fs::create_symlink("made", "f"); }, true, 0, nullptr, "made"},
      {"a loop of links", W::wfREPLACE, [] { fs::create_symlink("f", "f"); }, false, ELOOP, nullptr,
       nullptr},
      {"no one may write it, even root", W::wfREPLACE_OR_DEVICE,
       [] {
         TempDir::Write("f", kOld);
         // No write bit is set for anyone. Root could open such a file for writing all the same,
         // so under root the EACCES cannot come from the system's own permission check.
         fs::permissions("f", fs::perms::owner_read | fs::perms::others_read);
       },
       false, EACCES, "f", nullptr},
      {"a folder", W::wfREPLACE_OR_DEVICE, [] { fs::create_directory("f"); }, false, EISDIR,
       nullptr, nullptr},
      {"a device, replace", W::wfREPLACE, [] { fs::create_symlink("/dev/null", "f"); }, false,
       EINVAL, nullptr, nullptr},
      {"a device, replace or device", W::wfREPLACE_OR_DEVICE,
       [] { fs::create_symlink("/dev/null", "f"); }, true, 0, nullptr, nullptr},
      {"a full device", W::wfREPLACE_OR_DEVICE, [] { fs::create_symlink("/dev/full", "f"); }, false,
       ENOSPC, nullptr, nullptr},
      {"a path through a regular file", W::wfREPLACE, [] { TempDir::Write("x", kOld); }, false,
       ENOTDIR, "x", nullptr, "x/f"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ScopedCurrentDir in(dir.path());
    c.setup();
    // Listed after the setup, so that a failed write can be held to leaving exactly the names the
    // setup made.
    const std::vector<std::string> before = TempDir::Names(dir.path());
    // This looks at the link itself and does not follow it, so it is true for dangling links and
    // for the loop as well.
    const bool wasLink = fs::is_symlink("f");
    std::string error;
    EXPECT_EQ(WriteWholeFile(c.name, kNew, c.way, &error), c.written) << c.legend;
    if (!c.written) {
      EXPECT_EQ(error, std::strerror(c.error)) << c.legend;
      EXPECT_EQ(TempDir::Names(dir.path()), before)
          << c.legend << ": nothing left, nothing removed";
    } else {
      EXPECT_TRUE(error.empty()) << c.legend << ": " << error;
    }
    if (c.kept) {
      EXPECT_EQ(TempDir::Read(c.kept), kOld) << c.legend;
    }
    if (c.got) {
      EXPECT_EQ(TempDir::Read(c.got), kNew) << c.legend;
    }
    if (wasLink) {
      EXPECT_TRUE(fs::is_symlink("f")) << c.legend << ": the link stays";
    }
    // The walk goes into subfolders, since a temporary file may stand beside a link's target, as
    // in real/. The whole path is searched, so the temporary folder's own path must not contain
    // ".tmp" either.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos)
          << c.legend << ": " << entry.path() << " left";
  }
}

TEST(WholeFile, AReplacementKeepsPermissionsAndOwner) {
  TempDir dir;
  ScopedCurrentDir in(dir.path());
  TempDir::Write("f", kOld);
  // Mode 0640, which differs from the 0644 a new file gets under the common umask 022, so a mode
  // that was not carried over shows.
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("f", mode);
  // Only root may give a file to another owner. An ordinary user's run can check no more than that
  // the file is still the user's own.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("f", 65534, 65534), 0);
  }
  ASSERT_TRUE(WriteWholeFile("f", kNew, TWholeFile::wfREPLACE));
  EXPECT_EQ(TempDir::Read("f"), kNew);
  EXPECT_EQ(fs::status("f").permissions(), mode);
  struct stat st {};
  ASSERT_EQ(::stat("f", &st), 0);
  EXPECT_EQ(st.st_uid, root ? 65534u : ::geteuid()) << "the owner kept where one may";
  EXPECT_EQ(st.st_gid, root ? 65534u : ::getegid());
}

TEST(WholeFile, AFileWrittenOnlyInPartLeavesTheOldOneAsItWas) {
  // A size limit stops root too: the write beyond it fails (SIGXFSZ ignored, EFBIG instead).
  TempDir dir;
  ScopedCurrentDir in(dir.path());
  TempDir::Write("f", kOld);
  // The block is 102400 bytes against a limit of 4096, so it cannot be written in full. The result
  // of Write is not looked at: the failure has to be kept until Close reports it.
  const int status = WithFileSizeLimit(4096, dir.path(), [] {
    TWholeFile file;
    const std::string block(100 * 1024, 'B');
    const bool opened = file.Open("f", TWholeFile::wfREPLACE);
    file.Write(block);
    // Each outcome has its own number: 3 when the file did not open, 1 when Close claimed success,
    // 2 when it failed with another error, and 0 for the expected EFBIG.
    return !opened ? 3 : file.Close() ? 1 : file.Error() == EFBIG ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "the close says the write failed, with EFBIG";
  EXPECT_EQ(TempDir::Read("f"), kOld);
  // The old file must be the only name left, so the part already written may not stay behind under
  // a name of its own.
  EXPECT_EQ(TempDir::Names(dir.path()), std::vector<std::string>{"f"});
}

TEST(WholeFile, AReadOnlyFolderRewritesAWritableFileInPlaceForIgcFilesToo) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // an ordinary user may come in
  const fs::path folder = dir / "shared";
  fs::create_directory(folder);
  TempDir::Write(folder / "f.igc", kOld);
  // All permissions less the three execute bits is 0666: anyone may write the file, though not
  // everyone may add names to its folder.
  fs::permissions(folder / "f.igc", fs::perms::all & ~fs::perms::owner_exec &
                                        ~fs::perms::group_exec & ~fs::perms::others_exec);
  // Without write permission on the folder no new file can be made beside f.igc and renamed over
  // it, which leaves writing in place. Root's run needs no change here: under the usual umask
  // others cannot write in a folder root made.
  if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string name = (folder / "f.igc").string();
  const std::optional<bool> written = AsOrdinaryUser([&] {
    TRealFileSystem files;
    if (!files.OpenTruncate(name)) return false;
    // Written in pieces, as the records of a flight are: none reaches the file before Close.
    const std::string text = kNew;
    files.Write(text.data(), 10);
    // Read between the two pieces: the first 10 bytes must not have reached the file yet, nor may
    // opening have emptied it.
    if (TempDir::Read(name) != kOld) return false;
    files.Write(text.data() + 10, text.size() - 10);
    return files.Close();
  });
  // Write permission comes back before the skip below can leave the test, because files in a
  // folder without it cannot be removed by an ordinary user.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  if (!written) GTEST_SKIP() << "could not run as an ordinary user";
  EXPECT_TRUE(*written);
  EXPECT_EQ(TempDir::Read(folder / "f.igc"), kNew);
  EXPECT_EQ(TempDir::Names(folder), std::vector<std::string>{"f.igc"});
}
