/*
 * Opens a name, accepts it only as a regular file within a byte limit, and reads it in part or
 * whole, with one version for POSIX and one for Windows. Open must succeed before ReadAt or
 * ReadAll. It stores the limit, which ReadAll applies again to the bytes that really arrive. A
 * failing method keeps its reason through Fail, or through Refuse when the name is there but is no
 * file to read. ReadRegularFile runs the whole sequence for one file.
 */
#include "types/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What a name is when it is not a regular file.
#ifndef _WIN32
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a pipe, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  return "is not a regular file";
}
#endif

constexpr size_t kChunkBytes = 64 * 1024;

}  // namespace

// Only exact multiples are shortened, so no size is ever rounded: 65536 gives "64 kB", 1572864
// gives "1536 kB" because it is no whole number of MB, and 1500 stays "1500 bytes".
std::string SizeText(uint64_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    return std::to_string(bytes / (1024 * 1024)) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " kB";
  return std::to_string(bytes) + " bytes";
}

std::string NotARegularFile(const std::filesystem::path& file) {
#ifndef _WIN32
  struct stat info {};
  // A failed stat also gives the empty text, so an empty answer does not prove that the file
  // exists.
  if (::stat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::string();
  return KindOf(info.st_mode);
#else
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
    return std::string();
  return std::filesystem::is_directory(status) ? "is a folder, not a file"
                                               : "is not a regular file";
#endif
}

TRegularFile::~TRegularFile() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#else
  if (file_) std::fclose(file_);
#endif
}

bool TRegularFile::Fail(std::string why) {
  why_ = std::move(why);
  return false;
}

// Sets the flag that tells a refusal from a plain failure such as a missing name or a read error,
// which goes through Fail alone.
bool TRegularFile::Refuse(std::string why) {
  refused_ = true;
  return Fail(std::move(why));
}

#ifndef _WIN32

bool TRegularFile::Open(const std::filesystem::path& file, uint64_t maxBytes) {
  why_.clear();
  refused_ = false;
  maxBytes_ = maxBytes;
  // Without blocking: the open of a pipe would otherwise wait for a writer. The kind is then
  // read from the file opened, not from the name, so nothing swapped in between is read.
  fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return Fail(std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Fail(std::string("cannot be read: ") + std::strerror(errno));
  // The descriptor stays open after a refusal here or below; the destructor closes it.
  if (!S_ISREG(info.st_mode)) return Refuse(KindOf(info.st_mode));
  size_ = static_cast<uint64_t>(info.st_size);
  if (size_ > maxBytes)
    return Refuse("is " + std::to_string(size_) + " bytes, larger than the " + SizeText(maxBytes) +
                  " allowed");
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

// Reads at an explicit offset without moving the descriptor's own position, so calls may come in
// any order and do not disturb ReadAll.
bool TRegularFile::ReadAt(uint64_t offset, size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  size_t got = 0;
  while (got < count) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    // A signal interrupted the call before any byte came: the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return Fail(std::string("cannot be read: ") + std::strerror(errno));
    }
    // End of the file. The buffer is then cut to what arrived: 100 bytes asked for at offset 950
    // of a 1000-byte file give 50 and still true.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

bool TRegularFile::ReadAll(std::string& bytes) {
  bytes.clear();
  // The size known is only a first guess: a file may grow, and files under /proc say 0.
  bytes.reserve(static_cast<size_t>(size_));
  char buffer[kChunkBytes];
  uint64_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return Fail(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) return true;
    offset += static_cast<uint64_t>(n);
    // Checked before the chunk is appended, so `bytes` never holds more than the limit. A file of
    // exactly the limit passes, as the next read returns 0.
    if (offset > maxBytes_) {
      bytes.clear();
      bytes.shrink_to_fit();
      return Refuse("is larger than the " + SizeText(maxBytes_) + " allowed");
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

#else  // _WIN32: no pipes or devices under a file name; the kind is read from the name.

bool TRegularFile::Open(const std::filesystem::path& file, uint64_t maxBytes) {
  why_.clear();
  refused_ = false;
  maxBytes_ = maxBytes;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (std::filesystem::is_directory(status)) return Refuse("is a folder, not a file");
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return Refuse("is not a regular file");
  file_ = _wfopen(file.c_str(), L"rb");
  if (!file_) return Fail(std::string("cannot be opened: ") + std::strerror(errno));
  const auto size = std::filesystem::file_size(file, ec);
  // A size that cannot be read counts as 0 and passes the check below; ReadAll still holds the
  // limit while reading.
  size_ = ec ? 0 : static_cast<uint64_t>(size);
  if (size_ > maxBytes)
    return Refuse("is " + std::to_string(size_) + " bytes, larger than the " + SizeText(maxBytes) +
                  " allowed");
  return true;
}

bool TRegularFile::ReadAt(uint64_t offset, size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  if (_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0) {
    bytes.clear();
    return Fail("cannot be read");
  }
  bytes.resize(std::fread(bytes.data(), 1, count, file_));
  // A short count from fread means either the end of the file or an error; only ferror tells them
  // apart.
  if (std::ferror(file_)) {
    bytes.clear();
    return Fail("cannot be read");
  }
  return true;
}

bool TRegularFile::ReadAll(std::string& bytes) {
  bytes.clear();
  // ReadAt moves the stream's position, so the whole file is read from an explicit start.
  if (_fseeki64(file_, 0, SEEK_SET) != 0) return Fail("cannot be read");
  char buffer[kChunkBytes];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
    if (bytes.size() + got > maxBytes_) {
      bytes.clear();
      return Refuse("is larger than the " + SizeText(maxBytes_) + " allowed");
    }
    bytes.append(buffer, got);
  }
  if (std::ferror(file_)) {
    bytes.clear();
    return Fail("cannot be read");
  }
  return true;
}

#endif

bool ReadRegularFile(const std::filesystem::path& file, uint64_t maxBytes, std::string& bytes,
                     std::string& why, bool* refused) {
  bytes.clear();
  TRegularFile in;
  // ReadAll runs only when Open succeeded; after a failed Open, `bytes` stays empty.
  const bool ok = in.Open(file, maxBytes) && in.ReadAll(bytes);
  why = in.Why();
  if (refused) *refused = in.Refused();
  return ok;
}
