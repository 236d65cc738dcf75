#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "util/text.hpp"

namespace {

[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   int error, std::string_view reason = {}) {
  std::string message = std::string(what) + " " + display_path(path);
  if (error != 0) {
    message += ": ";
    message += std::strerror(error);
  } else if (!reason.empty()) {
    message += ": ";
    message += reason;
  }
  throw std::runtime_error(message);
}

// The one owner of an open file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

 private:
  int fd_;
};

std::string size_text(std::size_t bytes) {
  return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                 : std::to_string(bytes) + " bytes";
}

}  // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the type check then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw_file_error("cannot read", path, errno);
  }
  const FileDescriptor file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    throw_file_error("cannot read", path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    throw_file_error("cannot read", path, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    throw_file_error("cannot read", path, 0, "not a regular file");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    throw_file_error("cannot read", path, 0, "larger than " + size_text(max_bytes));
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  // The file may grow while it is read: read on to its end, but never past the limit.
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) {
        throw_file_error("cannot read", path, 0, "larger than " + size_text(max_bytes));
      }
      bytes.resize(std::min<std::size_t>(max_bytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw_file_error("cannot read", path, errno);
    }
    if (n == 0) {
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  if (bytes.size() > max_bytes) {
    throw_file_error("cannot read", path, 0, "larger than " + size_text(max_bytes));
  }
  return bytes;
}

std::string read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const std::string bytes = read_file_bytes(path, max_bytes);
  if (!is_valid_utf8(bytes)) {
    throw_file_error("invalid UTF-8 in", path, 0);
  }
  return normalize_line_ends(bytes);
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw_file_error("cannot write", path, errno);
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    throw_file_error("cannot write", path, errno);
  }
}

void create_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (std::filesystem::is_directory(folder)) {
    return;
  }
  if (!ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  throw std::runtime_error("cannot create folder " + display_path(folder) + ": " + ec.message());
}

std::string display_path(const std::filesystem::path& path) {
  return path.generic_string();
}
