/*
 * Turns the text of a cookies file into records for a cookie jar, with counts of what was left
 * out. parse_cookie_file cuts the text into lines and gives each to parse_cookie_line, which
 * checks a whole line before it fills a record. The records that come back are then sorted by
 * expiry and public suffix, so a bad line costs only itself.
 */
#include "platform/cookie_file.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "http/public_suffix.hpp"
#include "util/text.hpp"

std::optional<CookieRecord> parse_cookie_line(std::string_view line) {
  constexpr std::string_view HTTP_ONLY_PREFIX = "#HttpOnly_";
  // Tested before the plain "#" case, since this prefix starts with "#" too and would be dropped
  // as a comment.
  if (line.starts_with(HTTP_ONLY_PREFIX)) {
    line.remove_prefix(HTTP_ONLY_PREFIX.size());  // the jar sends no cookie to scripts anyway
  } else if (line.starts_with("#")) {
    return std::nullopt;
  }
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    // An eighth field already rules the line out. An empty value after the sixth tab still counts
    // as the seventh field.
    if (tab == std::string_view::npos || fields.size() > 7) {
      break;
    }
    line.remove_prefix(tab + 1);
  }
  const auto flag = [](std::string_view text) -> std::optional<bool> {
    const std::string lower = ascii_lower(text);
    if (lower == "true" || lower == "false") {
      return lower == "true";
    }
    return std::nullopt;
  };
  if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) {
    return std::nullopt;
  }
  CookieRecord cookie;
  const std::optional<bool> subdomains = flag(fields[1]);
  const std::optional<bool> secure = flag(fields[3]);
  std::string_view domain = fields[0];
  if (domain.starts_with('.')) {
    domain.remove_prefix(1);
  }
  const std::string_view expires = fields[4];
  const auto [end, error] =
      std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
  // The number must fill its field: "1700000000.5" stops at the "." and is refused, as is an empty
  // field.
  if (!subdomains || !secure || domain.empty() || error != std::errc() ||
      end != expires.data() + expires.size()) {
    return std::nullopt;
  }
  cookie.domain = domain;
  cookie.include_subdomains = *subdomains;
  cookie.path = fields[2];
  cookie.secure = *secure;
  cookie.name = fields[5];
  cookie.value = fields[6];
  return cookie;
}

CookieFile parse_cookie_file(std::string_view text, std::int64_t now) {
  CookieFile file;
  const std::string_view start =
      trim_white_space(text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0));
  file.json = start.starts_with("[") || start.starts_with("{");
  const std::string normalized = normalize_line_ends(text);
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    // The last line may lack a line feed; `end + 1` would then pass the end of `rest`.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    std::optional<CookieRecord> cookie = parse_cookie_line(line);
    if (!cookie) {
      const std::string_view content = trim_white_space(line);
      file.other_lines += !content.empty() && !content.starts_with("#") ? 1 : 0;
      continue;
    }
    // An expiry of 0 marks a cookie for the run, so it is exempt; one equal to `now` is kept.
    if (cookie->expires != 0 && cookie->expires < now) {
      ++file.expired;
    } else if (is_public_suffix(ascii_lower(cookie->domain))) {
      ++file.public_suffix;
    } else {
      file.cookies.push_back(std::move(*cookie));
    }
  }
  return file;
}
