// The session's cookie jar, the same on every system (neither libcurl nor WinHTTP keeps cookies
// here): the cookies given to it, the cookies answers set, and the Cookie header of a request, all
// as libcurl's jar treats them.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookies.hpp"
#include "http/url.hpp"

using CookieTime = std::chrono::sys_seconds;

/// The most cookies a jar holds, as browsers bound theirs.
inline constexpr std::size_t MAX_JAR_COOKIES = 3000;

class CookieJar {
 public:
  /// Takes `cookie` (its domain in any letter case; a path that does not start with "/" is "/").
  /// False, with the jar unchanged, for one without a name, expired, past the size of a cookie,
  /// holding a control character, or breaking the rules of its name's prefix ("__Secure-" and
  /// "__Host-", in any letter case), and for a new one when the jar is full.
  bool add(const CookieRecord& cookie, CookieTime now);

  /// Keeps the cookie that one Set-Cookie header of the answer to `url` sets, or drops the one it
  /// expires. False when refused: no name, a Domain that does not cover the host or is a public
  /// suffix, Secure from an origin that is not secure, a broken prefix rule.
  bool set_from_header(const Url& url, std::string_view header, CookieTime now);

  /// The Cookie header for a request of `url`: "name=value" pairs joined by "; ", longer paths
  /// first, then older cookies first; empty when none goes there.
  std::string header_for(const Url& url, CookieTime now) const;

  std::size_t size() const {
    return cookies_.size();
  }
  /// Holds MAX_JAR_COOKIES: a cookie of a name, domain and path it does not hold is refused.
  bool full() const {
    return cookies_.size() >= MAX_JAR_COOKIES;
  }

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, no leading "."
    bool include_subdomains = false;
    std::string path;
    bool secure = false;
    std::optional<CookieTime> expires;  // absent: until the run ends
    std::uint64_t order = 0;            // when it was first set
  };
  bool store(Cookie cookie, CookieTime now);

  std::vector<Cookie> cookies_;
  std::uint64_t next_order_ = 0;
};

/// The time a cookie date (an Expires attribute) names, read as RFC 6265 reads it; absent when it
/// names none.
std::optional<CookieTime> parse_cookie_date(std::string_view text);
