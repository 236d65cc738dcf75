// HTTP sessions over libcurl: default headers, a cookie jar and one reused connection per session,
// GET requests with a query and a time-out.
#pragma once
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/query.hpp"
#include "platform/settings.hpp"

/// libcurl's process-wide set-up; made once, first thing in main, before any session.
class CurlGlobal {
 public:
  CurlGlobal();
  ~CurlGlobal();
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

/// A request that got no complete response: malformed URL or one that is not http(s), name
/// resolution, connection, TLS, time-out, too many redirects, a body that broke off.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpResponse {
  long status_code = 0;
  std::string text;  // the body decoded to UTF-8 by its declared charset
};

/// Where a browser lets a site's cookies go: the registrable domain and every host under it, or
/// the host alone for an IP address, a single-label host or a public suffix.
struct CookieScope {
  std::string domain;
  bool include_subdomains = false;

  bool operator==(const CookieScope&) const = default;
};

/// The cookie scope of `host` (lower case, as in a URL), from the public-suffix list.
CookieScope cookie_scope(const std::string& host);

class HttpSession {
 public:
  /// `user_agent` and `referer` go with every request of the session.
  HttpSession(const std::string& user_agent, const std::string& referer);
  ~HttpSession();
  HttpSession(HttpSession&&) noexcept;
  HttpSession& operator=(HttpSession&&) noexcept;

  /// Puts `cookies` into the jar so that they go to the hosts of `scope_urls` and, for a host
  /// under a registrable domain, to every host under that domain; to no other host.
  void add_cookies(const CookieMap& cookies, const std::vector<std::string>& scope_urls);

  /// One GET of `url` (http or https only, also on redirects; up to 30 redirects are followed)
  /// with `query` appended. `timeout` bounds the connection and each wait for data. Any status is
  /// an answer; throws HttpError when no complete response arrives.
  HttpResponse get(const std::string& url, const QueryMap& query, std::chrono::seconds timeout);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The body `bytes` as UTF-8 text: a byte-order mark wins, else the charset of `content_type`,
/// else UTF-8; invalid sequences become U+FFFD. Never fails.
std::string decode_body(std::string bytes, const std::string& content_type);
