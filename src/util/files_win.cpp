#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "util/files.hpp"
#include "util/files_detail.hpp"
#include "util/utf16.hpp"
#include "util/win32_error.hpp"

namespace {

[[noreturn]] void throw_win32_error(std::string_view what, const std::filesystem::path& path,
                                    DWORD error) {
  throw_file_error(what, path, describe_win32_error(error));
}

// The one owner of an open file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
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
  /// False when closing failed.
  bool close() {
    return !is_open() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE handle_;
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

std::optional<NativeFile> create_new_file(const std::filesystem::path& path,
                                          const std::filesystem::path& shown) {
  // FILE_SHARE_DELETE: the interrupt handler may remove it while it is open.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    return reinterpret_cast<NativeFile>(handle);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    return std::nullopt;
  }
  throw_win32_error("cannot write", shown, error);
}

void write_bytes(NativeFile file, std::string_view bytes, const std::filesystem::path& shown) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      throw_win32_error("cannot write", shown, GetLastError());
    }
    if (written == 0) {
      throw_win32_error("cannot write", shown, ERROR_DISK_FULL);
    }
    bytes.remove_prefix(written);
  }
}

void close_file(NativeFile file, const std::filesystem::path& shown) {
  if (!FileHandle(reinterpret_cast<HANDLE>(file)).close()) {
    throw_win32_error("cannot write", shown, GetLastError());
  }
}

bool writes_crlf_line_ends() {
  return true;
}

void rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Replaces a file or a symbolic link at the final name; a folder there makes it fail, which
  // Windows reports as access denied: named as what it is, as on Linux.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw_file_error("cannot write", to, "Is a directory");
    }
    throw_win32_error("cannot write", to, error);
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
  return std::filesystem::path(utf8_to_utf16(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return utf16_to_utf8(path.generic_wstring());
}
