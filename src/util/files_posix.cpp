#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "util/console.hpp"
#include "util/files.hpp"
#include "util/files_detail.hpp"
#include "util/text.hpp"

namespace {

[[noreturn]] void throw_errno_error(std::string_view what, const std::filesystem::path& path,
                                    int error) {
  throw_file_error(what, path, std::strerror(error));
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

// The temporary file being written, for the signal handler, which may read only plain memory and
// lock-free atomics: the name is complete before `pending_set` says so.
char pending_path[PATH_MAX];
std::atomic<bool> pending_set{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void announce_pending(const std::filesystem::path& path) {
  pending_set.store(false);
  const std::string& name = path.native();
  // A longer name is refused by open() anyway.
  if (name.size() < sizeof pending_path) {
    std::memcpy(pending_path, name.c_str(), name.size() + 1);
    pending_set.store(true);
  }
}

void forget_pending() {
  pending_set.store(false);
}

void end_after_removing_pending_file(int signal_number) {
  if (pending_set.load()) {
    ::unlink(pending_path);
  }
  clear_status_line_for_signal();
  if (signal_number == SIGINT) {
    print_interrupt_hint_for_signal();
  }
  // SA_RESETHAND restored the default action: raised again, the signal ends the program as it
  // would have without this handler, and the exit status shows it.
  ::raise(signal_number);
}

[[noreturn]] void throw_signal_error() {
  throw std::runtime_error(std::string("cannot set a signal handler: ") + std::strerror(errno));
}

// A new file beside `final_path`, removed again unless it was renamed over `final_path`. The
// signal handler knows its name for as long as it may exist. Every failure names `final_path`.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& final_path) : final_path_(final_path) {
    // A name in use can only be a leftover of an earlier process with this pid: take the next.
    constexpr int MAX_ATTEMPTS = 100;
    for (int attempt = 1;; ++attempt) {
      path_ = final_path.parent_path() / next_temporary_name();
      announce_pending(path_);
      // The mode ofstream gave: 0666 less the umask.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        return;
      }
      const int error = errno;
      forget_pending();
      if (error != EEXIST || attempt == MAX_ATTEMPTS) {
        fail(error);
      }
    }
  }

  ~TemporaryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!renamed_) {
      ::unlink(path_.c_str());  // nothing more to do if even that fails
    }
    forget_pending();
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        fail(n < 0 ? errno : ENOSPC);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void rename_over_final() {
    // On the disk before the rename, so that a power loss too leaves the earlier file or the new
    // one whole; some file systems (NFS) report a full disk only here or at close.
    if (::fsync(fd_) != 0) {
      fail(errno);
    }
    if (::close(std::exchange(fd_, -1)) != 0) {
      fail(errno);
    }
    if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
      fail(errno);
    }
    renamed_ = true;
  }

 private:
  [[noreturn]] void fail(int error) const {
    throw_errno_error("cannot write", final_path_, error);
  }

  std::filesystem::path final_path_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the type check then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw_errno_error("cannot read", path, errno);
  }
  const FileDescriptor file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    throw_errno_error("cannot read", path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    throw_errno_error("cannot read", path, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    throw_file_error("cannot read", path, "not a regular file");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    throw_file_error("cannot read", path, "larger than " + size_text(max_bytes));
  }
  // One byte beyond the size known, so that the read meeting the end of the file needs no larger
  // buffer; only a file that grows while it is read makes it grow.
  std::string bytes;
  bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, max_bytes + 1));
  std::size_t filled = 0;
  // The file may grow while it is read: read on to its end, but never past the limit.
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) {
        throw_file_error("cannot read", path, "larger than " + size_text(max_bytes));
      }
      bytes.resize(
          std::min<std::size_t>(max_bytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw_errno_error("cannot read", path, errno);
    }
    if (n == 0) {
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  if (bytes.size() > max_bytes) {
    throw_file_error("cannot read", path, "larger than " + size_text(max_bytes));
  }
  return bytes;
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  TemporaryFile file(path);
  file.write(text);
  file.rename_over_final();
}

void install_interrupt_cleanup() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) {
      throw_signal_error();
    }
    if (current.sa_handler == SIG_IGN) {
      continue;  // as nohup or a shell starting a background job leave it
    }
    struct sigaction action {};
    action.sa_handler = end_after_removing_pending_file;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    if (::sigaction(signal_number, &action, nullptr) != 0) {
      throw_signal_error();
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    throw_signal_error();
  }
}

std::uint64_t current_process_id() {
  return static_cast<std::uint64_t>(::getpid());
}

bool is_process_running(std::uint64_t pid) {
  const auto id = static_cast<pid_t>(pid);
  if (id <= 0 || static_cast<std::uint64_t>(id) != pid) {
    return true;  // no pid this system gives: not a name to act on
  }
  return ::kill(id, 0) == 0 || errno == EPERM;
}

void enter_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) {
    throw FileError("cannot work in folder '" + folder + "': " + std::strerror(errno));
  }
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(text);  // a POSIX path is bytes; UTF-8 is what the program writes
}
