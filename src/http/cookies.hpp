// Cookies for the session's jar: the record a jar takes, the one domain-match rule, and a cookie
// map scoped the way a browser scopes a site's cookies.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Ordered cookie name -> value; names are unique, a later duplicate replaces the value in place.
using CookieMap = std::vector<std::pair<std::string, std::string>>;

/// Where a browser lets a site's cookies go: the registrable domain and every host under it, or
/// the host alone for an IP address, a single-label host or a public suffix.
struct CookieScope {
  std::string domain;
  bool include_subdomains = false;

  bool operator==(const CookieScope&) const = default;
};

/// The cookie scope of `host` (lower case, as in a URL), from the public-suffix list.
CookieScope cookie_scope(const std::string& host);

/// Where cookies may go: the host of `url`, and with `whole_site` every host of its registrable
/// domain too (cookie_scope).
struct CookieTarget {
  std::string url;
  bool whole_site = false;
};

/// A cookie as a jar takes it.
struct CookieRecord {
  std::string domain;  // without a leading "."
  bool include_subdomains = false;
  std::string path = "/";
  bool secure = false;
  std::int64_t expires = 0;  // seconds since 1970; 0 for a cookie of the session
  std::string name;
  std::string value;

  bool operator==(const CookieRecord&) const = default;
};

/// RFC 6265's domain match: `host` is `domain`, or a host name (not an IP address) under it.
bool domain_matches(std::string_view host, std::string_view domain);

/// Whether a cookie can be sent in a header: a name that is not empty, and neither name nor value
/// holding a tab or line break.
bool is_sendable_cookie(const std::string& name, const std::string& value);

/// The records that put the sendable `cookies` into a jar so that they go to the `targets` and to
/// no other host; with `secure`, only over https. Cookies whose names start with "__Secure-" or
/// "__Host-" (in any letter case) are secure, and a "__Host-" one goes to its target's host alone.
std::vector<CookieRecord> cookie_records(const CookieMap& cookies,
                                         const std::vector<CookieTarget>& targets, bool secure);
