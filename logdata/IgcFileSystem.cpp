#include "logdata/IgcFileSystem.h"

#include <cerrno>
#include <cstdio>

bool TRealFileSystem::Exists(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

TIgcFileSystem::TOpenResult TRealFileSystem::OpenExclusive(const std::string& name) {
  if (Open(name, wfCREATE)) return orOPENED;
  return Error() == EEXIST ? orEXISTS : orFAILED;
}

bool TRealFileSystem::OpenTruncate(const std::string& name) {
  return Open(name, wfREPLACE_OR_DEVICE);
}

bool TRealFileSystem::Write(const char* data, size_t size) {
  return TWholeFile::Write(data, size);
}

bool TRealFileSystem::Close() {
  return TWholeFile::Close();
}
