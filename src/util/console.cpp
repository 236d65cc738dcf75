#include "util/console.hpp"

#include <sys/ioctl.h>
#include <unistd.h>
#include <utf8proc.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "util/text.hpp"

namespace {

constexpr std::string_view CLEAR_LINE = "\r\x1b[K";
constexpr std::string_view WARN_PREFIX = "[WARN] ";
constexpr std::string_view YELLOW_WARN_TAG = "\x1b[33m[WARN]\x1b[0m";
constexpr int DEFAULT_COLUMNS = 80;

struct ConsoleState {
  bool status_enabled = false;
  bool warning_colour = false;
  std::string status;  // escaped; empty when none is set
};

ConsoleState console;

// Whether a status line stands on the terminal, for a signal handler, which may read only
// lock-free atomics.
std::atomic<bool> status_on_screen{false};

// Controls, every Bidi_Control character (they reorder the text around them on screen) and the
// line and paragraph separators (some terminals and viewers start a new line at them).
bool is_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

int terminal_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return DEFAULT_COLUMNS;
  }
  return size.ws_col;
}

// The longest start of `text` that fits in `columns` display columns; a wide (CJK) character
// takes two.
std::string_view cut_to_columns(std::string_view text, int columns) {
  std::size_t pos = 0;
  int used = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::optional<char32_t> c = next_code_point(text, next);
    const int width = c ? utf8proc_charwidth(static_cast<utf8proc_int32_t>(*c)) : 1;
    if (used + width > columns) {
      break;
    }
    used += width;
    pos = next;
  }
  return text.substr(0, pos);
}

bool is_status_shown() {
  return console.status_enabled && !console.status.empty();
}

// Empty while no status line is shown, so that logs and pipes see the lines alone.
std::string status_drawing() {
  status_on_screen.store(is_status_shown());
  if (!is_status_shown()) {
    return {};
  }
  // One column short: text reaching the last column leaves the cursor there, where "\x1b[K"
  // erases that column's character on some terminals.
  std::string drawing = "\r";
  drawing += cut_to_columns(console.status, terminal_columns() - 1);
  drawing += "\x1b[K";
  return drawing;
}

std::string status_clearing() {
  status_on_screen.store(false);
  return is_status_shown() ? std::string(CLEAR_LINE) : std::string();
}

// Writes and flushes all of `bytes`; false, with errno set, when the stream refused them.
bool write_all(std::FILE* stream, std::string_view bytes) {
  if (bytes.empty()) {
    return true;
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
         std::fflush(stream) == 0;
}

// The status line's drawing goes to standard error; a failure there has nowhere to be reported.
void write_to_standard_error(std::string_view bytes) {
  static_cast<void>(write_all(stderr, bytes));
}

void write_output_line(std::string line) {
  if (console.warning_colour && line.starts_with(WARN_PREFIX)) {
    line.replace(0, WARN_PREFIX.size() - 1, YELLOW_WARN_TAG);
  }
  line.push_back('\n');
  write_to_standard_error(status_clearing());
  errno = 0;
  const bool written = write_all(stdout, line);
  const int error = errno;
  write_to_standard_error(status_drawing());
  if (written) {
    return;
  }
  if (error == EPIPE || error == EBADF) {
    throw std::runtime_error("standard output closed");
  }
  throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(error));
}

}  // namespace

std::string escape_for_console(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      append_utf8(out, U'\uFFFD');
      pos = here + 1;
    } else if (!is_escaped(*c)) {
      out.append(text.substr(here, pos - here));
    } else if (!append_line_break_escape(out, *c)) {
      append_code_point_escape(out, *c);
    }
  }
  return out;
}

void print_line(std::string_view line) {
  write_output_line(escape_for_console(line));
}

void print_fields(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) {
      line.push_back('\t');
    }
    first = false;
    line += escape_for_console(field);
  }
  write_output_line(std::move(line));
}

void print_error_line(std::string_view line) {
  write_to_standard_error(status_clearing() + escape_for_console(line) + "\n" + status_drawing());
}

void enable_status_line(bool enabled) {
  if (enabled == console.status_enabled) {
    return;
  }
  write_to_standard_error(status_clearing());
  console.status_enabled = enabled;
  write_to_standard_error(status_drawing());
}

void set_status_line(std::string_view text) {
  const std::string clearing = status_clearing();
  console.status = escape_for_console(text);
  const std::string drawing = status_drawing();
  // A drawing starts at the line's start and erases what is left of the old one.
  write_to_standard_error(drawing.empty() ? clearing : drawing);
}

void clear_status_line() {
  write_to_standard_error(status_clearing());
  console.status.clear();
}

void enable_warning_colour(bool enabled) {
  console.warning_colour = enabled;
}

void clear_status_line_for_signal() noexcept {
  if (status_on_screen.load()) {
    // write() is safe in a signal handler; stdio is not.
    static_cast<void>(::write(STDERR_FILENO, CLEAR_LINE.data(), CLEAR_LINE.size()));
  }
}
