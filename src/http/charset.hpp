// Converting text in a named charset to UTF-8, bounded in size and time. One implementation per
// platform behind this header: iconv on Linux (charset_iconv.cpp), Windows' code pages on Windows
// (charset_win.cpp).
#pragma once
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// What bounds a conversion: the bytes of UTF-8 it may give, and when it must have ended.
struct ConversionLimits {
  std::size_t max_output_bytes = std::numeric_limits<std::size_t>::max();
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

/// The text converted would be larger than its ConversionLimits::max_output_bytes.
class ConversionTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The conversion was still running at its ConversionLimits::deadline.
class ConversionTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What a byte that belongs to no valid character of the charset does to a conversion: it
/// becomes U+FFFD, or the conversion gives nothing (how a text whose charset is not named is
/// tried).
enum class OnInvalid { replace, refuse };

/// `bytes`, text in `charset` (a name as a Content-Type header gives it: "gbk", "UTF-16LE"), as
/// UTF-8, in time linear in their size. With OnInvalid::replace, a byte that cannot be converted
/// becomes U+FFFD (in UTF-16 and UTF-32 a whole code unit does), and so does a sequence cut off at
/// the end; with OnInvalid::refuse, either makes the result absent. Absent too when the platform
/// knows no such charset. Throws ConversionTooLarge or ConversionTimedOut past `limits`.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset,
                                           const ConversionLimits& limits,
                                           OnInvalid on_invalid = OnInvalid::replace);

/// Whether the platform can convert text in `charset` (Wine, for one, has no GB18030).
bool knows_charset(const std::string& charset);
