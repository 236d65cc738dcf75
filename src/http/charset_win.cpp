#include <windows.h>

#include <climits>

#include "http/charset.hpp"
#include "util/text.hpp"
#include "util/utf16.hpp"

namespace {

enum class Decoder { code_page, ascii, utf16_le, utf16_be, utf16 };

struct Charset {
  std::string_view name;  // lower case
  Decoder decoder;
  unsigned code_page;
};

constexpr unsigned GB18030_CODE_PAGE = 54936;

// The names glibc's iconv takes for the charsets real pages use, with Windows' code page for each.
// Names iconv does not know (x-gbk, ks_c_5601-1987, x-sjis) are left out, so that both builds
// fall back to UTF-8 alike. ISO-2022-JP is left out too: its code page needs state across calls.
constexpr Charset CHARSETS[] = {
    {"utf-8", Decoder::code_page, CP_UTF8},
    {"utf8", Decoder::code_page, CP_UTF8},
    {"gbk", Decoder::code_page, 936},
    {"cp936", Decoder::code_page, 936},
    {"ms936", Decoder::code_page, 936},
    {"windows-936", Decoder::code_page, 936},
    {"gb2312", Decoder::code_page, 936},
    {"csgb2312", Decoder::code_page, 936},
    {"euc-cn", Decoder::code_page, 936},
    {"euccn", Decoder::code_page, 936},
    {"gb18030", Decoder::code_page, GB18030_CODE_PAGE},
    {"big5", Decoder::code_page, 950},
    {"big-5", Decoder::code_page, 950},
    {"big-five", Decoder::code_page, 950},
    {"bigfive", Decoder::code_page, 950},
    {"cp950", Decoder::code_page, 950},
    {"big5-hkscs", Decoder::code_page, 950},
    {"big5hkscs", Decoder::code_page, 950},
    {"shift_jis", Decoder::code_page, 932},
    {"shift-jis", Decoder::code_page, 932},
    {"sjis", Decoder::code_page, 932},
    {"ms_kanji", Decoder::code_page, 932},
    {"csshiftjis", Decoder::code_page, 932},
    {"cp932", Decoder::code_page, 932},
    {"ms932", Decoder::code_page, 932},
    {"windows-31j", Decoder::code_page, 932},
    {"cswindows31j", Decoder::code_page, 932},
    {"euc-jp", Decoder::code_page, 20932},
    {"eucjp", Decoder::code_page, 20932},
    {"ujis", Decoder::code_page, 20932},
    {"euc-kr", Decoder::code_page, 949},
    {"euckr", Decoder::code_page, 949},
    {"cseuckr", Decoder::code_page, 949},
    {"cp949", Decoder::code_page, 949},
    {"uhc", Decoder::code_page, 949},
    {"iso-8859-1", Decoder::code_page, 28591},
    {"iso8859-1", Decoder::code_page, 28591},
    {"iso_8859-1", Decoder::code_page, 28591},
    {"latin1", Decoder::code_page, 28591},
    {"l1", Decoder::code_page, 28591},
    {"csisolatin1", Decoder::code_page, 28591},
    {"iso-ir-100", Decoder::code_page, 28591},
    {"ibm819", Decoder::code_page, 28591},
    {"cp819", Decoder::code_page, 28591},
    {"iso-8859-2", Decoder::code_page, 28592},
    {"iso8859-2", Decoder::code_page, 28592},
    {"iso_8859-2", Decoder::code_page, 28592},
    {"latin2", Decoder::code_page, 28592},
    {"l2", Decoder::code_page, 28592},
    {"iso-8859-3", Decoder::code_page, 28593},
    {"iso8859-3", Decoder::code_page, 28593},
    {"iso_8859-3", Decoder::code_page, 28593},
    {"latin3", Decoder::code_page, 28593},
    {"l3", Decoder::code_page, 28593},
    {"iso-8859-4", Decoder::code_page, 28594},
    {"iso8859-4", Decoder::code_page, 28594},
    {"iso_8859-4", Decoder::code_page, 28594},
    {"latin4", Decoder::code_page, 28594},
    {"l4", Decoder::code_page, 28594},
    {"iso-8859-5", Decoder::code_page, 28595},
    {"iso8859-5", Decoder::code_page, 28595},
    {"iso_8859-5", Decoder::code_page, 28595},
    {"iso-8859-6", Decoder::code_page, 28596},
    {"iso8859-6", Decoder::code_page, 28596},
    {"iso_8859-6", Decoder::code_page, 28596},
    {"iso-8859-7", Decoder::code_page, 28597},
    {"iso8859-7", Decoder::code_page, 28597},
    {"iso_8859-7", Decoder::code_page, 28597},
    {"iso-8859-8", Decoder::code_page, 28598},
    {"iso8859-8", Decoder::code_page, 28598},
    {"iso_8859-8", Decoder::code_page, 28598},
    {"iso-8859-9", Decoder::code_page, 28599},
    {"iso8859-9", Decoder::code_page, 28599},
    {"iso_8859-9", Decoder::code_page, 28599},
    {"latin5", Decoder::code_page, 28599},
    {"l5", Decoder::code_page, 28599},
    {"iso-8859-11", Decoder::code_page, 874},
    {"iso8859-11", Decoder::code_page, 874},
    {"iso-8859-13", Decoder::code_page, 28603},
    {"iso8859-13", Decoder::code_page, 28603},
    {"latin7", Decoder::code_page, 28603},
    {"l7", Decoder::code_page, 28603},
    {"iso-8859-15", Decoder::code_page, 28605},
    {"iso8859-15", Decoder::code_page, 28605},
    {"iso_8859-15", Decoder::code_page, 28605},
    {"latin-9", Decoder::code_page, 28605},
    {"latin9", Decoder::code_page, 28605},
    {"tis-620", Decoder::code_page, 874},
    {"tis620", Decoder::code_page, 874},
    {"tis620-0", Decoder::code_page, 874},
    {"windows-874", Decoder::code_page, 874},
    {"cp874", Decoder::code_page, 874},
    {"windows-1250", Decoder::code_page, 1250},
    {"cp1250", Decoder::code_page, 1250},
    {"ms-ee", Decoder::code_page, 1250},
    {"windows-1251", Decoder::code_page, 1251},
    {"cp1251", Decoder::code_page, 1251},
    {"ms-cyrl", Decoder::code_page, 1251},
    {"windows-1252", Decoder::code_page, 1252},
    {"cp1252", Decoder::code_page, 1252},
    {"ms-ansi", Decoder::code_page, 1252},
    {"windows-1253", Decoder::code_page, 1253},
    {"cp1253", Decoder::code_page, 1253},
    {"ms-greek", Decoder::code_page, 1253},
    {"windows-1254", Decoder::code_page, 1254},
    {"cp1254", Decoder::code_page, 1254},
    {"ms-turk", Decoder::code_page, 1254},
    {"windows-1255", Decoder::code_page, 1255},
    {"cp1255", Decoder::code_page, 1255},
    {"ms-hebr", Decoder::code_page, 1255},
    {"windows-1256", Decoder::code_page, 1256},
    {"cp1256", Decoder::code_page, 1256},
    {"ms-arab", Decoder::code_page, 1256},
    {"windows-1257", Decoder::code_page, 1257},
    {"cp1257", Decoder::code_page, 1257},
    {"windows-1258", Decoder::code_page, 1258},
    {"cp1258", Decoder::code_page, 1258},
    {"koi8-r", Decoder::code_page, 20866},
    {"koi8r", Decoder::code_page, 20866},
    {"cskoi8r", Decoder::code_page, 20866},
    {"koi8-u", Decoder::code_page, 21866},
    {"koi8u", Decoder::code_page, 21866},
    {"us-ascii", Decoder::ascii, 0},
    {"ascii", Decoder::ascii, 0},
    {"us", Decoder::ascii, 0},
    {"csascii", Decoder::ascii, 0},
    {"ansi_x3.4-1968", Decoder::ascii, 0},
    {"ansi_x3.4-1986", Decoder::ascii, 0},
    {"utf-16le", Decoder::utf16_le, 0},
    {"utf16le", Decoder::utf16_le, 0},
    {"utf-16be", Decoder::utf16_be, 0},
    {"utf16be", Decoder::utf16_be, 0},
    {"utf-16", Decoder::utf16, 0},
    {"utf16", Decoder::utf16, 0},
};

const Charset* find_charset(const std::string& name) {
  const std::string lower = ascii_lower(name);
  for (const Charset& charset : CHARSETS) {
    if (charset.name == lower) {
      return &charset;
    }
  }
  return nullptr;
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

std::optional<std::string> convert_ascii(std::string_view bytes, OnInvalid on_invalid) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      out.push_back(byte);
    } else if (on_invalid == OnInvalid::refuse) {
      return std::nullopt;
    } else {
      out.append(REPLACEMENT_CHARACTER);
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

// The charset's entry when this system can convert from it.
const Charset* find_usable_charset(const std::string& name) {
  const Charset* found = find_charset(name);
  if (found == nullptr ||
      (found->decoder == Decoder::code_page && !IsValidCodePage(found->code_page))) {
    return nullptr;
  }
  return found;
}

// The conversion through the charset's decoder, unbounded.
std::optional<std::string> convert_unbounded(std::string_view bytes, const std::string& charset,
                                             OnInvalid on_invalid) {
  const Charset* found = find_usable_charset(charset);
  if (found == nullptr) {
    return std::nullopt;
  }
  switch (found->decoder) {
    case Decoder::ascii:
      return convert_ascii(bytes, on_invalid);
    case Decoder::utf16_le:
      return convert_utf16(bytes, false, on_invalid);
    case Decoder::utf16_be:
      return convert_utf16(bytes, true, on_invalid);
    case Decoder::utf16:
      // glibc takes a byte-order mark and, without one, little-endian.
      if (bytes.starts_with("\xFE\xFF")) {
        return convert_utf16(bytes.substr(2), true, on_invalid);
      }
      if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
      }
      return convert_utf16(bytes, false, on_invalid);
    case Decoder::code_page:
      break;
  }
  return convert_code_page(bytes, found->code_page, on_invalid);
}

}  // namespace

// Windows converts a whole buffer in one call, in linear time: the limits are checked on its
// result.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset,
                                           const ConversionLimits& limits, OnInvalid on_invalid) {
  std::optional<std::string> text = convert_unbounded(bytes, charset, on_invalid);
  if (text && text->size() > limits.max_output_bytes) {
    throw ConversionTooLarge("the text is larger than " + size_text(limits.max_output_bytes));
  }
  if (text && std::chrono::steady_clock::now() > limits.deadline) {
    throw ConversionTimedOut("the conversion from " + charset + " took too long");
  }
  return text;
}

bool knows_charset(const std::string& charset) {
  return find_usable_charset(charset) != nullptr;
}
