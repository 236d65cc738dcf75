#include <windows.h>

#include <climits>

#include "http/charset.hpp"
#include "util/text.hpp"
#include "util/utf16.hpp"

namespace {

enum class Decoder { code_page, utf16_le, utf16_be };

constexpr unsigned GB18030_CODE_PAGE = 54936;

// How Windows reads an encoding: a decoder, and for code pages the code page, with another to
// fall back on where the first is missing.
struct WindowsEncoding {
  Decoder decoder;
  unsigned code_page = 0;
  unsigned fallback = 0;
};

// Windows' code page for each encoding. Where its table differs from what glibc's iconv reads on
// Linux, tests/http/charset_platforms_test.cpp has a row for it.
WindowsEncoding windows_encoding(Encoding encoding) {
  switch (encoding) {
    case Encoding::utf_8:
      return {Decoder::code_page, CP_UTF8};
    case Encoding::ibm866:
      return {Decoder::code_page, 866};
    case Encoding::iso_8859_2:
      return {Decoder::code_page, 28592};
    case Encoding::iso_8859_3:
      return {Decoder::code_page, 28593};
    case Encoding::iso_8859_4:
      return {Decoder::code_page, 28594};
    case Encoding::iso_8859_5:
      return {Decoder::code_page, 28595};
    case Encoding::iso_8859_6:
      return {Decoder::code_page, 28596};
    case Encoding::iso_8859_7:
      return {Decoder::code_page, 28597};
    case Encoding::iso_8859_8:
    case Encoding::iso_8859_8_i:  // the same characters, in logical order
      return {Decoder::code_page, 28598};
    case Encoding::iso_8859_13:
      return {Decoder::code_page, 28603};
    case Encoding::iso_8859_15:
      return {Decoder::code_page, 28605};
    case Encoding::koi8_r:
      return {Decoder::code_page, 20866};
    case Encoding::koi8_u:
      return {Decoder::code_page, 21866};
    case Encoding::macintosh:
      return {Decoder::code_page, 10000};
    case Encoding::windows_874:
      return {Decoder::code_page, 874};
    case Encoding::windows_1250:
      return {Decoder::code_page, 1250};
    case Encoding::windows_1251:
      return {Decoder::code_page, 1251};
    case Encoding::windows_1252:
      return {Decoder::code_page, 1252};
    case Encoding::windows_1253:
      return {Decoder::code_page, 1253};
    case Encoding::windows_1254:
      return {Decoder::code_page, 1254};
    case Encoding::windows_1255:
      return {Decoder::code_page, 1255};
    case Encoding::windows_1256:
      return {Decoder::code_page, 1256};
    case Encoding::windows_1257:
      return {Decoder::code_page, 1257};
    case Encoding::windows_1258:
      return {Decoder::code_page, 1258};
    case Encoding::x_mac_cyrillic:
      return {Decoder::code_page, 10007};
    case Encoding::gbk:
      // Browsers read GBK's labels with the GB18030 decoder; Wine has no GB18030, and its GBK
      // reads the same Chinese there.
      return {Decoder::code_page, GB18030_CODE_PAGE, 936};
    case Encoding::gb18030:
      return {Decoder::code_page, GB18030_CODE_PAGE};
    case Encoding::big5:
      return {Decoder::code_page, 950};
    case Encoding::euc_jp:
      return {Decoder::code_page, 20932};
    case Encoding::shift_jis:
      return {Decoder::code_page, 932};
    case Encoding::euc_kr:
      return {Decoder::code_page, 949};
    case Encoding::utf_16be:
      return {Decoder::utf16_be};
    case Encoding::utf_16le:
      return {Decoder::utf16_le};
    case Encoding::replacement:
    case Encoding::x_user_defined:
      break;
  }
  return {Decoder::code_page, 0};
}

// The code page that reads `encoding` on this system; 0 for none.
unsigned usable_code_page(const WindowsEncoding& encoding) {
  for (const unsigned code_page : {encoding.code_page, encoding.fallback}) {
    if (code_page != 0 && IsValidCodePage(code_page)) {
      return code_page;
    }
  }
  return 0;
}

// Appends `bytes` converted from `code_page`; false, with nothing appended, when they are not
// whole valid characters of it.
bool append_converted(std::string& out, unsigned code_page, std::string_view bytes) {
  if (bytes.size() > INT_MAX) {
    return false;
  }
  const int size = static_cast<int>(bytes.size());
  const int wide_size =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wide_size <= 0) {
    return false;
  }
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                          wide_size) != wide_size) {
    return false;
  }
  out += utf16_to_utf8(wide);
  return true;
}

// The bytes the character at `pos` takes in `code_page`, told by its lead byte (and for GB18030
// by the second byte); what iconv takes as one step.
std::size_t character_length(unsigned code_page, std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80) {
    return 1;
  }
  switch (code_page) {
    case CP_UTF8:
      return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    case GB18030_CODE_PAGE: {
      if (lead == 0x80 || lead == 0xFF) {
        return 1;
      }
      const bool four = pos + 1 < bytes.size() && bytes[pos + 1] >= '0' && bytes[pos + 1] <= '9';
      return four ? 4 : 2;
    }
    default:
      return IsDBCSLeadByteEx(code_page, lead) ? 2 : 1;
  }
}

// As the iconv loop of the Linux build does it: a character that cannot be converted gives
// U+FFFD and the next try starts one byte on; one cut off at the end gives U+FFFD and ends it.
std::optional<std::string> convert_code_page(std::string_view bytes, unsigned code_page,
                                             OnInvalid on_invalid) {
  std::string out;
  if (bytes.empty() || append_converted(out, code_page, bytes)) {
    return out;  // valid throughout: one call
  }
  if (on_invalid == OnInvalid::refuse) {
    return std::nullopt;
  }
  out.reserve(bytes.size() * 2);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = character_length(code_page, bytes, pos);
    if (length > bytes.size() - pos) {
      out.append(REPLACEMENT_CHARACTER);
      break;
    }
    if (append_converted(out, code_page, bytes.substr(pos, length))) {
      pos += length;
    } else {
      out.append(REPLACEMENT_CHARACTER);
      ++pos;
    }
  }
  return out;
}

// UTF-16 as glibc's iconv reads it within that loop: an unpaired surrogate gives U+FFFD and the
// next try starts one byte on.
std::optional<std::string> convert_utf16(std::string_view bytes, bool big_endian,
                                         OnInvalid on_invalid) {
  const auto unit = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  const auto is_high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto is_low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const auto invalid = [&out, on_invalid] {
    if (on_invalid == OnInvalid::refuse) {
      return false;
    }
    out.append(REPLACEMENT_CHARACTER);
    return true;
  };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 2) {
      if (!invalid()) {
        return std::nullopt;
      }
      break;
    }
    const char32_t u = unit(pos);
    if (is_high(u)) {
      if (bytes.size() - pos < 4) {
        if (!invalid()) {
          return std::nullopt;
        }
        break;
      }
      const char32_t next = unit(pos + 2);
      if (is_low(next)) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        pos += 4;
        continue;
      }
    }
    if (is_high(u) || is_low(u)) {
      if (!invalid()) {  // the whole code unit, as the iconv side replaces it
        return std::nullopt;
      }
      pos += 2;
      continue;
    }
    append_utf8(out, u);
    pos += 2;
  }
  return out;
}

// The conversion through the encoding's decoder, unbounded; absent when this system has none.
std::optional<std::string> convert_unbounded(std::string_view bytes, Encoding encoding,
                                             OnInvalid on_invalid) {
  const WindowsEncoding windows = windows_encoding(encoding);
  switch (windows.decoder) {
    case Decoder::utf16_le:
      return convert_utf16(bytes, false, on_invalid);
    case Decoder::utf16_be:
      return convert_utf16(bytes, true, on_invalid);
    case Decoder::code_page:
      break;
  }
  const unsigned code_page = usable_code_page(windows);
  if (code_page == 0) {
    return std::nullopt;
  }
  return convert_code_page(bytes, code_page, on_invalid);
}

}  // namespace

// Windows converts a whole buffer in one call, in linear time: the limits are checked on its
// result.
std::optional<std::string> convert_encoding(std::string_view bytes, Encoding encoding,
                                            const ConversionLimits& limits, OnInvalid on_invalid) {
  std::optional<std::string> text = convert_unbounded(bytes, encoding, on_invalid);
  if (text && text->size() > limits.max_output_bytes) {
    throw ConversionTooLarge("the text is larger than " + size_text(limits.max_output_bytes));
  }
  if (text && std::chrono::steady_clock::now() > limits.deadline) {
    throw ConversionTimedOut("the conversion from " + std::string(encoding_name(encoding)) +
                             " took too long");
  }
  return text;
}

bool system_knows_encoding(Encoding encoding) {
  const WindowsEncoding windows = windows_encoding(encoding);
  return windows.decoder != Decoder::code_page || usable_code_page(windows) != 0;
}
