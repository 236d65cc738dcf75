#include "http/cookies.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "http/public_suffix.hpp"
#include "http/url.hpp"
#include "util/text.hpp"

namespace {

bool scope_covers(const CookieScope& scope, const std::string& host) {
  if (host == scope.domain) {
    return true;
  }
  return scope.include_subdomains && host.size() > scope.domain.size() &&
         host.ends_with(scope.domain) && host[host.size() - scope.domain.size() - 1] == '.';
}

bool is_host_cookie(const std::string& name) {
  return ascii_lower(name).starts_with("__host-");
}

// A cookie line in the Netscape format, whose fields are separated by tabs.
std::string netscape_cookie_line(const CookieScope& scope, const std::string& name,
                                 const std::string& value, bool only_secure) {
  // Cookies with these name prefixes, in any letter case, are only kept as secure ones.
  const bool secure =
      only_secure || is_host_cookie(name) || ascii_lower(name).starts_with("__secure-");
  const bool subdomains = scope.include_subdomains;
  return (subdomains ? "." : "") + scope.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t/\t" +
         (secure ? "TRUE" : "FALSE") + "\t0\t" + name + "\t" + value;
}

bool fits_cookie_line(const std::string& text) {
  return text.find_first_of("\t\r\n") == std::string::npos;
}

}  // namespace

CookieScope cookie_scope(const std::string& host) {
  if (is_ip_host(host) || host.find('.') == std::string::npos) {
    return {host, false};
  }
  std::optional<std::string> registrable = registrable_domain(host);
  if (!registrable) {
    return {host, false};
  }
  return {std::move(*registrable), true};
}

bool is_sendable_cookie(const std::string& name, const std::string& value) {
  return !name.empty() && fits_cookie_line(name) && fits_cookie_line(value);
}

std::vector<std::string> cookie_jar_lines(const CookieMap& cookies,
                                          const std::vector<CookieTarget>& targets, bool secure) {
  // Each scope with the host that made it: "__Host-" cookies go to that host alone.
  std::vector<std::pair<CookieScope, std::string>> scopes;
  for (const CookieTarget& target : targets) {
    const std::optional<UrlParts> parts = parse_url(target.url);
    if (!parts || parts->host.empty()) {
      continue;
    }
    const bool covered = std::any_of(scopes.begin(), scopes.end(), [&](const auto& scope) {
      return scope_covers(scope.first, parts->host);
    });
    if (!covered) {
      scopes.emplace_back(
          target.whole_site ? cookie_scope(parts->host) : CookieScope{parts->host, false},
          parts->host);
    }
  }
  std::vector<std::string> lines;
  for (const auto& [scope, host] : scopes) {
    for (const auto& [name, value] : cookies) {
      if (!is_sendable_cookie(name, value)) {
        continue;
      }
      const bool host_only = is_host_cookie(name);
      lines.push_back(
          netscape_cookie_line(host_only ? CookieScope{host, false} : scope, name, value, secure));
    }
  }
  return lines;
}

std::optional<CookieLine> parse_cookie_line(std::string_view line) {
  constexpr std::string_view HTTP_ONLY_PREFIX = "#HttpOnly_";
  CookieLine cookie;
  if (line.starts_with(HTTP_ONLY_PREFIX)) {
    cookie.http_only = true;
    line.remove_prefix(HTTP_ONLY_PREFIX.size());
  } else if (line.starts_with("#")) {
    return std::nullopt;
  }
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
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
  const std::optional<bool> subdomains = flag(fields[1]);
  const std::optional<bool> secure = flag(fields[3]);
  std::string_view domain = fields[0];
  if (domain.starts_with('.')) {
    domain.remove_prefix(1);
  }
  const std::string_view expires = fields[4];
  const auto [end, error] =
      std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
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
