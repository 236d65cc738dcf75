/*
 * Reads and writes whole files in binary mode, the text reader building on the byte reader, and
 * reports failures as exceptions whose message joins the action, the path and any system reason.
 */
#include "common/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/text.hpp"

namespace {

// An `error` of 0 leaves the reason out, as in "invalid UTF-8 in a/b.txt".
[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   int error) {
  std::string message = std::string(what) + " " + display_path(path);
  if (error != 0) {
    message += ": ";
    message += std::strerror(error);
  }
  throw std::runtime_error(message);
}

}  // namespace

std::string read_file_bytes(const std::filesystem::path& path) {
  std::error_code ec;
  // Some platforms let a folder be opened as a stream, so it is ruled out first.
  if (std::filesystem::is_directory(path, ec)) {
    throw_file_error("cannot read", path, EISDIR);
  }
  // Cleared so that an earlier call's error is not reported as this one's.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw_file_error("cannot read", path, errno);
  }
  std::string bytes;
  const auto size = std::filesystem::file_size(path, ec);
  // The size only spares reallocations; without it the read still runs to the stream's end.
  if (!ec) {
    bytes.reserve(static_cast<std::size_t>(size));
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw_file_error("cannot read", path, errno);
  }
  return bytes;
}

std::string read_text_file(const std::filesystem::path& path) {
  const std::string bytes = read_file_bytes(path);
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
  // Closing flushes buffered bytes, so a full disk may show only in the check after it.
  out.close();
  if (!out) {
    throw_file_error("cannot write", path, errno);
  }
}

std::string display_path(const std::filesystem::path& path) {
  return path.generic_string();
}
