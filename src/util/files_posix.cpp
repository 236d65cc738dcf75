#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "util/console.hpp"
#include "util/files.hpp"
#include "util/files_detail.hpp"
#include "util/pending_files.hpp"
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

// 0 when the bytes of the file `path` are on the disk (with `whole_file_system`, all that waits
// for the disk the file is on), else why not. The file was closed once written, so that files
// waiting for a flush hold no descriptor; one opened later reports a failed write of the file's
// pages all the same.
int flush_error(const std::filesystem::path& path, bool whole_file_system = false) {
  if (!is_flushing_on()) {
    return 0;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  const FileDescriptor file(fd);
#ifdef __linux__
  const int result = whole_file_system ? ::syncfs(fd) : ::fsync(fd);
#else
  const int result = ::fsync(fd);
#endif
  return result == 0 ? 0 : errno;
}

void end_after_removing_pending_files(int signal_number) {
  remove_pending_files_for_signal();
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
      pending_.name(path_);
      // The mode ofstream gave: 0666 less the umask.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        return;
      }
      const int error = errno;
      pending_.forget();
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

  // Some file systems (NFS) report a full disk only here or at the flush.
  void close_written() {
    if (fd_ < 0) {
      return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      fail(errno);
    }
    device_ = info.st_dev;
    if (::close(std::exchange(fd_, -1)) != 0) {
      fail(errno);
    }
  }

  const std::filesystem::path& path() const {
    return path_;
  }

  dev_t device() const {
    return device_;
  }

  // What a flush of this file found, 0 when its bytes are on the disk.
  void set_flushed(int error) {
    flushed_ = true;
    flush_error_ = error;
  }

  void rename_over_final() {
    // On the disk before the rename, so that a power loss too leaves the earlier file or the new
    // one whole.
    if (!flushed_) {
      set_flushed(flush_error(path_));
    }
    if (flush_error_ != 0) {
      fail(flush_error_);
    }
    if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
      fail(errno);
    }
    renamed_ = true;
    pending_.forget();
  }

 private:
  [[noreturn]] void fail(int error) const {
    throw_errno_error("cannot write", final_path_, error);
  }

  PendingFile pending_;  // first made, last ended: named for as long as the file may exist
  std::filesystem::path final_path_;
  std::filesystem::path path_;
  int fd_ = -1;
  dev_t device_ = 0;
  bool flushed_ = false;
  int flush_error_ = 0;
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
  return read_growing_file(path, static_cast<std::uintmax_t>(info.st_size), max_bytes,
                           [&](char* buffer, std::size_t room) {
                             for (;;) {
                               const ssize_t n = ::read(fd, buffer, room);
                               if (n >= 0) {
                                 return static_cast<std::size_t>(n);
                               }
                               if (errno != EINTR) {
                                 throw_errno_error("cannot read", path, errno);
                               }
                             }
                           });
}

struct StagedFile::State {
  explicit State(const std::filesystem::path& path) : file(path) {}
  TemporaryFile file;
};

StagedFile::StagedFile(const std::filesystem::path& path, std::string_view text)
    : StagedFile(path) {
  append(text);
  close();
}

StagedFile::StagedFile(const std::filesystem::path& path) : state_(std::make_unique<State>(path)) {}

void StagedFile::append(std::string_view text) {
  state_->file.write(text);
}

void StagedFile::close() {
  state_->file.close_written();
}

StagedFile::StagedFile(StagedFile&& other) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept = default;
StagedFile::~StagedFile() = default;

void StagedFile::place() {
  state_->file.rename_over_final();
}

void flush_staged_files(std::span<StagedFile> files) {
#ifdef __linux__
  // syncfs() writes and waits for every dirty page of the file system at once, where an fsync()
  // per file waits for the disk once per file; since Linux 5.8 it reports a failed write too.
  // Which file failed takes an fsync() of each, only then.
  if (files.size() >= 2) {
    std::vector<TemporaryFile*> by_device;
    for (StagedFile& staged : files) {
      by_device.push_back(&staged.state_->file);
    }
    std::stable_sort(by_device.begin(), by_device.end(),
                     [](const auto* a, const auto* b) { return a->device() < b->device(); });
    for (auto group = by_device.begin(); group != by_device.end();) {
      const auto end = std::find_if(group, by_device.end(), [group](const auto* file) {
        return file->device() != (*group)->device();
      });
      const bool all_flushed = flush_error((*group)->path(), true) == 0;
      for (; group != end; ++group) {
        (*group)->set_flushed(all_flushed ? 0 : flush_error((*group)->path()));
      }
    }
    return;
  }
#endif
  for (StagedFile& staged : files) {
    staged.state_->file.set_flushed(flush_error(staged.state_->file.path()));
  }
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
    action.sa_handler = end_after_removing_pending_files;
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
