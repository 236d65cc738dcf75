// What the console's common part (console.cpp) asks of its platform parts (console_posix.cpp,
// console_win.cpp).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "util/console.hpp"

/// Writes all of the UTF-8 text `bytes` to `stream` at once, unbuffered. Absent when written; else
/// the message that ends a run whose standard output is gone: "standard output closed" when its
/// reader has left or it was never open, "cannot write standard output: {reason}" otherwise.
std::optional<std::string> write_standard_stream(StandardStream stream, std::string_view bytes);

/// Writes `bytes` to standard error from the interrupt handler's thread, without waiting for a lock
/// another thread may hold; failures are ignored.
void write_standard_error_for_interrupt(std::string_view bytes) noexcept;

/// The width of the terminal standard error shows in; absent when unknown.
std::optional<int> standard_error_columns();
