/*
 * Carries out whole-file reads, staged writes, renames and process checks with POSIX system calls.
 * A file being written travels as a plain integer from create_new_file through write_bytes to
 * close_file, so its caller owns the descriptor in between, while a read opens and closes its own
 * within one call. Failures become a FileError with the system's reason, except a name already
 * taken, which comes back as an absent value.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "util/files.hpp"
#include "util/files_detail.hpp"

namespace {

// Takes the error number as an argument, so errno is read at the call, before building the message
// can change it.
[[noreturn]] void throw_errno_error(std::string_view what, const std::filesystem::path& path,
                                    int error) {
  throw_file_error(what, path, std::strerror(error));
}

// The one owner of an open file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const {
    return fd_;
  }
  /// 0 once closed, else why not.
  int close() {
    // The member becomes -1 before the close, so the destructor cannot close the same number
    // again, which another thread's open may have been given since.
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the type check then refuses it.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    throw_errno_error("cannot read", path, errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    throw_errno_error("cannot read", path, errno);
  }
  // A folder opens for reading without an error, so it is told apart here, before the first read.
  if (S_ISDIR(info.st_mode)) {
    throw_errno_error("cannot read", path, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    throw_file_error("cannot read", path, "not a regular file");
  }
  return read_growing_file(path, static_cast<std::uintmax_t>(info.st_size), max_bytes,
                           [&](char* buffer, std::size_t room) {
                             for (;;) {
                               const ssize_t n = ::read(file.get(), buffer, room);
                               // 0 passes through as the end of the file; a read cut off by a
                               // signal is tried again.
                               if (n >= 0) {
                                 return static_cast<std::size_t>(n);
                               }
                               if (errno != EINTR) {
                                 throw_errno_error("cannot read", path, errno);
                               }
                             }
                           });
}

std::optional<NativeFile> create_new_file(const std::filesystem::path& path,
                                          const std::filesystem::path& shown) {
  // The mode ofstream gave: 0666 less the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // O_EXCL makes checking for the name and creating the file one step, and even a dangling
  // symbolic link counts as taken.
  if (fd < 0 && errno == EEXIST) {
    return std::nullopt;
  }
  if (fd < 0) {
    throw_errno_error("cannot write", shown, errno);
  }
  return fd;
}

void write_bytes(NativeFile file, std::string_view bytes, const std::filesystem::path& shown) {
  while (!bytes.empty()) {
    // One write may take only part: of 10 bytes it may accept 4, and the next round offers the
    // other 6.
    const ssize_t n = ::write(static_cast<int>(file), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write of 0 bytes sets no errno; it is reported as a full disk, since trying again might
    // loop forever.
    if (n <= 0) {
      throw_errno_error("cannot write", shown, n < 0 ? errno : ENOSPC);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void close_file(NativeFile file, const std::filesystem::path& shown) {
  if (const int error = FileDescriptor(static_cast<int>(file)).close()) {
    throw_errno_error("cannot write", shown, error);
  }
}

bool writes_crlf_line_ends() {
  return false;
}

void rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The rename is one step: whoever opens `to` meanwhile gets the earlier file or the new one. It
  // fails between file systems.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw_errno_error("cannot write", to, errno);
  }
}

std::uint64_t current_process_id() {
  return static_cast<std::uint64_t>(::getpid());
}

bool is_process_running(std::uint64_t pid) {
  const auto id = static_cast<pid_t>(pid);
  // With a 32-bit pid_t, 4294967301 would be cut to 5 and ask about the wrong process; the
  // comparison back catches that. Zero and negative ids mean process groups to kill.
  if (id <= 0 || static_cast<std::uint64_t>(id) != pid) {
    return true;  // no pid this system gives: not a name to act on
  }
  // Signal 0 sends nothing and only checks. EPERM means that the process exists but belongs to
  // someone else.
  return ::kill(id, 0) == 0 || errno == EPERM;
}

void enter_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) {
    throw FileError("cannot work in folder '" + folder + "': " + std::strerror(errno));
  }
}

// A POSIX path is bytes; UTF-8 is what the program writes.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return path.generic_string();
}
