// The console: one UTF-8 line per message, flushed at once so progress shows through a pipe.
#pragma once
#include <string_view>

void print_line(std::string_view line);

/// A line on standard error: the start-up stops and the diagnostic of a failure that ends the run.
void print_error_line(std::string_view line);
