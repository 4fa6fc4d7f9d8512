// A fresh directory under the system's temporary folder, removed with its contents at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Whole content of a file, byte for byte; empty when it cannot be read.
  static std::string Read(const std::filesystem::path& file);
  static void Write(const std::filesystem::path& file, const std::string& bytes);
  // The names in `folder` (not below it), sorted.
  static std::vector<std::string> Names(const std::filesystem::path& folder);

 private:
  std::filesystem::path path_;
};

// Makes `dir` the current directory for the lifetime of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();

 private:
  std::filesystem::path old_;
};

// The folder of real flights, or empty when it is absent (tests then skip).
std::filesystem::path FlightsDir();
// The folder of real competitions, or empty when it is absent (tests then skip).
std::filesystem::path CompsDir();
