#include "platform/cookie_file.hpp"

#include <algorithm>
#include <string>

#include "http/cookies.hpp"
#include "util/text.hpp"

std::vector<std::string> parse_cookie_file(std::string_view text) {
  std::vector<std::string> lines;
  const std::string normalized = normalize_line_ends(text);
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (parse_cookie_line(line)) {
      lines.emplace_back(line);
    }
  }
  return lines;
}
