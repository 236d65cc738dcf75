/*
 * Encodes and decodes form fields byte by byte, and builds and searches query strings with them.
 * Both decoders share one loop and differ only in whether "+" is a space. encode_query and
 * query_parameter use the form variants, so a value written by one reads back unchanged through
 * the other.
 */
#include "http/query.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  // Setting bit 0x20 turns "A" to "F" into lower case, so "F" and "f" both give 15.
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (plus_is_space && text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      // Skips the two digits, so decoded output is not decoded again: "%2541" gives "%41".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string form_url_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, because a byte past ASCII could be negative as a char and c >> 4 would then index
    // outside HEX.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
  return out;
}

std::string form_url_decode(std::string_view text) {
  return decode(text, true);
}

std::string percent_decode(std::string_view text) {
  return decode(text, false);
}

std::string encode_query(const QueryMap& params) {
  std::string query;
  for (const auto& [key, value] : params) {
    if (!value) {
      continue;
    }
    if (!query.empty()) {
      query.push_back('&');
    }
    query += form_url_encode(key);
    query.push_back('=');
    query += form_url_encode(*value);
  }
  return query;
}

std::optional<std::string> query_parameter(std::string_view url, std::string_view name) {
  const std::size_t mark = url.find('?');
  if (mark == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view query = url.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  const std::string wanted = ascii_lower(name);
  while (!query.empty()) {
    // Without a further "&" the pair runs to the end; the clamp also keeps end + 1 from wrapping
    // round to 0.
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const std::size_t equals = pair.find('=');
    // A pair without "=" is passed over, even when its text equals the name.
    if (equals != std::string_view::npos && ascii_lower(pair.substr(0, equals)) == wanted) {
      return form_url_decode(pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}
