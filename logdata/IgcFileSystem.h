// Where the IGC files go: one output file at a time, names relative to the working directory,
// behind an interface so that tests can see every write or make one fail. The real one holds
// its output in a buffer so that the many short records of a long track cost few system calls.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TIgcFileSystem {
 public:
  enum TOpenResult { orOPENED, orEXISTS, orFAILED };

  virtual ~TIgcFileSystem() = default;
  // True when a file of that name can be opened for reading.
  virtual bool Exists(const std::string& name) = 0;
  // Creates a new file; never opens or replaces one that is already there (orEXISTS).
  virtual TOpenResult OpenExclusive(const std::string& name) = 0;
  // Creates the file or empties an existing one.
  virtual bool OpenTruncate(const std::string& name) = 0;
  // False when the bytes could not be written (or, if the file is buffered, when the bytes
  // held back before them could not).
  virtual bool Write(const char* data, size_t size) = 0;
  // Closes the open file; false when bytes still held back could not be written.
  virtual bool Close() = 0;
  // Why the last open or write failed, in the system's words; empty when it did not.
  virtual std::string ErrorText() const { return {}; }
};

// The real file system (POSIX or Win32), with its own output buffer.
class TRealFileSystem : public TIgcFileSystem {
 public:
  TRealFileSystem() = default;
  ~TRealFileSystem() override;
  TRealFileSystem(const TRealFileSystem&) = delete;
  TRealFileSystem& operator=(const TRealFileSystem&) = delete;

  bool Exists(const std::string& name) override;
  TOpenResult OpenExclusive(const std::string& name) override;
  bool OpenTruncate(const std::string& name) override;
  bool Write(const char* data, size_t size) override;
  bool Close() override;
  std::string ErrorText() const override;

 private:
  bool Flush();
  bool WriteAll(const char* data, size_t size);

  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  int error_ = 0;  // errno of the last failure since the last open
};
