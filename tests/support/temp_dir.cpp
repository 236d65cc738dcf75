/*
 * Gives a test a folder of its own and, separately, a working directory that is put back
 * afterwards. The constructors make the change and the destructors undo it, ignoring errors.
 * Reads, writes and existence checks join a relative name to the folder's path.
 */
#include "support/temp_dir.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "util/files.hpp"

NameInside::NameInside(const std::string& utf8) : path_(path_from_utf8(utf8)) {}

TempDir::TempDir() {
  // A random name made here, create_directory taking it only when it is new: mkdtemp is POSIX.
  std::random_device random;
  constexpr int MAX_ATTEMPTS = 100;
  for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    char name[32];
    // The prefix of 16 characters, 8 hexadecimal digits and the ending zero take 25 of the 32
    // bytes.
    std::snprintf(name, sizeof name, "coursesubs-test-%08x", static_cast<unsigned>(random()));
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    // The result is false both for a name already taken and for an error, so either leads to a new
    // name, and after 100 attempts to the exception below.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const NameInside& relative, const std::string& content) const {
  const std::filesystem::path file = path_ / relative.path();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open shows up here too, since writing to an unopened stream sets its error state.
  if (!out) {
    throw std::runtime_error("cannot write " + path_to_utf8(file));
  }
}

std::string TempDir::read(const NameInside& relative) const {
  std::ifstream in(path_ / relative.path(), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
#ifdef _WIN32
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A carriage return is dropped just when a line feed follows: "a\r\nb\rc" reads as "a\nb\rc",
    // and one at the very end stays.
    if (bytes[i] != '\r' || i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
      text.push_back(bytes[i]);
    }
  }
  return text;
#else
  return bytes;
#endif
}

bool TempDir::exists(const NameInside& relative) const {
  return std::filesystem::exists(path_ / relative.path());
}

ScopedWorkingDir::ScopedWorkingDir(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
  // The working directory belongs to the whole process, so other threads see the change. If this
  // throws, the destructor does not run and the old directory is still in force.
  std::filesystem::current_path(folder);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}
