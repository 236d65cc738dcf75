// The console: one UTF-8 line per message, flushed at once so progress shows through a pipe. Every
// line is shown as text: whatever a title, id, URL or error text holds, no byte of it reaches the
// terminal as a command or starts a line of its own.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

/// `text` as the console shows it: invalid UTF-8 bytes as U+FFFD each; line feed, carriage return
/// and tab as \n, \r and \t; the other control characters (U+0000 to U+001F, U+007F to U+009F)
/// and every bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
/// and the line and paragraph separators (U+2028, U+2029) as \xhh or \uhhhh. Other text stays
/// as it is.
std::string escape_for_console(std::string_view text);

/// A line on standard output, escaped. Throws std::runtime_error when standard output refuses it
/// (the reader of a pipe has gone, a full disk): nobody follows the run any more, so it ends.
void print_line(std::string_view line);

/// A line on standard output of `fields`, each escaped, separated by tabs. Throws as print_line.
void print_fields(std::initializer_list<std::string_view> fields);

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

/// Whether the "[WARN]" tag of standard output lines is shown in yellow; off unless the caller
/// knows standard output is a terminal and the user has not asked for no colour.
void enable_warning_colour(bool enabled);

/// Removes a status line standing on the terminal; safe in a signal handler, so that a run ended
/// by Ctrl-C leaves the shell's prompt on a clean line.
void clear_status_line_for_signal() noexcept;
