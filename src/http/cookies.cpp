#include "http/cookies.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>  // inet_pton
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <optional>

#include "http/public_suffix.hpp"
#include "http/url.hpp"
#include "util/text.hpp"

namespace {

bool is_ip_address(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  if (host.size() > 2 && host.front() == '[') {
    return true;
  }
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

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

// A cookie line for curl's jar in the Netscape format, whose fields are separated by tabs.
std::string netscape_cookie_line(const CookieScope& scope, const std::string& name,
                                 const std::string& value) {
  // Cookies with these name prefixes, in any letter case, are only kept as secure ones.
  const bool secure = is_host_cookie(name) || ascii_lower(name).starts_with("__secure-");
  const bool subdomains = scope.include_subdomains;
  return (subdomains ? "." : "") + scope.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t/\t" +
         (secure ? "TRUE" : "FALSE") + "\t0\t" + name + "\t" + value;
}

bool fits_cookie_line(const std::string& text) {
  return text.find_first_of("\t\r\n") == std::string::npos;
}

}  // namespace

CookieScope cookie_scope(const std::string& host) {
  if (is_ip_address(host) || host.find('.') == std::string::npos) {
    return {host, false};
  }
  std::optional<std::string> registrable = registrable_domain(host);
  if (!registrable) {
    return {host, false};
  }
  return {std::move(*registrable), true};
}

std::vector<std::string> cookie_jar_lines(const CookieMap& cookies,
                                          const std::vector<std::string>& scope_urls) {
  // Each scope with the host that made it: "__Host-" cookies go to that host alone.
  std::vector<std::pair<CookieScope, std::string>> scopes;
  for (const std::string& url : scope_urls) {
    const std::optional<UrlParts> parts = parse_url(url);
    if (!parts || parts->host.empty()) {
      continue;
    }
    const bool covered = std::any_of(scopes.begin(), scopes.end(), [&](const auto& scope) {
      return scope_covers(scope.first, parts->host);
    });
    if (!covered) {
      scopes.emplace_back(cookie_scope(parts->host), parts->host);
    }
  }
  std::vector<std::string> lines;
  for (const auto& [scope, host] : scopes) {
    for (const auto& [name, value] : cookies) {
      if (name.empty() || !fits_cookie_line(name) || !fits_cookie_line(value)) {
        continue;
      }
      const bool host_only = is_host_cookie(name);
      lines.push_back(
          netscape_cookie_line(host_only ? CookieScope{host, false} : scope, name, value));
    }
  }
  return lines;
}
