// Reading the files that the desk is given by name (the competition lists, IGC files of any
// logger) so that a name that is no file cannot hang or exhaust the program: only a regular
// file is read. A pipe (FIFO) would block the open until a writer comes, a device such as
// /dev/zero never ends, a folder has no bytes; each is refused at once. A file beyond the
// limit its reader states is refused before it is read. Standard library and POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class TRegularFile {
 public:
  TRegularFile() = default;
  ~TRegularFile();
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // Opens `file` for reading when it is a regular file (after its symbolic links) of at most
  // `maxBytes` bytes; otherwise false, and Why() says what it is instead. The check is made on
  // the file opened, so that nothing put in its place meanwhile is read.
  bool Open(const std::filesystem::path& file, uint64_t maxBytes);
  // Bytes at `offset`, at most `count` of them (fewer at the end of the file); false on a
  // read error.
  bool ReadAt(uint64_t offset, size_t count, std::string& bytes);
  // The whole file. A file that grows beyond the limit while it is read is refused all the
  // same, so the limit holds for files whose size is not known beforehand (under /proc).
  bool ReadAll(std::string& bytes);
  // The size when it was opened.
  uint64_t Size() const { return size_; }
  // Why the last call failed, in words that follow the file's name: "is a folder", "is 70000000
  // bytes, larger than the 64 MB allowed", "cannot be opened: Permission denied".
  const std::string& Why() const { return why_; }
  // The name is there but is no file to read: not a regular file, or beyond the limit.
  bool Refused() const { return refused_; }

 private:
  bool Fail(std::string why);
  bool Refuse(std::string why);

#ifndef _WIN32
  int fd_ = -1;
#else
  std::FILE* file_ = nullptr;
#endif
  uint64_t size_ = 0;
  uint64_t maxBytes_ = 0;
  std::string why_;
  bool refused_ = false;
};

// The whole of `file` when it is a regular file of at most `maxBytes`; false with the reason
// (and `refused` set when the name is there but is no file to read, see Refused).
bool ReadRegularFile(const std::filesystem::path& file, uint64_t maxBytes, std::string& bytes,
                     std::string& why, bool* refused = nullptr);

// What is under `file` when it is there but is no regular file (after its symbolic links), in
// the words of Why(): "is a pipe, not a file". Empty for a regular file, a name not there, or
// one that cannot be looked at. For the writers, which must not open such a name either.
std::string NotARegularFile(const std::filesystem::path& file);

// "64 MB", "512 kB": a limit in words.
std::string SizeText(uint64_t bytes);
