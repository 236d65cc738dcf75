// What the common part of the file module (files.cpp) and its platform parts (files_posix.cpp,
// files_win.cpp) share.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

/// Throws std::runtime_error "{what} {path}: {reason}" (no colon when `reason` is empty).
[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   std::string_view reason);

/// Reads up to `room` bytes into `buffer`; 0 at the end of the file. Throws FileError on failure.
using ReadSome = std::function<std::size_t(char* buffer, std::size_t room)>;

/// The rest of an open regular file that held `size` bytes when looked at, through `read_some`:
/// read to its end even when it has grown since, but never past `max_bytes` (then FileError
/// "cannot read {path}: larger than ...").
std::string read_growing_file(const std::filesystem::path& path, std::uintmax_t size,
                              std::size_t max_bytes, const ReadSome& read_some);

/// A new name for one of write_text_file's temporary files: ".coursesubs-{pid}-{n}.tmp".
std::string next_temporary_name();

std::uint64_t current_process_id();

/// False once skip_flushing_for_benchmarks was called.
bool is_flushing_on();

/// Whether the process `pid` still runs (or may: one this user may not look at counts).
bool is_process_running(std::uint64_t pid);
