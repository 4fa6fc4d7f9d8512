// A file written whole or not at all: the one writer behind the competition lists and the IGC
// files. A file under its name is always whole, because the official, the register and a
// scorer take whatever they find under a name for the real thing. The bytes go to a hidden
// temporary file beside the name, `.<name>.<8 random characters>.tmp`, created exclusively
// (nothing planted there is written through); Close flushes and syncs it, gives it the name,
// and syncs the folder so that the new name survives a power cut too. On any failure the
// temporary file is removed and whatever stood under the name is left as it was. Standard
// library, POSIX and Win32 only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TWholeFile {
 public:
  // How the file takes its name.
  enum TWay {
    // Only if nothing has the name (a dangling link neither): a hard link then the temporary
    // name removed; where the file system has no hard links, a rename that refuses to
    // replace, or else an exclusive creation and a copy. A file that took the name meanwhile
    // is kept (NameTaken).
    wfCREATE,
    // In the place of a regular file of that name, or new. The file it replaces gives its
    // permissions and, where the system allows, its owner. A symbolic link is followed and
    // its target replaced; the link stays. A file that gives no one the right to write (mode
    // 0444 and the like) is refused, even to an administrator. A device, a pipe or a folder
    // under the name is refused. In a folder that takes no new file, a writable file is
    // rewritten in place at Close, its bytes held until then.
    wfREPLACE,
    // As wfREPLACE, but a device or a pipe under the name is written directly, as there is
    // no file to replace (an output given on purpose, /dev/null).
    wfREPLACE_OR_DEVICE,
  };

  TWholeFile() = default;
  // A file still open was never closed by its writer: it is dropped, not given its name.
  virtual ~TWholeFile();
  TWholeFile(const TWholeFile&) = delete;
  TWholeFile& operator=(const TWholeFile&) = delete;

  // Starts the file that is to have `name`; a file still open is dropped first. False when
  // it cannot be started; Error() is then EEXIST when wfCREATE found the name taken.
  bool Open(const std::string& name, TWay way);
  // False when the bytes could not be written (or the bytes held back before them). The
  // bytes are held in a buffer, so that many short writes cost few system calls.
  bool Write(const char* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Ends the open file: true when every byte written since the open is in the file under
  // its name.
  bool Close();
  // Ends the open file without giving it the name.
  void Drop();

  bool IsOpen() const { return fd_ >= 0 || inPlace_; }
  // True when the last Close of a wfCREATE file failed only because a file of that name
  // appeared after the open: someone else has the name.
  bool NameTaken() const { return nameTaken_; }
  // The system's error number of the last failure since the last open; 0 when none.
  int Error() const { return error_; }
  // The same in the system's words; empty when nothing failed.
  std::string ErrorText() const;
  // The temporary file being written; empty when none is.
  const std::string& TemporaryName() const { return temp_; }

 protected:
  // The two ways of giving a wfCREATE file its name without replacing another, each 0 or the
  // system's error number; a file system without them answers EPERM, ENOTSUP, EXDEV or
  // EINVAL and the next way is tried. Tests make them fail as such a file system does.
  virtual int LinkNew(const std::string& from, const std::string& to);
  virtual int RenameNew(const std::string& from, const std::string& to);

 private:
  enum TCommit { cmNONE, cmNEW, cmREPLACE, cmDIRECT };

  bool Fail(int error);
  bool StartReplace(TWay way, bool& keepOld);
  int CommitNew();
  int CopyNew();
  int RewriteInPlace();
  bool Flush();
  bool WriteAll(const char* data, size_t size);

  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_ = -1;
  TCommit commit_ = cmNONE;
  std::string target_;  // the name the file gets (a link's target)
  std::string temp_;    // the name it is written under until then
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool inPlace_ = false;    // the target is rewritten at Close from `held_`
  std::string held_;        // the bytes of an in-place rewrite
  bool failed_ = false;     // a write since the open failed
  bool nameTaken_ = false;  // see NameTaken
  int error_ = 0;           // errno of the last failure since the last open
};

// `bytes` as the whole content of `name` (wfREPLACE or wfREPLACE_OR_DEVICE), or of a new file
// (wfCREATE). False on any failure, and `error` (when given) says why in the system's words.
bool WriteWholeFile(const std::string& name, std::string_view bytes, TWholeFile::TWay way,
                    std::string* error = nullptr);
