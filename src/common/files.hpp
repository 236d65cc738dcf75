// Whole-file reads and writes. Every file the program writes is UTF-8 without a byte-order mark,
// written whole, replacing any earlier file of the same name.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

/// The file's bytes. Throws std::runtime_error naming the file when it cannot be read (a folder
/// in its place included).
std::string read_file_bytes(const std::filesystem::path& path);

/// The file as UTF-8 text with CR LF and lone CR read as LF. Throws std::runtime_error naming the
/// file when it cannot be read or is not valid UTF-8.
std::string read_text_file(const std::filesystem::path& path);

/// Writes `text` as the whole content of `path`. Throws std::runtime_error naming the file on
/// failure.
void write_text_file(const std::filesystem::path& path, std::string_view text);

/// `path` as shown in messages, with '/' between the parts. The program only writes paths relative
/// to the working folder, so that is how they show.
std::string display_path(const std::filesystem::path& path);
