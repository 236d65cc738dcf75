#include "util/utf16.hpp"

#include <windows.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace {

int checked_size(std::size_t size) {
  if (size > INT_MAX) {
    throw std::length_error("text too long to convert between UTF-8 and UTF-16");
  }
  return static_cast<int>(size);
}

// Only the code: Windows' text for it would need this very conversion.
[[noreturn]] void throw_conversion_error() {
  throw std::runtime_error("cannot convert text between UTF-8 and UTF-16 (Windows error " +
                           std::to_string(GetLastError()) + ")");
}

}  // namespace

// Without MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS, Windows (since Vista) replaces what is
// invalid with U+FFFD instead of failing, so these failures are not expected.
std::wstring utf8_to_utf16(std::string_view text) {
  const int size = checked_size(text.size());
  if (size == 0) {
    return {};
  }
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units <= 0 ||
      MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units) != units) {
    throw_conversion_error();
  }
  return wide;
}

std::string utf16_to_utf8(std::wstring_view text) {
  const int size = checked_size(text.size());
  if (size == 0) {
    return {};
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes <= 0 || WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), bytes, nullptr,
                                        nullptr) != bytes) {
    throw_conversion_error();
  }
  return utf8;
}
