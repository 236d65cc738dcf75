// A fresh temporary folder for one test, removed with everything in it when the test ends.
#pragma once
#include <filesystem>
#include <string>
#include <utility>

/// A name inside a TempDir, as a path or as UTF-8 text: the program's names are UTF-8 on every
/// system, and on Windows a std::string made into a path would be read in the ANSI code page.
class NameInside {
 public:
  NameInside(std::filesystem::path path) : path_(std::move(path)) {}
  NameInside(const std::string& utf8);
  NameInside(const char* utf8) : NameInside(std::string(utf8)) {}

  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const {
    return path_;
  }
  /// Writes `content` to `relative` inside the folder, making parent folders as needed.
  void write(const NameInside& relative, const std::string& content) const;
  /// The content of `relative`; empty when it cannot be read. On Windows, where the program ends
  /// the lines of the text files it writes with CR LF, each CR LF reads as a line feed, so that the
  /// same tests compare texts on both systems.
  std::string read(const NameInside& relative) const;
  bool exists(const NameInside& relative) const;

 private:
  std::filesystem::path path_;
};

/// Runs the calling thread in `folder` until the guard ends.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::filesystem::path& folder);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::filesystem::path previous_;
};
