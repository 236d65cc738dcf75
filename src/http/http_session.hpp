// HTTP sessions: default headers, a cookie jar and reused connections per session, GET requests
// with a query, bounded in time and size. The rules are written once (http_session.cpp) over one
// exchange per system (http_exchange.hpp).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "http/cookies.hpp"
#include "http/query.hpp"
#include "http/transport.hpp"

struct HttpResponse {
  long status_code = 0;
  std::string text;  // the body decoded to UTF-8 (decode_body)
  /// The charset `text` was read in when the answer named none and was not UTF-8; else empty.
  std::string guessed_charset{};
  /// The charset the answer declared, when reading `text` in it gave U+FFFD for bytes that are no
  /// characters of it (DecodedBody::charset_with_errors); else empty.
  std::string charset_with_errors{};
};

class HttpSession {
 public:
  explicit HttpSession(const SessionOptions& options);
  ~HttpSession();
  HttpSession(HttpSession&&) noexcept;
  HttpSession& operator=(HttpSession&&) noexcept;

  /// Puts `cookies` into the session's jar scoped as `cookie_records` says. Gives how many of
  /// them were left out of a scope because the jar was full; throws HttpError, naming the cookie,
  /// when the jar refuses one for any other reason.
  std::size_t add_cookies(const CookieMap& cookies, const std::vector<CookieTarget>& targets,
                          bool secure = false);

  /// What the jar did with cookies given with their own domains and paths.
  struct CookiesTaken {
    std::size_t taken = 0;
    std::size_t past_cap = 0;  // left out because the jar was full (MAX_JAR_COOKIES)
  };

  /// Puts `cookies`, with the domains and paths they name, into the jar; those it refuses are
  /// skipped.
  CookiesTaken add_cookies(const std::vector<CookieRecord>& cookies);

  /// One GET of `url` (http or https only, also on redirects; up to 30 redirects are followed)
  /// with `query` appended, within the session's limits. Any status is an answer; throws
  /// HttpError when no complete response arrives, its message with every password hidden.
  HttpResponse get(const std::string& url, const QueryMap& query = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};
