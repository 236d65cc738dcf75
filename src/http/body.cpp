#include "http/body.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "util/text.hpp"

namespace {

// How much text is repaired between two looks at the clock.
constexpr std::size_t DEADLINE_STRIDE = std::size_t{1} << 16;
// How far into an HTML page browsers look for a <meta> naming its charset.
constexpr std::size_t META_SCAN_BYTES = 1024;
// The last guess for text that names no charset: nearly every byte is a character of it.
constexpr const char* WESTERN_CHARSET = "windows-1252";

std::string charset_of(std::string_view content_type) {
  const std::string lower = ascii_lower(content_type);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) {
    return {};
  }
  std::string charset(content_type.substr(at + 8));
  const std::size_t end = charset.find_first_of(";, \t");
  charset = charset.substr(0, end);
  if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\'')) {
    charset = charset.substr(1, charset.size() - 2);
  }
  return charset;
}

// What a charset's decoding gave: `text`, and the encoding's name when some bytes were no
// characters of it and became U+FFFD.
DecodedBody declared_decoding(std::string text, std::string_view encoding) {
  const bool replaced = text.find(REPLACEMENT_CHARACTER) != std::string::npos;
  return {std::move(text), {}, replaced ? std::string(encoding) : std::string()};
}

bool is_html(const std::string& content_type) {
  const std::string media_type = ascii_lower(
      trim_white_space(std::string_view(content_type).substr(0, content_type.find(';'))));
  return media_type == "text/html" || media_type == "application/xhtml+xml";
}

bool is_markup_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::size_t skip_markup_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_markup_space(text[pos])) {
    ++pos;
  }
  return pos;
}

struct Attribute {
  std::string name;  // lower case
  std::string_view value;
};

// The attribute of a tag at `pos`, which moves past it; absent at the tag's end, and for a quoted
// value the scanned bytes cut off.
std::optional<Attribute> next_attribute(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (is_markup_space(text[pos]) || text[pos] == '/')) {
    ++pos;
  }
  if (pos >= text.size() || text[pos] == '>') {
    return std::nullopt;
  }
  const std::size_t name_begin = pos;
  while (pos < text.size() && !is_markup_space(text[pos]) && text[pos] != '=' && text[pos] != '>' &&
         text[pos] != '/') {
    ++pos;
  }
  Attribute attribute{ascii_lower(text.substr(name_begin, pos - name_begin)), {}};
  pos = skip_markup_space(text, pos);
  if (pos >= text.size() || text[pos] != '=') {
    return attribute;
  }
  pos = skip_markup_space(text, pos + 1);
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    const std::size_t end = text.find(text[pos], pos + 1);
    if (end == std::string_view::npos) {
      pos = text.size();
      return std::nullopt;
    }
    attribute.value = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    return attribute;
  }
  const std::size_t value_begin = pos;
  while (pos < text.size() && !is_markup_space(text[pos]) && text[pos] != '>') {
    ++pos;
  }
  attribute.value = text.substr(value_begin, pos - value_begin);
  return attribute;
}

// The charset that a <meta charset> or a <meta http-equiv="content-type" content="...">
// names in `head`, looked for as browsers do before they parse: comments are passed over.
std::string meta_charset(std::string_view head) {
  std::size_t pos = 0;
  while ((pos = head.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = head.substr(pos);
    if (rest.starts_with("<!--")) {
      const std::size_t end = head.find("-->", pos + 2);  // "<!-->" is a whole comment too
      if (end == std::string_view::npos) {
        return {};
      }
      pos = end + 3;
      continue;
    }
    if (rest.size() <= 5 || ascii_lower(rest.substr(0, 5)) != "<meta" ||
        !(is_markup_space(rest[5]) || rest[5] == '/')) {
      ++pos;
      continue;
    }
    pos += 5;
    std::string charset;
    std::string content_charset;
    bool content_type = false;
    while (const std::optional<Attribute> attribute = next_attribute(head, pos)) {
      if (attribute->name == "charset" && charset.empty()) {
        charset = trim_white_space(attribute->value);
      } else if (attribute->name == "http-equiv") {
        content_type = ascii_lower(trim_white_space(attribute->value)) == "content-type";
      } else if (attribute->name == "content") {
        content_charset = charset_of(attribute->value);
      }
    }
    if (charset.empty() && content_type) {
      charset = content_charset;
    }
    if (!charset.empty()) {
      // As browsers read it: bytes that spell out a <meta> in ASCII are no UTF-16, whatever it
      // says, and x-user-defined is windows-1252 there.
      const std::optional<Encoding> encoding = encoding_for_label(charset);
      if (encoding == Encoding::utf_16be || encoding == Encoding::utf_16le) {
        return "UTF-8";
      }
      return encoding == Encoding::x_user_defined ? WESTERN_CHARSET : charset;
    }
  }
  return {};
}

void require_size(std::size_t bytes, const ConversionLimits& limits) {
  if (bytes > limits.max_output_bytes) {
    throw ConversionTooLarge("the text is larger than " + std::to_string(limits.max_output_bytes) +
                             " bytes");
  }
}

// `text` with each byte that is not part of valid UTF-8 replaced by U+FFFD, but never larger than
// `limits` allow: each such byte triples.
std::string replace_invalid_utf8_within(std::string_view text, const ConversionLimits& limits) {
  std::string out;
  out.reserve(std::min(text.size(), limits.max_output_bytes));
  std::size_t pos = 0;
  std::size_t next_look = DEADLINE_STRIDE;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const std::size_t valid_end = skip_code_points(text, pos, [](char32_t) { return true; });
    std::string_view piece = text.substr(here, valid_end - here);
    pos = valid_end;
    if (piece.empty()) {
      piece = REPLACEMENT_CHARACTER;
      ++pos;
    }
    require_size(out.size() + piece.size(), limits);
    out.append(piece);
    if (pos >= next_look) {
      next_look = pos + DEADLINE_STRIDE;
      if (std::chrono::steady_clock::now() > limits.deadline) {
        throw ConversionTimedOut("the repair of UTF-8 passed its deadline");
      }
    }
  }
  return out;
}

}  // namespace

DecodedBody decode_body(std::string bytes, const std::string& content_type,
                        const ConversionLimits& limits) {
  const std::string_view view(bytes);
  if (view.starts_with(BYTE_ORDER_MARK)) {
    const std::string_view text = view.substr(BYTE_ORDER_MARK.size());
    return {replace_invalid_utf8_within(text, limits), {}, is_valid_utf8(text) ? "" : "UTF-8"};
  }
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    const std::string charset = view.starts_with("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
    return declared_decoding(
        convert_to_utf8(view.substr(2), charset, limits).value_or(std::string()), charset);
  }
  std::string charset = charset_of(content_type);
  if (charset.empty() && is_html(content_type)) {
    charset = meta_charset(view.substr(0, META_SCAN_BYTES));
  }
  const std::optional<Encoding> declared = encoding_for_label(charset);
  if (declared && *declared != Encoding::utf_8) {
    if (std::optional<std::string> text = convert_to_utf8(view, charset, limits)) {
      return declared_decoding(std::move(*text), encoding_name(*declared));
    }
  }
  if (is_valid_utf8(view)) {
    require_size(bytes.size(), limits);
    return {std::move(bytes)};
  }
  if (!charset.empty()) {
    // Declared as UTF-8, or in a charset unknown here, which is read as UTF-8.
    return {
        replace_invalid_utf8_within(view, limits), {}, declared == Encoding::utf_8 ? "UTF-8" : ""};
  }
  // Nothing says what the text is, and it is not UTF-8: on a Chinese platform, most likely
  // Chinese from an older Windows tool. Wine has no GB18030; its two-byte part GBK reads the same
  // Chinese there.
  const std::string chinese = knows_charset("GB18030") ? "GB18030" : "GBK";
  if (std::optional<std::string> text = convert_to_utf8(view, chinese, limits, OnInvalid::refuse)) {
    return {std::move(*text), chinese};
  }
  if (std::optional<std::string> text = convert_to_utf8(view, WESTERN_CHARSET, limits)) {
    return {std::move(*text), WESTERN_CHARSET};
  }
  return {replace_invalid_utf8_within(view, limits)};
}
