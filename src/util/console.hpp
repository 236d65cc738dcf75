// The console: one UTF-8 line per message, flushed at once so progress shows through a pipe.
#pragma once
#include <initializer_list>
#include <string_view>

void print_line(std::string_view line);

/// A line on standard error: the start-up stops and the diagnostic of a failure that ends the run.
void print_error_line(std::string_view line);

/// Fields joined by tabs on one line of standard output.
void print_fields(std::initializer_list<std::string_view> fields);

/// The status line on standard error, redrawn in place; only when enabled.
void enable_status_line(bool enabled);
void set_status_line(std::string_view text);
void clear_status_line();

/// Colour for the "[WARN]" tag of standard output lines; only when enabled.
void enable_warning_colour(bool enabled);
