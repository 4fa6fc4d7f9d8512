#include "lists/TsvFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "types/RegularFile.h"
#include "types/Utf8.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tsv {

bool IsUtf8(std::string_view bytes) {
  return ::IsUtf8(bytes);
}

bool ReadFile(const std::filesystem::path& file, std::string& bytes, std::string* refused) {
  std::string why;
  bool isRefused = false;
  const bool ok = ReadRegularFile(file, kMaxListBytes, bytes, why, &isRefused);
  if (refused) *refused = isRefused ? why : std::string();
  return ok;
}

namespace {

namespace fs = std::filesystem;

// The file a save writes: the list itself, or the file its symlinks lead to.
fs::path SaveTarget(const fs::path& file) {
  std::error_code ec;
  fs::path target = file;
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    fs::path link = fs::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

// Eight random letters and digits: no one can know the name before the file is there.
std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random(((uint64_t)seed() << 32) ^ seed());
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

#ifndef _WIN32

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The list rewritten where it stands: the last resort of a folder that takes no new file.
bool RewriteInPlace(const fs::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

#endif

}  // namespace

bool ReplaceFile(const fs::path& file, std::string_view bytes) {
  const fs::path target = SaveTarget(file);
#ifndef _WIN32
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return false;
  // Nobody may write it: the organiser made it read-only, and that holds for root too.
  if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) return false;

  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM || error == EROFS))
      return RewriteInPlace(target, bytes);
    return false;
  }
  // The old file's permissions (and, where allowed, its owner); a new file those of any file
  // the user makes.
  mode_t mode;
  if (exists) {
    mode = old.st_mode & 07777;
    // The old owner too where the system allows it; otherwise the file is the user's own.
    const int ownerKept = ::fchown(fd, old.st_uid, old.st_gid);
    (void)ownerKept;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  ok = WriteAll(fd, bytes) && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
#else
  std::error_code ec;
  fs::path temp = target;
  temp += "." + RandomSuffix() + ".tmp";
  std::FILE* out = std::fopen(temp.string().c_str(), "wbx");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok) {
    fs::rename(temp, target, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
#endif
}

}  // namespace tsv
