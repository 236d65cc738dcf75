// HTTP sessions: default headers, a cookie jar and reused connections per session, GET requests
// with a query, bounded in time and size. The rules are written once (http_session.cpp) over one
// exchange per system (http_exchange.hpp).
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/cookies.hpp"
#include "http/query.hpp"

/// The transport's process-wide set-up (libcurl's; nothing for WinHTTP); made once, first thing in
/// main, before any session.
class HttpGlobal {
 public:
  HttpGlobal();
  ~HttpGlobal();
  HttpGlobal(const HttpGlobal&) = delete;
  HttpGlobal& operator=(const HttpGlobal&) = delete;
};

/// What kept a request from its answer, as far as the transport can tell from its error code: the
/// host's name not resolved, no connection to it, TLS (the handshake or the certificate), the time
/// limit, the proxy (not resolved, not reached, or refusing), or anything else.
enum class HttpErrorCategory { resolve, connect, tls, timeout, proxy, other };

/// A request that got no complete response: malformed URL or one that is not http(s), name
/// resolution, connection, TLS, time-out, too many redirects, a body that broke off or passed
/// its size limit. Its category says which, for what the user can do about it.
class HttpError : public std::runtime_error {
 public:
  explicit HttpError(const std::string& message,
                     HttpErrorCategory category = HttpErrorCategory::other)
      : std::runtime_error(message), category_(category) {}
  HttpErrorCategory category() const {
    return category_;
  }

 private:
  HttpErrorCategory category_;
};

struct HttpResponse {
  long status_code = 0;
  std::string text;  // the body decoded to UTF-8 (decode_body)
  /// The charset `text` was read in when the answer named none and was not UTF-8; else empty.
  std::string guessed_charset{};
};

/// What bounds every request of a session; each profile names all three.
struct RequestLimits {
  std::chrono::seconds stall;       // the connection, and each wait for data
  std::chrono::milliseconds total;  // redirects and decoding too
  std::size_t max_body_bytes;       // after decompression, and again after decoding
};

/// The user's transport settings, as the curl tool reads them from the environment; empty means
/// unset. Windows checks certificates against its own store and leaves the certificates unused.
struct TransportSettings {
  /// The certificates to trust (PEM): CURL_CA_BUNDLE's, else SSL_CERT_FILE's, and those of
  /// SSL_CERT_DIR's certificate files.
  std::string ca_certificates{};
  std::string http_proxy{};
  std::string https_proxy{};
  std::string all_proxy{};
  std::string no_proxy{};
};

struct SessionOptions {
  std::string user_agent;
  /// Sent as browsers send a page's address by default: without user name, password and
  /// fragment; to another origin only the origin, and nothing from https to http. Redirects too.
  std::string referer;
  RequestLimits limits;
  TransportSettings transport;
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
