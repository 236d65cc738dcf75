/*
 * Works out which hosts a cookie may reach and turns a plain name-to-value map into jar records.
 * cookie_records reduces its targets to scopes through cookie_scope, then writes one record per
 * scope and sendable cookie. domain_matches is the shared rule for whether a host falls under a
 * domain, used here and by the jar.
 */
#include "http/cookies.hpp"

#include <algorithm>
#include <optional>

#include "http/public_suffix.hpp"
#include "http/url.hpp"
#include "util/text.hpp"

namespace {

bool scope_covers(const CookieScope& scope, const std::string& host) {
  return host == scope.domain || (scope.include_subdomains && domain_matches(host, scope.domain));
}

bool is_host_cookie(const std::string& name) {
  return ascii_lower(name).starts_with("__host-");
}

bool fits_cookie_header(const std::string& text) {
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

bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) {
    return true;
  }
  // The character before the match must be a dot: "notexample.com" ends with "example.com" but has
  // "t" there. The size test keeps that index in range.
  return !is_ip_host(host) && host.size() > domain.size() &&
         host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool is_sendable_cookie(const std::string& name, const std::string& value) {
  return !name.empty() && fits_cookie_header(name) && fits_cookie_header(value);
}

std::vector<CookieRecord> cookie_records(const CookieMap& cookies,
                                         const std::vector<CookieTarget>& targets, bool secure) {
  // Each scope with the host that made it: "__Host-" cookies go to that host alone.
  std::vector<std::pair<CookieScope, std::string>> scopes;
  for (const CookieTarget& target : targets) {
    const std::optional<UrlParts> parts = parse_url(target.url);
    // A target whose URL cannot be parsed is skipped without an error; if none is left, the result
    // is empty.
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
  std::vector<CookieRecord> records;
  for (const auto& [scope, host] : scopes) {
    for (const auto& [name, value] : cookies) {
      if (!is_sendable_cookie(name, value)) {
        continue;
      }
      const bool host_only = is_host_cookie(name);
      // The conditional yields a temporary in either case, and binding it to the reference keeps
      // it alive until the record is built.
      const CookieScope& where = host_only ? CookieScope{host, false} : scope;
      // Cookies with these name prefixes, in any letter case, are only kept as secure ones.
      const bool only_secure =
          secure || host_only || ascii_lower(name).starts_with("__secure-");
      records.push_back({where.domain, where.include_subdomains, "/", only_secure, 0, name, value});
    }
  }
  return records;
}
