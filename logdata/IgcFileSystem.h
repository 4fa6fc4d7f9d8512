// Where the IGC files go: one output file at a time, names relative to the working directory,
// behind an interface so that tests can see every write or make one fail. A file under its
// name is always whole: the official, the register and a scorer take any .igc in the folder for
// a flight, so the real one writes a hidden temporary file beside it and gives it the name only
// once every byte is on the disk. It holds its output in a buffer so that the many short
// records of a long track cost few system calls.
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
  // Starts a new file; never opens or replaces one that is already there (orEXISTS).
  virtual TOpenResult OpenExclusive(const std::string& name) = 0;
  // Starts the file that takes the place of any file of that name.
  virtual bool OpenTruncate(const std::string& name) = 0;
  // False when the bytes could not be written (or, if the file is buffered, when the bytes
  // held back before them could not).
  virtual bool Write(const char* data, size_t size) = 0;
  // Ends the open file: true when every byte written since the open is in the file under its
  // name. False when a write failed or the file could not be given its name; the real file
  // system then leaves nothing under the name (and an existing file there as it was).
  virtual bool Close() = 0;
  // True when the last Close of a file started by OpenExclusive failed only because a file of
  // that name appeared after the open: someone else has the name, so a caller looking for a
  // free name tries the next one.
  virtual bool NameTaken() const { return false; }
  // Why the last open, write or close failed, in the system's words; empty when it did not.
  virtual std::string ErrorText() const { return {}; }
};

// The real file system (POSIX or Win32), with its own output buffer. The output goes into
// `.<name>.<8 random characters>.tmp` beside the name, created exclusively with the
// permissions of any new file (0666 less the umask; an existing file's permissions when it is
// replaced). Close flushes and syncs it, then commits it:
// - OpenTruncate: renamed over the name, replacing any file there. A symbolic link is followed
//   and its target replaced; a name that is a device or a pipe is written directly, as there
//   is no file to replace.
// - OpenExclusive: given the name only if no file has it: a hard link then the temporary name
//   removed; where the file system has no hard links, a rename that refuses to replace, or
//   else an exclusive creation and a copy. A file that took the name meanwhile is kept
//   (NameTaken).
// On any failure the temporary file is removed. A file still open when another is opened or
// the object is destroyed was never closed by its writer, so it is dropped, not committed.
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
  bool NameTaken() const override { return nameTaken_; }
  std::string ErrorText() const override;

  // The temporary file being written; empty when none is.
  const std::string& TemporaryName() const { return temp_; }

 protected:
  // The two ways of giving the written file a name without replacing another, each 0 or the
  // system's error number; a file system without them answers EPERM, ENOTSUP, EXDEV or
  // EINVAL and the next way is tried. Tests make them fail as such a file system does.
  virtual int LinkNew(const std::string& from, const std::string& to);
  virtual int RenameNew(const std::string& from, const std::string& to);

 private:
  enum TCommit { cmNONE, cmNEW, cmREPLACE, cmDIRECT };

  bool Start(const std::string& name, TCommit commit);
  void Drop();
  int CommitNew();
  int CopyNew();
  bool Flush();
  bool WriteAll(const char* data, size_t size);

  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_ = -1;
  TCommit commit_ = cmNONE;
  std::string target_;  // the name the file gets
  std::string temp_;    // the name it is written under until then
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;     // a write since the open failed
  bool nameTaken_ = false;  // see NameTaken
  int error_ = 0;           // errno of the last failure since the last open
};
