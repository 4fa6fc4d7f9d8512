// Where the IGC files go: one output file at a time, names relative to the working folder,
// behind an interface so that tests can see every write or make one fail. A file under its
// name is always whole: the official, the register and a scorer take any .igc in the folder for
// a flight, so the real one writes a hidden temporary file beside it and gives it the name only
// once every byte is on the disk. It holds its output in a buffer so that the many short
// records of a long track cost few system calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "types/WholeFile.h"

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

// The real file system (POSIX or Win32): the files are written by the one writer of whole
// files (types/WholeFile.h), which says how each takes its name:
// - OpenTruncate: in the place of any file of that name (TWholeFile::wfREPLACE_OR_DEVICE: a
//   symbolic link is followed, a device or a pipe written directly, the replaced file's
//   permissions and owner kept, a file no one may write refused);
// - OpenExclusive: only if no file has the name (TWholeFile::wfCREATE); a file that took the
//   name meanwhile is kept (NameTaken).
// A file still open when another is opened or the object is destroyed was never closed by its
// writer, so it is dropped, not committed.
// Each name is taken in `folder`, the working folder (empty: the process's current directory),
// so that the names kept and printed stay the files' own.
class TRealFileSystem : public TIgcFileSystem, protected TWholeFile {
 public:
  explicit TRealFileSystem(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}
  ~TRealFileSystem() override = default;

  bool Exists(const std::string& name) override;
  TOpenResult OpenExclusive(const std::string& name) override;
  bool OpenTruncate(const std::string& name) override;
  bool Write(const char* data, size_t size) override;
  bool Close() override;
  bool NameTaken() const override { return TWholeFile::NameTaken(); }
  std::string ErrorText() const override { return TWholeFile::ErrorText(); }

  // The temporary file being written; empty when none is.
  using TWholeFile::TemporaryName;

 protected:
  // The ways of naming a new file, for tests that play a file system without them.
  using TWholeFile::LinkNew;
  using TWholeFile::RenameNew;

 private:
  // `name` in the working folder (a whole path stays as it is).
  std::string InFolder(const std::string& name) const;
  std::filesystem::path folder_;
};

// What became of a file written under the first free name of a sequence.
enum TFreeNameOutcome {
  fnWRITTEN,      // whole, under `name`
  fnNOT_OPENED,   // `name` could not be started (a path through a file, a folder that takes none)
  fnNOT_WRITTEN,  // a write or the naming of `name` failed: nothing is left under it
  fnALL_TAKEN,    // every name of the sequence is taken; `name` is the last
};

// Writes a new file under the first of `count` names, `nameOf(1)` to `nameOf(count)`, that
// nothing has: a name a file, a folder or a link (a dangling one too) stands under is passed
// by, and so is one that a file takes while this one is written (the file gets its name only
// whole, and never over another). `write` writes the bytes into the open file and says false
// when a write of `files` failed (the file system then keeps the file from its name); the file
// is closed here. `name` is set to each name as it is tried. On a failure `files.ErrorText()`
// says why, and the names after it are not tried.
TFreeNameOutcome WriteUnderFreeName(TIgcFileSystem& files, int count,
                                    const std::function<std::string(int)>& nameOf,
                                    const std::function<bool()>& write, std::string& name);
