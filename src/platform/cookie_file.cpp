#include "platform/cookie_file.hpp"

#include <algorithm>
#include <string>

#include "util/text.hpp"

namespace {

constexpr std::string_view HTTP_ONLY_PREFIX = "#HttpOnly_";

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) {
      return fields;
    }
    line.remove_prefix(tab + 1);
  }
}

bool is_usable(std::string_view line) {
  if (line.starts_with(HTTP_ONLY_PREFIX)) {
    line.remove_prefix(HTTP_ONLY_PREFIX.size());
  } else if (line.starts_with("#")) {
    return false;
  }
  const std::vector<std::string_view> fields = split_tabs(line);
  if (fields.size() != 7) {
    return false;
  }
  const auto is_flag = [](std::string_view flag) {
    const std::string lower = ascii_lower(flag);
    return lower == "true" || lower == "false";
  };
  return !fields[0].empty() && is_flag(fields[1]) && is_flag(fields[3]) && !fields[5].empty();
}

}  // namespace

std::vector<std::string> parse_cookie_file(std::string_view text) {
  std::vector<std::string> lines;
  const std::string normalized = normalize_line_ends(text);
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (is_usable(line)) {
      lines.emplace_back(line);
    }
  }
  return lines;
}
