#include "logdata/IgcFileSystem.h"

#include <cerrno>
#include <cstdio>

std::string TRealFileSystem::InFolder(const std::string& name) const {
  return folder_.empty() ? name : (folder_ / name).string();
}

bool TRealFileSystem::Exists(const std::string& name) {
  std::FILE* file = std::fopen(InFolder(name).c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

TIgcFileSystem::TOpenResult TRealFileSystem::OpenExclusive(const std::string& name) {
  if (Open(InFolder(name), wfCREATE)) return orOPENED;
  return Error() == EEXIST ? orEXISTS : orFAILED;
}

bool TRealFileSystem::OpenTruncate(const std::string& name) {
  return Open(InFolder(name), wfREPLACE_OR_DEVICE);
}

bool TRealFileSystem::Write(const char* data, size_t size) {
  return TWholeFile::Write(data, size);
}

bool TRealFileSystem::Close() {
  return TWholeFile::Close();
}

TFreeNameOutcome WriteUnderFreeName(TIgcFileSystem& files, int count,
                                    const std::function<std::string(int)>& nameOf,
                                    const std::function<bool()>& write, std::string& name) {
  for (int n = 1; n <= count; ++n) {
    name = nameOf(n);
    // A file may appear between the look and the creation, or while this one is written (it
    // gets its name only when whole): the next name is taken then rather than replace it.
    if (files.Exists(name)) continue;
    switch (files.OpenExclusive(name)) {
      case TIgcFileSystem::orOPENED: {
        const bool written = write();
        // Close also drops what a failed write left: nothing appears under the name.
        const bool closed = files.Close();
        if (written && closed) return fnWRITTEN;
        if (!files.NameTaken()) return fnNOT_WRITTEN;
        break;
      }
      case TIgcFileSystem::orFAILED:
        return fnNOT_OPENED;
      case TIgcFileSystem::orEXISTS:
        break;
    }
  }
  return fnALL_TAKEN;
}
