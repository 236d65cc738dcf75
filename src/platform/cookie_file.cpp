#include "platform/cookie_file.hpp"

#include <algorithm>
#include <optional>

#include "http/cookies.hpp"
#include "http/public_suffix.hpp"
#include "util/text.hpp"

CookieFileLines parse_cookie_file(std::string_view text, std::int64_t now) {
  CookieFileLines file;
  const std::string_view start =
      trim_white_space(text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0));
  file.json = start.starts_with("[") || start.starts_with("{");
  const std::string normalized = normalize_line_ends(text);
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::optional<CookieLine> cookie = parse_cookie_line(line);
    if (!cookie) {
      const std::string_view content = trim_white_space(line);
      file.other_lines += !content.empty() && !content.starts_with("#") ? 1 : 0;
      continue;
    }
    if (cookie->expires != 0 && cookie->expires < now) {
      ++file.expired;
    } else if (is_public_suffix(ascii_lower(cookie->domain))) {
      ++file.public_suffix;
    } else {
      file.lines.emplace_back(line);
    }
  }
  return file;
}
