#include "logdata/IgcFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int OpenFile(const std::string& name, int flags) {
  int fd = -1;
  if (_sopen_s(&fd, name.c_str(), flags | _O_WRONLY | _O_BINARY, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0)
    return -1;
  return fd;
}
constexpr int kCreateNew = _O_CREAT | _O_EXCL;
constexpr int kCreateOrEmpty = _O_CREAT | _O_TRUNC;
long WriteSome(int fd, const char* data, size_t size) {
  const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
  return _write(fd, data, chunk);
}
void CloseFile(int fd) {
  _close(fd);
}
#else
int OpenFile(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
constexpr int kCreateNew = O_CREAT | O_EXCL;
constexpr int kCreateOrEmpty = O_CREAT | O_TRUNC;
long WriteSome(int fd, const char* data, size_t size) {
  return static_cast<long>(::write(fd, data, size));
}
void CloseFile(int fd) {
  ::close(fd);
}
#endif

}  // namespace

TRealFileSystem::~TRealFileSystem() {
  if (fd_ >= 0) Close();
}

std::string TRealFileSystem::ErrorText() const {
  return error_ == 0 ? std::string() : std::string(std::strerror(error_));
}

bool TRealFileSystem::Exists(const std::string& name) {
  error_ = 0;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

TIgcFileSystem::TOpenResult TRealFileSystem::OpenExclusive(const std::string& name) {
  if (fd_ >= 0) Close();
  fd_ = OpenFile(name, kCreateNew);
  error_ = fd_ < 0 ? errno : 0;
  if (fd_ < 0) return error_ == EEXIST ? orEXISTS : orFAILED;
  used_ = 0;
  return orOPENED;
}

bool TRealFileSystem::OpenTruncate(const std::string& name) {
  if (fd_ >= 0) Close();
  fd_ = OpenFile(name, kCreateOrEmpty);
  error_ = fd_ < 0 ? errno : 0;
  used_ = 0;
  return fd_ >= 0;
}

bool TRealFileSystem::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const long written = WriteSome(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool TRealFileSystem::Flush() {
  const size_t pending = used_;
  used_ = 0;  // bytes that could not be written are dropped, not offered again
  return WriteAll(buffer_.get(), pending);
}

bool TRealFileSystem::Write(const char* data, size_t size) {
  if (fd_ < 0) return false;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  bool ok = true;
  if (size > kBufferSize - used_) ok = Flush();
  if (size >= kBufferSize) return WriteAll(data, size) && ok;
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
  return ok;
}

bool TRealFileSystem::Close() {
  if (fd_ < 0) return false;
  const bool ok = Flush();
  CloseFile(fd_);
  fd_ = -1;
  return ok;
}
