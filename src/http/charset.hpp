// Converting text in a named charset to UTF-8: iconv on Linux (charset_iconv.cpp), Windows' code
// pages on Windows (charset_win.cpp). Both take the names real pages use and give the same text
// for them, but for the differences the charset test lists.
#pragma once
#include <optional>
#include <string>
#include <string_view>

/// `bytes` in `charset` (a name as iconv knows it, in any letter case) as UTF-8; each byte that
/// cannot be converted becomes U+FFFD, and a sequence cut off at the end becomes one U+FFFD.
/// Absent when the charset is unknown.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset);
