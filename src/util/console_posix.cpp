/*
 * Writes console text through stdio and flushes at once, so a failure shows in the call that
 * caused it. The interrupt path alone bypasses stdio and writes straight to the descriptor.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "util/console.hpp"
#include "util/console_detail.hpp"

namespace {

std::FILE* stdio_stream(StandardStream stream) {
  return stream == StandardStream::output ? stdout : stderr;
}

}  // namespace

bool is_terminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool is_own_console() {
  return false;
}

void wait_for_enter(std::string_view prompt) {
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  std::string line;
  std::getline(std::cin, line);
}

std::optional<std::string> write_standard_stream(StandardStream stream, std::string_view bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  std::FILE* file = stdio_stream(stream);
  // Cleared so that the value read after a failure does not stem from an earlier call.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) {
    return std::nullopt;
  }
  const int error = errno;
  // EPIPE is seen here only while SIGPIPE is ignored or handled; by default that signal ends the
  // process first.
  if (error == EPIPE || error == EBADF) {
    return "standard output closed";
  }
  return std::string("cannot write standard output: ") + std::strerror(error);
}

void write_standard_error_for_interrupt(std::string_view bytes) noexcept {
  // write() waits for no lock; stdio waits for the one of a thread held inside a write to stderr.
  static_cast<void>(::write(STDERR_FILENO, bytes.data(), bytes.size()));
}

std::optional<int> standard_error_columns() {
  winsize size{};
  // A terminal that does not know its size may report 0 columms, which counts as unknown like a
  // failed call.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
}
