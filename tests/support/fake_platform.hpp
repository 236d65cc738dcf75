// An in-process stand-in for the course platform and the hosts of track texts: an HTTP server on
// 127.0.0.1 and a port the system picks, answering from a route table and recording every request.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/loopback_server.hpp"

struct StallGate;

/// Sets an environment variable until the guard ends, then gives it back its earlier value or
/// unsets it again.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const char* value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

struct RecordedRequest {
  std::string host;  // the Host header's name, without the port
  std::string target;  // the request target, as sent (for a proxy, from the path on)
  std::string path;
  std::string query;  // the raw query string, as sent
  std::multimap<std::string, std::string> params;
  std::string cookie;  // the Cookie header, empty when none was sent
  std::string referer;
  std::string user_agent;
  int remote_port = 0;

  std::string param(const std::string& key) const;
};

struct Reply {
  using Headers = std::vector<std::pair<std::string, std::string>>;

  Reply() = default;
  // A constructor rather than an aggregate, so that answers naming only their first fields
  // leave the rest at their defaults without a warning.
  Reply(int status, std::string body, std::string content_type = "text/html; charset=utf-8",
        Headers headers = {}, std::optional<std::size_t> break_after = std::nullopt)
      : status(status),
        body(std::move(body)),
        content_type(std::move(content_type)),
        headers(std::move(headers)),
        break_after(break_after) {}

  int status = 200;
  std::string body;
  std::string content_type = "text/html; charset=utf-8";
  Headers headers;
  /// Faults: the connection closes after this many bytes of the announced body ...
  std::optional<std::size_t> break_after;
  /// ... or the body stalls after the headers until the platform stops ...
  bool stall = false;
  /// ... or goes out one byte every half second ...
  bool drip = false;
  /// ... or never ends: a terabyte announced, zeros sent until the client leaves (or, so that a
  /// client that never stops fails instead of filling the memory, until 256 MiB went out) ...
  bool endless = false;
  /// ... or, when not 0, is gzip (sent so, as Content-Encoding) of this many zero bytes, made as
  /// it goes out so that only what the client reads costs anything.
  std::size_t gzip_bomb = 0;
};

class FakePlatform {
 public:
  using Route = std::function<Reply(const RecordedRequest&)>;

  /// Plain HTTP, or HTTPS with `tls` (not in the Windows build). Until it stops, no_proxy and
  /// NO_PROXY name 127.0.0.1 and localhost, so requests to it never go through a proxy of the
  /// environment.
  explicit FakePlatform(std::optional<TlsFiles> tls = std::nullopt);
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  int port() const {
    return port_;
  }
  /// "http://127.0.0.1:PORT" (https with TLS)
  std::string origin() const;
  /// `path` on this server under another host name (e.g. "localhost"), for a host outside the
  /// platform's cookie scope.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

  /// Answers GETs of `path` (the query ignored); unrouted paths answer 404.
  void route(const std::string& path, Route answer);
  void route(const std::string& path, Reply reply);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  /// How many TCP connections the requests so far came over.
  std::size_t connections() const;

 private:
  /// Records `request`, then writes the answer its route gives; whether the connection goes on.
  bool answer(const ReceivedRequest& request, ServerConnection& connection);

  ScopedEnvironmentVariable no_proxy_{"no_proxy", "127.0.0.1,localhost"};
  ScopedEnvironmentVariable upper_no_proxy_{"NO_PROXY", "127.0.0.1,localhost"};
  std::string scheme_ = "http";
  std::shared_ptr<StallGate> stall_gate_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Route>> routes_;  // shared: answering copies none
  std::vector<RecordedRequest> requests_;
  std::unique_ptr<LoopbackServer> server_;  // last: it stops first, while the above still serve
  int port_ = 0;
};

/// A saved study page holding one catalogue row per (knowledge id, title), in order.
std::string course_page_html(const std::vector<std::pair<std::string, std::string>>& lessons);

/// A cards page whose script assigns `marg` to mArg, as the platform writes it.
std::string cards_page_html(const nlohmann::json& marg);

/// `head`, then `piece` over and over, then `tail`, `bytes` in all, made in place: the body of a
/// hostile answer as large as an answer may be.
std::string repeated(std::string_view head, std::string_view piece, std::string_view tail,
                     std::size_t bytes);

/// Routes the cards endpoint: the page for each knowledge id of `cards`; others answer 404.
void route_cards(FakePlatform& platform, std::map<std::string, nlohmann::json> cards);
