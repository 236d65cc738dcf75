#include "util/console.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/console_detail.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace {

constexpr std::string_view CLEAR_LINE = "\r\x1b[K";
constexpr std::string_view INFO_TAG = "[INFO] ";
constexpr std::string_view WARN_TAG = "[WARN] ";
constexpr std::string_view YELLOW_WARN_TAG = "\x1b[33m[WARN]\x1b[0m ";
constexpr int DEFAULT_COLUMNS = 80;

struct ConsoleState {
  bool status_enabled = false;
  bool warning_colour = false;
  bool info_to_stderr = false;
  std::string status;  // escaped; empty when none is set
};

ConsoleState console;

// Held while the console is written to. The interrupt handler's thread takes it for good, so that
// nothing is drawn after it cleared the status line; it waits at most INTERRUPT_WAIT for a line
// being written (a full pipe may hold a write for ever), then goes on without it.
std::timed_mutex output_mutex;
constexpr std::chrono::milliseconds INTERRUPT_WAIT{200};

// Whether a status line stands on the terminal, for the interrupt handler, which may go on without
// the lock.
std::atomic<bool> status_on_screen{false};
std::atomic<bool> interrupt_hint{false};
std::atomic<bool> wait_after_interrupt{false};

// Written before interrupt_hint is set, read by the interrupt handler only after.
std::string interrupt_hint_text;

// Controls, every Bidi_Control character (they reorder the text around them on screen) and the
// line and paragraph separators (some terminals and viewers start a new line at them).
bool is_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The longest start of `text` that fits in `columns` display columns; a wide (CJK) character
// takes two.
std::string_view cut_to_columns(std::string_view text, int columns) {
  std::size_t pos = 0;
  int used = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::optional<char32_t> c = next_code_point(text, next);
    const int width = c ? display_width(*c) : 1;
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
  drawing += cut_to_columns(console.status, standard_error_columns().value_or(DEFAULT_COLUMNS) - 1);
  drawing += "\x1b[K";
  return drawing;
}

std::string status_clearing() {
  status_on_screen.store(false);
  return is_status_shown() ? std::string(CLEAR_LINE) : std::string();
}

// Every line of the program goes through here, under output_mutex: once the interrupt handler
// holds that for good (and may wait for Enter), no further line pushes the last ones out of view.
std::optional<std::string> write_stream(StandardStream stream, std::string_view bytes) {
  return write_standard_stream(stream, bytes);
}

// The status line's drawing goes to standard error; a failure there has nowhere to be reported.
void write_to_standard_error(std::string_view bytes) {
  static_cast<void>(write_stream(StandardStream::error, bytes));
}

void write_output_line(std::string line) {
  line.push_back('\n');
  const std::lock_guard lock(output_mutex);
  write_to_standard_error(status_clearing());
  const std::optional<std::string> failure = write_stream(StandardStream::output, line);
  write_to_standard_error(status_drawing());
  if (failure) {
    throw ConsoleError(*failure);
  }
}

}  // namespace

std::string escape_for_console(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](std::optional<char32_t> c, std::size_t begin, std::size_t end) {
    if (!c) {
      out.append(REPLACEMENT_CHARACTER);
    } else if (!is_escaped(*c)) {
      out.append(text.substr(begin, end - begin));
    } else if (!append_line_break_escape(out, *c)) {
      append_code_point_escape(out, *c);
    }
  });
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

void print_program_text(std::string_view text) {
  const std::lock_guard lock(output_mutex);
  if (const std::optional<std::string> failure = write_stream(StandardStream::output, text)) {
    throw ConsoleError(*failure);
  }
}

void info(std::string_view text) {
  if (console.info_to_stderr) {
    print_error_line(std::string(INFO_TAG).append(text));
    return;
  }
  write_output_line(std::string(INFO_TAG) + escape_for_console(text));
}

void warn(std::string_view text) {
  if (console.info_to_stderr) {
    print_error_line(std::string(WARN_TAG).append(text));
    return;
  }
  write_output_line(std::string(console.warning_colour ? YELLOW_WARN_TAG : WARN_TAG) +
                    escape_for_console(text));
}

void send_info_to_standard_error(bool enabled) {
  console.info_to_stderr = enabled;
}

void print_error_line(std::string_view line) {
  const std::lock_guard lock(output_mutex);
  write_to_standard_error(status_clearing() + escape_for_console(line) + "\n" + status_drawing());
}

void enable_status_line(bool enabled) {
  const std::lock_guard lock(output_mutex);
  if (enabled == console.status_enabled) {
    return;
  }
  write_to_standard_error(status_clearing());
  console.status_enabled = enabled;
  write_to_standard_error(status_drawing());
}

void set_status_line(std::string_view text) {
  const std::lock_guard lock(output_mutex);
  const std::string clearing = status_clearing();
  console.status = escape_for_console(text);
  const std::string drawing = status_drawing();
  // A drawing starts at the line's start and erases what is left of the old one.
  write_to_standard_error(drawing.empty() ? clearing : drawing);
}

void clear_status_line() {
  const std::lock_guard lock(output_mutex);
  write_to_standard_error(status_clearing());
  console.status.clear();
}

void enable_warning_colour(bool enabled) {
  console.warning_colour = enabled;
}

void enable_interrupt_hint(bool enabled) {
  interrupt_hint.store(enabled);
}

void set_interrupt_hint(std::string text) {
  if (!interrupt_hint.load()) {
    interrupt_hint_text = std::move(text);
  }
}

void close_console_for_interrupt(bool by_user) noexcept {
  static_cast<void>(output_mutex.try_lock_for(INTERRUPT_WAIT));  // never given back
  if (status_on_screen.load()) {
    write_standard_error_for_interrupt(CLEAR_LINE);
  }
  if (by_user && interrupt_hint.load()) {
    write_standard_error_for_interrupt(interrupt_hint_text);
  }
  if (by_user && wait_after_interrupt.load()) {
    // The handler runs on a thread of its own, where the console may be read; a window of the
    // program's own would otherwise close at once with the hint in it.
    try {
      wait_for_enter(CLOSE_WINDOW_PROMPT);
    } catch (...) {
    }
  }
}

void enable_wait_after_interrupt(bool enabled) {
  wait_after_interrupt.store(enabled);
}
