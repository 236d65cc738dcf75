// One request and its answer, no redirect followed: all that each system's transport does beneath
// the session's one `get` (http_session.cpp). libcurl on Linux (http_exchange_curl.cpp), WinHTTP
// on Windows (http_exchange_winhttp.cpp); the build picks one.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/transport.hpp"
#include "http/url.hpp"

/// One GET as the session sends it.
struct ExchangeRequest {
  const Url& url;
  std::optional<std::string> referer;
  std::string cookie;  // the Cookie header; empty for none
  std::chrono::steady_clock::time_point deadline;
};

/// The answer to one request: its status, the headers the session reads, and its body expanded
/// from any Content-Encoding, within the session's size limit.
struct ExchangeAnswer {
  long status = 0;
  std::optional<std::string> location;
  std::string content_type;
  std::vector<std::string> set_cookies;
  std::string body;
};

/// Thrown by an exchange whose body would pass the session's size limit.
struct AnswerTooLarge {};
/// Thrown by an exchange still reading when the request's deadline passed.
struct DeadlinePassed {};

class HttpExchange {
 public:
  /// Connections, proxies, certificates and the stall limit as `options` say; the session keeps
  /// the Referer and cookies itself.
  explicit HttpExchange(const SessionOptions& options);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  /// Sends `request` and reads its answer, over a connection kept from earlier requests where
  /// one is open. Throws AnswerTooLarge, DeadlinePassed, std::bad_alloc, or HttpError in the
  /// transport's own words for whatever else keeps a complete answer from arriving.
  ExchangeAnswer perform(const ExchangeRequest& request);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Takes one header line of an answer (its line end may be there or not) into `answer`: the first
/// Location, the Content-Type, every Set-Cookie. A status line starts them anew: only the last
/// answer's headers count, not those of an interim 1xx answer or a proxy's answer to CONNECT.
/// Called once per line as the exchange reads them, so that many headers cost linear time.
void take_header_line(std::string_view line, ExchangeAnswer& answer);

/// Appends `data` to `body` unless that passes `limit`: false then, `body` unchanged. The body
/// grows as strings grow, but never past the limit.
inline bool append_within(std::string& body, std::string_view data, std::size_t limit) {
  if (data.size() > limit - body.size()) {
    return false;
  }
  if (body.size() + data.size() > body.capacity()) {
    body.reserve(std::min(limit, std::max(body.size() + data.size(), 2 * body.capacity())));
  }
  body.append(data);
  return true;
}
