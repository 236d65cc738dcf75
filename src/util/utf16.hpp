// UTF-8 and the UTF-16 of Windows' wide strings, converted into each other (Windows only): the one
// converter every Windows part of the program calls.
#pragma once
#include <string>
#include <string_view>

/// `text` in UTF-16. A byte that is not part of valid UTF-8 becomes U+FFFD, as Windows reads it.
/// Throws std::length_error for a text of 2 GiB or more, which Windows cannot convert at once, and
/// std::runtime_error should Windows fail otherwise.
std::wstring utf8_to_utf16(std::string_view text);

/// `text` in UTF-8. An unpaired surrogate becomes U+FFFD, as Windows writes it. Throws
/// std::length_error as utf8_to_utf16.
std::string utf16_to_utf8(std::wstring_view text);
