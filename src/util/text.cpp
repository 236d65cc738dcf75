#include "util/text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/unicode.hpp"

namespace {

// Decodes one code point, or gives absent together with the length of the invalid sequence to
// skip (one byte), so repair drops or replaces it byte by byte. Overlong forms, surrogates and
// code points past U+10FFFF are invalid. Inlined: validation calls it for every character of a
// subtitle text.
[[gnu::always_inline]] inline std::optional<char32_t> decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  length = 1;
  if (pos >= text.size()) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return lead;
  }
  std::size_t n = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < n) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  length = n;
  return c;
}

template <typename OnInvalid>
std::string repair_utf8(std::string_view bytes, OnInvalid on_invalid) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t valid_begin = 0;  // valid bytes are copied a run at a time
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t length = 0;
    if (!decode_at(bytes, pos, length)) {
      out.append(bytes.substr(valid_begin, pos - valid_begin));
      on_invalid(out, bytes.substr(pos, length));
      valid_begin = pos + length;
    }
    pos += length;
  }
  out.append(bytes.substr(valid_begin));
  return out;
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c <= 0x20) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20;
  }
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  std::size_t length = 0;
  const std::optional<char32_t> c = decode_at(text, pos, length);
  if (c) {
    pos += length;
  }
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  const auto put = [&](unsigned bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

void append_code_point_escape(std::string& out, char32_t c) {
  char buffer[16];
  const unsigned long code = c;
  if (c < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02lx", code);
  } else if (c < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "\\u%04lx", code);
  } else {
    std::snprintf(buffer, sizeof buffer, "\\U%08lx", code);
  }
  out += buffer;
}

std::string_view trim_white_space(std::string_view text) {
  // Most text begins and ends with an ASCII character other than white space: nothing to decode.
  const auto kept_ascii = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!text.empty() && kept_ascii(text.front()) && kept_ascii(text.back())) {
    return text;
  }
  const std::size_t begin = skip_white_space(text, 0);
  // Back from the end, one code point at a time, so that a long text costs only its white tail. A
  // code point's first byte is never a continuation byte, so the code point found here is the one
  // a reading from the front would find; a byte of invalid UTF-8 counts as another character.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t pos = start;
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c || pos != end || !is_white_space(*c)) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t part_begin = 0;
  for_each_code_point(text, [&](std::optional<char32_t> c, std::size_t begin, std::size_t end) {
    if (c && is_white_space(*c)) {
      if (begin > part_begin) {
        parts.push_back(text.substr(part_begin, begin - part_begin));
      }
      part_begin = end;
    }
  });
  if (text.size() > part_begin) {
    parts.push_back(text.substr(part_begin));
  }
  return parts;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII, most of a subtitle text's bytes, eight at a time.
    std::uint64_t eight = 0;
    while (bytes.size() - pos >= sizeof eight &&
           (std::memcpy(&eight, bytes.data() + pos, sizeof eight), (eight & 0x8080808080808080u) == 0)) {
      pos += sizeof eight;
    }
    if (pos == bytes.size()) {
      break;
    }
    std::size_t length = 0;
    if (!decode_at(bytes, pos, length)) {
      return false;
    }
    pos += length;
  }
  return true;
}

std::string drop_invalid_utf8(std::string_view bytes) {
  return repair_utf8(bytes, [](std::string&, std::string_view) {});
}

std::string escape_invalid_utf8(std::string_view bytes) {
  return repair_utf8(bytes, [](std::string& out, std::string_view invalid) {
    for (const char byte : invalid) {
      append_code_point_escape(out, static_cast<unsigned char>(byte));
    }
  });
}

std::string to_crlf_line_ends(std::string_view text, bool& after_cr) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n' && !after_cr) {
      out.push_back('\r');
    }
    out.push_back(c);
    after_cr = c == '\r';
  }
  return out;
}

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
       cr = text.find('\r', begin)) {
    out.append(text.substr(begin, cr - begin)).push_back('\n');
    begin = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
  out.append(text.substr(begin));
  return out;
}

namespace {

// `text` with `map` applied to each character; invalid bytes stay as they are.
std::string map_code_points(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t here = pos;
    // Both maps take an ASCII letter to its small letter and leave other ASCII as it is; names
    // are mostly ASCII, and the library's lookup costs far more.
    if (const char byte = text[pos]; static_cast<unsigned char>(byte) < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte);
      ++pos;
      continue;
    }
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      out.push_back(text[here]);
      pos = here + 1;
      continue;
    }
    append_utf8(out, map(*c));
  }
  return out;
}

}  // namespace

std::string to_lower_utf8(std::string_view text) {
  return map_code_points(text, lower_case);
}

std::string fold_case_utf8(std::string_view text) {
  return map_code_points(text, case_fold);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;  // text[end] continues the sequence before it: cut before that sequence starts
  }
  return std::string(text.substr(0, end));
}

std::string excerpt(std::string_view text, std::size_t max_bytes) {
  constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  if (max_bytes < ELLIPSIS.size()) {
    return cut_utf8(text, max_bytes);
  }
  return cut_utf8(text, max_bytes - ELLIPSIS.size()).append(ELLIPSIS);
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return out;
}

bool append_line_break_escape(std::string& out, char32_t c) {
  switch (c) {
    case U'\t':
      out += "\\t";
      return true;
    case U'\n':
      out += "\\n";
      return true;
    case U'\r':
      out += "\\r";
      return true;
    default:
      return false;
  }
}

std::string size_text(std::size_t bytes) {
  if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes != 0 && bytes % 1024 == 0) {
    return std::to_string(bytes >> 10) + " KiB";
  }
  return std::to_string(bytes) + " bytes";
}
