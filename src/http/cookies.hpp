// Cookies for the session's jar: a cookie map scoped the way a browser scopes a site's cookies,
// and lines of cookies files in the Netscape format.
#pragma once
#include <cstdint>
#include <optional>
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

/// Whether a cookie can be written in the Netscape format and sent in a header: a name that is
/// not empty, and neither name nor value holding a tab or line break.
bool is_sendable_cookie(const std::string& name, const std::string& value);

/// The lines in the Netscape format that put the sendable `cookies` into a jar
/// so that they go to the `targets` and to no other host; with `secure`, only over https.
std::vector<std::string> cookie_jar_lines(const CookieMap& cookies,
                                          const std::vector<CookieTarget>& targets, bool secure);

/// One line of a cookies file in the Netscape format, the format of libcurl's jar and of the
/// "cookies.txt" files browser extensions export.
struct CookieLine {
  std::string domain;  // without the leading "."
  bool include_subdomains = false;
  std::string path;
  bool secure = false;
  std::int64_t expires = 0;  // seconds since 1970; 0 for a cookie of the session
  std::string name;
  std::string value;
  bool http_only = false;  // written "#HttpOnly_" before the domain
};

/// The cookie of a line: seven tab-separated fields, the flags TRUE or FALSE in any letter case,
/// a domain, an expiry in seconds and a name; absent for anything else (comments, blank and broken
/// lines).
std::optional<CookieLine> parse_cookie_line(std::string_view line);
