#include "catalogue/handler_call.hpp"

#include <cstddef>

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace {

constexpr std::string_view HANDLER_NAME = "getTeacherAjax";
constexpr std::string_view ROW_ID_PREFIX = "cur";

bool is_digit(char32_t c) {
  return unicode_category(c) == UnicodeCategory::Nd;
}

// One argument of the handler call: an apostrophe, one or more digits of any script, an
// apostrophe. Gives the digits as written and moves `pos` past the closing apostrophe.
std::optional<std::string_view> match_quoted_digits(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '\'') {
    return std::nullopt;
  }
  const std::size_t digits_begin = pos + 1;
  const std::size_t digits_end = skip_code_points(text, digits_begin, is_digit);
  if (digits_end == digits_begin || digits_end >= text.size() || text[digits_end] != '\'') {
    return std::nullopt;
  }
  pos = digits_end + 1;
  return text.substr(digits_begin, digits_end - digits_begin);
}

// A comma and then any white space, which the page writes after the commas, and only there.
bool match_separator(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != ',') {
    return false;
  }
  pos = skip_white_space(text, pos + 1);
  return true;
}

// The call getTeacherAjax('course id','class id','knowledge id') starting right at `pos`.
std::optional<HandlerCall> match_call_at(std::string_view text, std::size_t pos) {
  pos += HANDLER_NAME.size();
  if (pos >= text.size() || text[pos] != '(') {
    return std::nullopt;
  }
  ++pos;
  const std::optional<std::string_view> course_id = match_quoted_digits(text, pos);
  if (!course_id || !match_separator(text, pos)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> class_id = match_quoted_digits(text, pos);
  if (!class_id || !match_separator(text, pos)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> knowledge_id = match_quoted_digits(text, pos);
  if (!knowledge_id || pos >= text.size() || text[pos] != ')') {
    return std::nullopt;
  }
  return HandlerCall{*course_id, *class_id, *knowledge_id};
}

}  // namespace

std::optional<HandlerCall> match_onclick(std::string_view onclick) {
  for (std::size_t at = onclick.find(HANDLER_NAME); at != std::string_view::npos;
       at = onclick.find(HANDLER_NAME, at + 1)) {
    if (const std::optional<HandlerCall> call = match_call_at(onclick, at)) {
      return call;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> match_row_id(std::string_view id) {
  if (!id.starts_with(ROW_ID_PREFIX) || id.size() == ROW_ID_PREFIX.size()) {
    return std::nullopt;
  }
  if (skip_code_points(id, ROW_ID_PREFIX.size(), is_digit) != id.size()) {
    return std::nullopt;
  }
  return id.substr(ROW_ID_PREFIX.size());
}
