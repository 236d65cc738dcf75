#include "util/text.hpp"

#include <utf8proc.h>

#include <cstdio>

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes one code point, or gives absent together with the length of the invalid sequence to
// skip (at least one byte), so repair drops or replaces it as a whole.
std::optional<char32_t> decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  length = 1;
  if (pos >= text.size()) {
    return std::nullopt;
  }
  if (static_cast<unsigned char>(text[pos]) < 0x80) {
    return static_cast<char32_t>(text[pos]);  // ASCII, most of the text: no call needed
  }
  utf8proc_int32_t c = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
  const utf8proc_ssize_t n =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
  if (n <= 0 || c < 0) {
    length = 1;
    return std::nullopt;
  }
  length = static_cast<std::size_t>(n);
  return static_cast<char32_t>(c);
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
      on_invalid(out);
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
  utf8proc_uint8_t buffer[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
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
  const std::size_t begin = skip_white_space(text, 0);
  // Scan forward once more to find where the last non-white character ends.
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      ++pos;
      end = pos;
    } else if (!is_white_space(*c)) {
      end = pos;
    }
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t part_begin = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      ++pos;
    } else if (is_white_space(*c)) {
      if (here > part_begin) {
        parts.push_back(text.substr(part_begin, here - part_begin));
      }
      part_begin = pos;
    }
  }
  if (text.size() > part_begin) {
    parts.push_back(text.substr(part_begin));
  }
  return parts;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!next_code_point(bytes, pos)) {
      return false;
    }
  }
  return true;
}

std::string drop_invalid_utf8(std::string_view bytes) {
  return repair_utf8(bytes, [](std::string&) {});
}

std::string replace_invalid_utf8(std::string_view bytes) {
  return repair_utf8(bytes, [](std::string& out) { append_utf8(out, REPLACEMENT_CHARACTER); });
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

std::string to_lower_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      out.push_back(text[here]);
      pos = here + 1;
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*c))));
  }
  return out;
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
