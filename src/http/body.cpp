#include "http/body.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "util/text.hpp"

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
// How much text is repaired between two looks at the clock.
constexpr std::size_t DEADLINE_STRIDE = std::size_t{1} << 16;

std::string charset_of(const std::string& content_type) {
  const std::string lower = ascii_lower(content_type);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) {
    return {};
  }
  std::string charset = content_type.substr(at + 8);
  const std::size_t end = charset.find_first_of(";, \t");
  charset = charset.substr(0, end);
  if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\'')) {
    charset = charset.substr(1, charset.size() - 2);
  }
  return charset;
}

bool is_utf8_name(const std::string& charset) {
  const std::string lower = ascii_lower(charset);
  return lower.empty() || lower == "utf-8" || lower == "utf8";
}

void require_size(std::size_t bytes, const ConversionLimits& limits) {
  if (bytes > limits.max_output_bytes) {
    throw ConversionTooLarge("the text is larger than " + std::to_string(limits.max_output_bytes) +
                             " bytes");
  }
}

// `text` with each byte that is not part of valid UTF-8 replaced by U+FFFD, as
// replace_invalid_utf8 does, but never larger than `limits` allow: each such byte triples.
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

std::string decode_body(std::string bytes, const std::string& content_type,
                        const ConversionLimits& limits) {
  const std::string_view view(bytes);
  if (view.starts_with("\xEF\xBB\xBF")) {
    return replace_invalid_utf8_within(view.substr(3), limits);
  }
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    const std::string charset = view.starts_with("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
    return convert_to_utf8(view.substr(2), charset, limits).value_or(std::string());
  }
  const std::string charset = charset_of(content_type);
  if (!is_utf8_name(charset)) {
    if (std::optional<std::string> text = convert_to_utf8(view, charset, limits)) {
      return std::move(*text);
    }
  }
  if (is_valid_utf8(view)) {
    require_size(bytes.size(), limits);
    return bytes;
  }
  return replace_invalid_utf8_within(view, limits);
}
