/*
 * Turns JSON values and lists of request attempts into text for messages. format_tried writes the
 * list and hands each parameter value to quote_value, which calls itself for the contents of
 * arrays and objects. Strings, keys and URLs met on the way go through quote_text, so the same
 * quoting and escaping holds at any depth. The functions share no state: each returns a string of
 * its own.
 */
#include "platform/tried.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace {

// Space is the only separator that counts as printable; other separators, controls, format
// characters, surrogates, private-use and unassigned code points are escaped.
bool is_printable(char32_t c) {
  switch (unicode_category(c)) {
    case UnicodeCategory::Zs:
      // U+00A0 and U+3000 are in this category too; they are escaped, so a reader can tell them
      // from a plain space.
      return c == U' ';
    case UnicodeCategory::Zl:
    case UnicodeCategory::Zp:
    case UnicodeCategory::Cc:
    case UnicodeCategory::Cf:
    case UnicodeCategory::Cs:
    case UnicodeCategory::Co:
    case UnicodeCategory::Cn:
      return false;
    default:
      return true;
  }
}

std::string quote_text(std::string_view text) {
  const bool has_apostrophe = text.find('\'') != std::string_view::npos;
  const bool has_double_quote = text.find('"') != std::string_view::npos;
  // Double quotes serve only a text with an apostrophe and no double quote: it's becomes "it's". A
  // text with both kinds stays in apostrophes and has its own apostrophes escaped.
  const char quote = has_apostrophe && !has_double_quote ? '"' : '\'';
  std::string out(1, quote);
  for_each_code_point(text, [&](std::optional<char32_t> c, std::size_t begin, std::size_t end) {
    if (!c) {
      // Not UTF-8: each invalid byte is written alone as \xhh, so byte 0x85 and U+0085 look
      // alike; good enough for a diagnostic, and it never fails.
      append_code_point_escape(out, static_cast<unsigned char>(text[begin]));
    } else if (*c == static_cast<char32_t>(quote) || *c == U'\\') {
      // Only the chosen quote and the backslash get here, both ASCII, so the cast to char loses
      // nothing.
      out.push_back('\\');
      out.push_back(static_cast<char>(*c));
    } else if (is_printable(*c)) {
      out.append(text.substr(begin, end - begin));
    } else if (!append_line_break_escape(out, *c)) {
      append_code_point_escape(out, *c);
    }
  });
  out.push_back(quote);
  return out;
}

std::string format_float(double value) {
  // NaN and the infinities are handled before dump(), which would write them as null.
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  // dump() keeps the fraction of a whole number, so 2.0 is written 2.0 and differs from the
  // integer 2.
  return nlohmann::json(value).dump();
}

}  // namespace

std::string quote_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "None";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case nlohmann::json::value_t::string:
      return quote_text(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::number_float:
      return format_float(value.get<double>());
    case nlohmann::json::value_t::array: {
      std::string out = "[";
      for (const nlohmann::json& element : value) {
        // Only the bracket is in `out` before the first element, and no element is written as
        // nothing, so the size tells whether a comma is due.
        if (out.size() > 1) {
          out += ", ";
        }
        out += quote_value(element);
      }
      return out + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string out = "{";
      // nlohmann::json sorts members by key, so they come out in that order, not in the order of
      // the text they were read from.
      for (const auto& member : value.items()) {
        if (out.size() > 1) {
          out += ", ";
        }
        out += quote_text(member.key()) + ": " + quote_value(member.value());
      }
      return out + "}";
    }
    default:
      return value.dump();  // integers in decimal; binary values do not occur
  }
}

std::string format_tried(const std::vector<Attempt>& tried) {
  std::string out = "[";
  for (std::size_t i = 0; i < tried.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += '(';
    out += quote_text(tried[i].url);
    out += ", {";
    const PlatformQuery& params = tried[i].params;
    // Parameters keep the order they are stored in. One attempt at u with mid 7 gives [('u',
    // {'mid': 7})].
    for (std::size_t j = 0; j < params.size(); ++j) {
      if (j > 0) {
        out += ", ";
      }
      out += quote_text(params[j].first) + ": " + quote_value(params[j].second);
    }
    out += "})";
  }
  return out + "]";
}

std::string text_or_quoted(const nlohmann::json& value) {
  // Only a text at the top stays bare: "a" gives a, while ["a"] gives ['a'].
  return value.is_string() ? value.get<std::string>() : quote_value(value);
}
