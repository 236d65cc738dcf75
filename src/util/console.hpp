// The console: one UTF-8 line per message, flushed at once so progress shows through a pipe. Every
// line is shown as text: whatever a title, id, URL or error text holds, no byte of it reaches the
// terminal as a command or starts a line of its own.
#pragma once
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

enum class StandardStream { output, error };

/// Whether `stream` is a terminal a person may watch that shows the status line's and colours'
/// escape sequences. On Windows: a console, with virtual terminal processing, which this switches
/// on where Windows has it; a legacy console counts as no terminal.
bool is_terminal(StandardStream stream);

/// Whether the console belongs to this program alone, as when it was started by a double click in
/// Explorer: its window closes when the program ends. Never on Linux.
bool is_own_console();

/// Shows `prompt` on standard error and waits until Enter is pressed (or standard input ends), so
/// that a console window of the program's own stays open to be read.
void wait_for_enter(std::string_view prompt);

/// What a console window of the program's own shows before it closes: "Press Enter to close the
/// window".
inline constexpr std::string_view CLOSE_WINDOW_PROMPT = "按回车键关闭窗口\n";

/// `text` as the console shows it: invalid UTF-8 bytes as U+FFFD each; line feed, carriage return
/// and tab as \n, \r and \t; the other control characters (U+0000 to U+001F, U+007F to U+009F)
/// and every bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
/// and the line and paragraph separators (U+2028, U+2029) as \xhh or \uhhhh. Other text stays
/// as it is.
std::string escape_for_console(std::string_view text);

/// A line on standard output, escaped. Throws ConsoleError when standard output refuses it (the
/// reader of a pipe has gone, a full disk).
void print_line(std::string_view line);

/// A line on standard output of `fields`, each escaped, separated by tabs. Throws as print_line.
void print_fields(std::initializer_list<std::string_view> fields);

/// The program's own text of several lines (the usage text) on standard output, as it is; on
/// Windows a console shows its Chinese whatever the code page. Throws ConsoleError as print_line.
void print_program_text(std::string_view text);

/// A progress line, "[INFO] " and `text`, escaped, on standard output (or on standard error after
/// send_info_to_standard_error). Throws as print_line.
void info(std::string_view text);

/// A problem the run survives, "[WARN] " and `text`, escaped, on standard output (or on standard
/// error after send_info_to_standard_error); the tag is coloured when enable_warning_colour allows.
/// Throws as print_line.
void warn(std::string_view text);

/// Whether info() and warn() lines go to standard error, so that standard output holds only what
/// a script asked for (the lesson list of --list).
void send_info_to_standard_error(bool enabled);

/// Standard output refused a line: nobody follows the run any more, so it ends.
class ConsoleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A line on standard error, escaped: the start-up stops and the diagnostic of a failure that ends
/// the run. A failure to write it is ignored, there being nowhere left to report it.
void print_error_line(std::string_view line);

/// Whether a status line may be drawn on standard error; off unless the caller knows standard
/// error is a terminal a person watches. While off, nothing but the lines themselves is written.
void enable_status_line(bool enabled);

/// Shows `text`, escaped and cut to the terminal's width, as the status line: the last line of
/// standard error, redrawn below every line printed after it.
void set_status_line(std::string_view text);

/// Removes the status line from the terminal; lines print as without one.
void clear_status_line();

/// Whether the "[WARN]" tag of warn() lines is shown in yellow; off unless the caller
/// knows standard output is a terminal and the user has not asked for no colour.
void enable_warning_colour(bool enabled);

/// Whether a run stopped by Ctrl-C says, on standard error, how to go on; off unless the caller
/// knows standard error is a terminal a person watches.
void enable_interrupt_hint(bool enabled);

/// What a run stopped by Ctrl-C says when the hint is enabled, one line ending in a line feed; set
/// while the hint is not enabled.
void set_interrupt_hint(std::string text);

/// For the interrupt handler's thread, as the program ends: waits a moment for a line being
/// written, keeps the console from being written to again, removes a status line standing on the
/// terminal, so that the shell's prompt comes on a clean line, and, when the user stopped the run
/// (`by_user`: Ctrl-C) and the hint is enabled, says how to go on.
void close_console_for_interrupt(bool by_user) noexcept;

/// Whether a run stopped by Ctrl-C waits for Enter (CLOSE_WINDOW_PROMPT) before it ends, so that
/// a console window of the program's own (is_own_console) does not close with its last lines;
/// off unless the caller knows it has one.
void enable_wait_after_interrupt(bool enabled);
