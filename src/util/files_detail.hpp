// What the common part of the file module (files.cpp) and its platform parts (files_posix.cpp,
// files_win.cpp) share.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

/// Throws std::runtime_error "{what} {path}: {reason}" (no colon when `reason` is empty).
[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   std::string_view reason);


/// A new name for one of write_text_file's temporary files: ".coursesubs-{pid}-{n}.tmp".
std::string next_temporary_name();

std::uint64_t current_process_id();

/// False once skip_flushing_for_benchmarks was called.
bool is_flushing_on();

/// Whether the process `pid` still runs (or may: one this user may not look at counts).
bool is_process_running(std::uint64_t pid);
