#include "types/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Eight random letters and digits: nobody can know the temporary name before it is there.
std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed());
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

// `.<name>.<random>.tmp` in the folder of `target`: hidden, and no reader takes it for an
// IGC file.
std::string TemporaryNameFor(const std::string& target) {
#ifdef _WIN32
  const size_t slash = target.find_last_of("/\\:");
#else
  const size_t slash = target.rfind('/');
#endif
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, base) + "." + target.substr(base) + "." + RandomSuffix() + ".tmp";
}

constexpr int kTemporaryAttempts = 100;

#ifdef _WIN32

int OpenFile(const std::string& name, int flags) {
  int fd = -1;
  if (_sopen_s(&fd, name.c_str(), flags | _O_WRONLY | _O_BINARY, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0)
    return -1;
  return fd;
}
constexpr int kCreateNew = _O_CREAT | _O_EXCL;
long WriteSome(int fd, const char* data, size_t size) {
  const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
  return _write(fd, data, chunk);
}
int SyncFile(int fd) {
  return _commit(fd) == 0 ? 0 : errno;
}
int CloseFile(int fd) {
  return _close(fd) == 0 ? 0 : errno;
}
void RemoveFile(const std::string& name) {
  _unlink(name.c_str());
}
std::wstring Wide(const std::string& name) {
  const int size = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  std::wstring wide(size > 0 ? static_cast<size_t>(size) : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), size);
  if (!wide.empty()) wide.pop_back();  // the terminating zero
  return wide;
}
int MoveTo(const std::string& from, const std::string& to, DWORD flags) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return EEXIST;
  if (error == ERROR_ACCESS_DENIED) return EACCES;
  return EIO;
}
void SyncFolderOf(const std::string&) {}

#else

int OpenFile(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
constexpr int kCreateNew = O_CREAT | O_EXCL | O_NOFOLLOW;
long WriteSome(int fd, const char* data, size_t size) {
  return static_cast<long>(::write(fd, data, size));
}
int SyncFile(int fd) {
  return ::fsync(fd) == 0 ? 0 : errno;
}
int CloseFile(int fd) {
  // Linux closes the descriptor even when interrupted; EINTR is no lost byte.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}
void RemoveFile(const std::string& name) {
  ::unlink(name.c_str());
}
// The new name recorded in the folder, so that it survives a power cut too.
void SyncFolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
// The errors of a file system that cannot do this way of naming at all (FAT has no hard
// links, some network and FUSE file systems no rename that refuses to replace).
bool NoSuchWay(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV ||
         error == EINVAL || error == ENOSYS;
}

#endif

// 0, or the errno of the write that failed (ENOSPC for a write that wrote nothing).
int WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    const long written = WriteSome(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

#ifndef _WIN32
// The file a replacement writes: the name itself, or the file its symbolic links lead to
// (a dangling link's target is the file made). A loop of links ends after 40 hops, and the
// open then fails with the system's ELOOP.
std::string FollowLinks(std::string name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t got = ::readlink(name.c_str(), link.data(), link.size());
    if (got <= 0 || static_cast<size_t>(got) >= link.size()) return name;
    link.resize(static_cast<size_t>(got));
    const size_t slash = name.rfind('/');
    name = link[0] == '/' || slash == std::string::npos ? link : name.substr(0, slash + 1) + link;
  }
  return name;
}
#endif

}  // namespace

TWholeFile::~TWholeFile() {
  Drop();
}

std::string TWholeFile::ErrorText() const {
  return error_ == 0 ? std::string() : std::string(std::strerror(error_));
}

bool TWholeFile::Fail(int error) {
  error_ = error;
  return false;
}

void TWholeFile::Drop() {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  if (!temp_.empty()) RemoveFile(temp_);
  temp_.clear();
  commit_ = cmNONE;
  used_ = 0;
  inPlace_ = false;
  held_.clear();
  held_.shrink_to_fit();
}

// What stands under the name of a replacement: false when it may not be replaced; `fd_` open
// when it is a device written directly; `keepOld` when a regular file is there.
bool TWholeFile::StartReplace(TWay way, bool& keepOld) {
#ifdef _WIN32
  (void)way;
  struct _stat64 old {};
  if (_stat64(target_.c_str(), &old) == 0) {
    if (old.st_mode & _S_IFDIR) return Fail(EISDIR);
    keepOld = true;
  }
  return true;
#else
  target_ = FollowLinks(target_);
  struct stat old {};
  if (::stat(target_.c_str(), &old) != 0) return errno == ENOENT ? true : Fail(errno);
  if (S_ISDIR(old.st_mode)) return Fail(EISDIR);
  if (!S_ISREG(old.st_mode)) {
    if (way != wfREPLACE_OR_DEVICE) return Fail(EINVAL);
    // A device or a pipe: there is no file to replace, the bytes go to it directly.
    fd_ = OpenFile(target_, O_TRUNC);
    if (fd_ < 0) return Fail(errno);
    commit_ = cmDIRECT;
    return true;
  }
  // Nobody may write it: the organiser made it read-only, and that holds for root too.
  if ((old.st_mode & 0222) == 0) return Fail(EACCES);
  // Emptying it would have needed leave to write it; that holds for its replacement.
  if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
  keepOld = true;
  return true;
#endif
}

bool TWholeFile::Open(const std::string& name, TWay way) {
  Drop();
  error_ = 0;
  failed_ = false;
  nameTaken_ = false;
  target_ = name;
  bool keepOld = false;
  if (way == wfCREATE) {
#ifdef _WIN32
    struct _stat64 old {};
    if (_stat64(name.c_str(), &old) == 0) return Fail(EEXIST);
#else
    struct stat old {};
    // Anything of that name, a dangling link too, is someone's.
    if (::lstat(name.c_str(), &old) == 0) return Fail(EEXIST);
#endif
  } else {
    if (!StartReplace(way, keepOld)) return false;
    if (commit_ == cmDIRECT) return true;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts && fd_ < 0; ++attempt) {
    temp_ = TemporaryNameFor(target_);
    fd_ = OpenFile(temp_, kCreateNew);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno == EEXIST ? EAGAIN : errno;  // EEXIST would say the name is taken
    temp_.clear();
#ifndef _WIN32
    // A folder that takes no new file, around a file that may be written: rewritten where
    // it stands at Close.
    if (keepOld && (error == EACCES || error == EPERM || error == EROFS)) {
      inPlace_ = true;
      commit_ = cmREPLACE;
      return true;
    }
#endif
    return Fail(error);
  }
#ifndef _WIN32
  if (keepOld) {
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) {
      // The old owner where the system allows it; otherwise the file is the user's own.
      const int ownerKept = ::fchown(fd_, old.st_uid, old.st_gid);
      (void)ownerKept;
      ::fchmod(fd_, old.st_mode & 07777);
    }
  }
#endif
  commit_ = way == wfCREATE ? cmNEW : cmREPLACE;
  return true;
}

bool TWholeFile::WriteAll(const char* data, size_t size) {
  const int error = WriteAllTo(fd_, data, size);
  if (error == 0) return true;
  error_ = error;
  failed_ = true;
  return false;
}

bool TWholeFile::Flush() {
  const size_t pending = used_;
  used_ = 0;  // bytes that could not be written are dropped, not offered again
  return WriteAll(buffer_.get(), pending);
}

bool TWholeFile::Write(const char* data, size_t size) {
  if (inPlace_) {
    held_.append(data, size);
    return true;
  }
  if (fd_ < 0) return false;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  bool ok = true;
  if (size > kBufferSize - used_) ok = Flush();
  if (size >= kBufferSize) return WriteAll(data, size) && ok;
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
  return ok;
}

int TWholeFile::LinkNew(const std::string& from, const std::string& to) {
#ifdef _WIN32
  (void)from;
  (void)to;
  return ENOSYS;
#else
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

int TWholeFile::RenameNew(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveTo(from, to, 0);
#elif defined(__linux__) && defined(RENAME_NOREPLACE)
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
#else
  (void)from;
  (void)to;
  return ENOSYS;
#endif
}

// The last way: the name created exclusively and the bytes copied into it. A failure removes
// the copy, which is ours since the creation was exclusive.
int TWholeFile::CopyNew() {
#ifdef _WIN32
  return ENOSYS;
#else
  const int out = OpenFile(target_, kCreateNew);
  if (out < 0) return errno;
  int error = 0;
  const int in = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) error = errno;
  char chunk[16 * 1024];
  while (error == 0) {
    const ssize_t got = ::read(in, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    error = WriteAllTo(out, chunk, static_cast<size_t>(got));
  }
  if (in >= 0) ::close(in);
  if (error == 0) error = SyncFile(out);
  const int closed = CloseFile(out);
  if (error == 0) error = closed;
  if (error != 0) {
    RemoveFile(target_);
    return error;
  }
  RemoveFile(temp_);
  return 0;
#endif
}

int TWholeFile::CommitNew() {
#ifdef _WIN32
  return RenameNew(temp_, target_);
#else
  int error = LinkNew(temp_, target_);
  if (error == 0) {
    RemoveFile(temp_);
    return 0;
  }
  if (!NoSuchWay(error)) return error;
  error = RenameNew(temp_, target_);
  if (error == 0 || !NoSuchWay(error)) return error;
  return CopyNew();
#endif
}

// The file rewritten where it stands, the last resort of a folder that takes no new file: a
// failure here can leave it partly written, which is why every other way comes first.
int TWholeFile::RewriteInPlace() {
#ifdef _WIN32
  return ENOSYS;
#else
  const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  int error = WriteAllTo(fd, held_.data(), held_.size());
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(held_.size())) != 0) error = errno;
  if (error == 0) error = SyncFile(fd);
  const int closed = CloseFile(fd);
  return error == 0 ? closed : error;
#endif
}

bool TWholeFile::Close() {
  if (!IsOpen()) return false;
  nameTaken_ = false;
  int error = 0;
  if (inPlace_) {
    error = RewriteInPlace();
  } else {
    Flush();
    error = failed_ ? error_ : 0;
    if (error == 0 && commit_ != cmDIRECT) error = SyncFile(fd_);
    const int closed = CloseFile(fd_);
    fd_ = -1;
    if (error == 0) error = closed;
    if (error == 0) {
      switch (commit_) {
        case cmNEW:
          error = CommitNew();
          nameTaken_ = error == EEXIST;
          break;
        case cmREPLACE:
#ifdef _WIN32
          error = MoveTo(temp_, target_, MOVEFILE_REPLACE_EXISTING);
#else
          error = ::rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
#endif
          break;
        case cmDIRECT:
        case cmNONE:
          break;
      }
      if (error == 0 && commit_ != cmDIRECT) {
        temp_.clear();  // it is the file under the name now, or gone
        SyncFolderOf(target_);
      }
    }
  }
  if (error != 0) error_ = error;
  Drop();
  return error == 0;
}

bool WriteWholeFile(const std::string& name, std::string_view bytes, TWholeFile::TWay way,
                    std::string* error) {
  TWholeFile file;
  const bool ok = file.Open(name, way) && file.Write(bytes) && file.Close();
  if (error) *error = ok ? std::string() : file.ErrorText();
  return ok;
}
