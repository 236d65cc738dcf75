/*
 * Converts the name to UTF-16, asks IdnToAscii first for the length and then for the text, and
 * returns that as UTF-8; a length of zero means refusal.
 */
#include <windows.h>

#include "http/idna.hpp"
#include "util/utf16.hpp"

std::optional<std::string> idna_to_ascii(std::string_view domain) {
  const std::wstring wide = utf8_to_utf16(domain);
  const int size = static_cast<int>(wide.size());
  const int length = IdnToAscii(0, wide.data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(0, wide.data(), size, ascii.data(), length) != length) {
    return std::nullopt;
  }
  return utf16_to_utf8(ascii);
}
