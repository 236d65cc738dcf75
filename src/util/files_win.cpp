#include <windows.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/console.hpp"
#include "util/files.hpp"
#include "util/files_detail.hpp"
#include "util/pending_files.hpp"
#include "util/text.hpp"
#include "util/win32_error.hpp"

namespace {

[[noreturn]] void throw_win32_error(std::string_view what, const std::filesystem::path& path,
                                    DWORD error) {
  throw_file_error(what, path, describe_win32_error(error));
}

// The one owner of an open file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~FileHandle() {
    close();
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  HANDLE get() const {
    return handle_;
  }
  bool is_open() const {
    return handle_ != INVALID_HANDLE_VALUE;
  }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }
  /// False when closing failed.
  bool close() {
    return !is_open() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE handle_;
};

// The console control handler runs on a thread of its own while the program goes on: it takes this
// lock and never gives it back, so that no temporary file is made or renamed after it, and none is
// halfway done when it removes the files on their way.
std::mutex pending_mutex;

BOOL WINAPI end_after_removing_pending_files(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  pending_mutex.lock();
  // Opened with FILE_SHARE_DELETE: gone once the process's handles close.
  remove_pending_files_for_signal();
  clear_status_line_for_signal();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    print_interrupt_hint_for_signal();
  }
  // As a console program ended by Ctrl-C ends. TerminateProcess, not ExitProcess: the C runtime's
  // clean-up could wait for a lock the interrupted thread holds.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// A new file beside `final_path`, removed again unless it was renamed over `final_path`. The
// control handler knows its name for as long as it may exist. Every failure names `final_path`.
// Its handle stays open until the flush: FlushFileBuffers needs one that may write.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& final_path) : final_path_(final_path) {
    // A name in use can only be a leftover of an earlier process with this pid: take the next.
    constexpr int MAX_ATTEMPTS = 100;
    for (int attempt = 1;; ++attempt) {
      path_ = final_path.parent_path() / path_from_utf8(next_temporary_name());
      // Made and named under the lock: a handler that runs first leaves no file made after it.
      std::unique_lock lock(pending_mutex);
      pending_.name(path_);
      file_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file_.is_open()) {
        return;
      }
      const DWORD error = GetLastError();
      pending_.forget();
      lock.unlock();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ||
          attempt == MAX_ATTEMPTS) {
        fail(error);
      }
    }
  }

  ~TemporaryFile() {
    file_.close();
    if (!renamed_) {
      DeleteFileW(path_.c_str());  // nothing more to do if even that fails
    }
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) {
        fail(GetLastError());
      }
      if (written == 0) {
        fail(ERROR_DISK_FULL);
      }
      bytes.remove_prefix(written);
    }
  }

  // On the disk, then closed; what failed is kept for rename_over_final.
  void flush() {
    if (flushed_) {
      return;
    }
    flushed_ = true;
    if (is_flushing_on() && !FlushFileBuffers(file_.get())) {
      flush_error_ = GetLastError();
    }
    if (!file_.close() && flush_error_ == ERROR_SUCCESS) {
      flush_error_ = GetLastError();
    }
  }

  void rename_over_final() {
    // On the disk before the rename, so that a power loss too leaves the earlier file or the new
    // one whole.
    flush();
    if (flush_error_ != ERROR_SUCCESS) {
      fail(flush_error_);
    }
    const std::lock_guard lock(pending_mutex);
    // Replaces a file or a symbolic link at the final name; a folder there makes it fail.
    if (!MoveFileExW(path_.c_str(), final_path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail(GetLastError());
    }
    renamed_ = true;
    pending_.forget();
  }

 private:
  [[noreturn]] void fail(DWORD error) const {
    throw_win32_error("cannot write", final_path_, error);
  }

  PendingFile pending_;  // first made, last ended: named for as long as the file may exist
  std::filesystem::path final_path_;
  std::filesystem::path path_;
  FileHandle file_;
  bool flushed_ = false;
  DWORD flush_error_ = ERROR_SUCCESS;
  bool renamed_ = false;
};

}  // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is named as one. Opening a pipe or a
  // device does not wait; the type check then refuses it.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.is_open()) {
    throw_win32_error("cannot read", path, GetLastError());
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw_file_error("cannot read", path, "not a regular file");
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    throw_win32_error("cannot read", path, GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw_file_error("cannot read", path, "Is a directory");
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return read_growing_file(path, size, max_bytes, [&](char* buffer, std::size_t room) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)), &n,
                  nullptr)) {
      throw_win32_error("cannot read", path, GetLastError());
    }
    return static_cast<std::size_t>(n);
  });
}

struct StagedFile::State {
  explicit State(const std::filesystem::path& path) : file(path) {}
  TemporaryFile file;
};

StagedFile::StagedFile(const std::filesystem::path& path, std::string_view text)
    : StagedFile(path) {
  append(text);
}

StagedFile::StagedFile(const std::filesystem::path& path) : state_(std::make_unique<State>(path)) {}

void StagedFile::append(std::string_view text) {
  state_->file.write(text);
}

// The handle stays open until the flush, which needs it.
void StagedFile::close() {}

StagedFile::StagedFile(StagedFile&& other) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept = default;
StagedFile::~StagedFile() = default;

void StagedFile::place() {
  state_->file.rename_over_final();
}

// Windows has no flush of a whole volume for a program without administrator rights: one
// FlushFileBuffers each.
void flush_staged_files(std::span<StagedFile> files) {
  for (StagedFile& staged : files) {
    staged.state_->file.flush();
  }
}

void install_interrupt_cleanup() {
  if (!SetConsoleCtrlHandler(end_after_removing_pending_files, TRUE)) {
    throw std::runtime_error("cannot set a console control handler: " +
                             describe_win32_error(GetLastError()));
  }
}

std::uint64_t current_process_id() {
  return GetCurrentProcessId();
}

bool is_process_running(std::uint64_t pid) {
  if (pid > MAXDWORD) {
    return true;  // no pid Windows gives: not a name to act on
  }
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    return GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  }
  DWORD status = 0;
  // A process that has ended stays until every handle to it closes.
  const bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

void enter_folder(const std::string& folder) {
  if (!SetCurrentDirectoryW(path_from_utf8(folder).c_str())) {
    throw FileError("cannot work in folder '" + folder +
                    "': " + describe_win32_error(GetLastError()));
  }
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}
