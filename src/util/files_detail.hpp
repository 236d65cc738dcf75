// What the common part of the file module (files.cpp) asks of its platform parts (files_posix.cpp,
// files_win.cpp), and the seams its tests use. The rules (temporary names, retries, what a failure
// means) are the common part's; a platform part only makes the system calls.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Throws FileError "{what} {path}: {reason}" (no colon when `reason` is empty).
[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   std::string_view reason);

/// Reads up to `room` bytes into `buffer`; 0 at the end of the file. Throws FileError on failure.
using ReadSome = std::function<std::size_t(char* buffer, std::size_t room)>;

/// The rest of an open regular file that held `size` bytes when looked at, through `read_some`:
/// read to its end even when it has grown since, but never past `max_bytes` (then FileError
/// "cannot read {path}: larger than ...").
std::string read_growing_file(const std::filesystem::path& path, std::uintmax_t size,
                              std::size_t max_bytes, const ReadSome& read_some);

/// A file open for writing: a descriptor on POSIX, a HANDLE on Windows.
using NativeFile = std::intptr_t;

/// Makes the file `path`, open for writing and removable while open; absent when something has
/// that name already. Throws FileError "cannot write {shown}: {reason}" on any other failure.
std::optional<NativeFile> create_new_file(const std::filesystem::path& path,
                                          const std::filesystem::path& shown);

/// Writes all of `bytes` at the end of `file`. Throws FileError "cannot write {shown}: {reason}".
void write_bytes(NativeFile file, std::string_view bytes, const std::filesystem::path& shown);

/// Closes `file`, also when that fails. Throws FileError "cannot write {shown}: {reason}" (a full
/// disk among the reasons, which some file systems, NFS among them, report only at the close).
void close_file(NativeFile file, const std::filesystem::path& shown);

/// Whether text files end their lines with CR LF (Windows) rather than a line feed.
bool writes_crlf_line_ends();

/// Renames the file `from` over `to` in the same folder, replacing a file or symbolic link there
/// (never writing through it). Throws FileError "cannot write {to}: {reason}".
void rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

std::uint64_t current_process_id();

/// Whether the process `pid` still runs (or may: one this user may not look at counts).
bool is_process_running(std::uint64_t pid);
