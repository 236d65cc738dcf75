// A small HTTP/1.1 server on 127.0.0.1 for the tests, the same on Linux and under Wine: it reads
// GET requests over kept connections (TLS where the build has OpenSSL) and leaves each answer,
// byte by byte, to its caller.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A certificate and its key, for a server that speaks HTTPS.
struct TlsFiles {
  std::string certificate;
  std::string key;
};

/// A request's line and headers as received.
struct ReceivedRequest {
  std::string target;  // as sent: a path and query, or a whole URL when sent to a proxy
  std::vector<std::pair<std::string, std::string>> headers;
  int remote_port = 0;

  /// The first header of `name` (any letter case); empty when there is none.
  std::string header(std::string_view name) const;
};

/// One client's connection, through which an answer is written.
class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  /// False once the client has gone.
  virtual bool write(std::string_view bytes) = 0;
};

class LoopbackServer {
 public:
  /// Writes the whole answer to a request; gives whether the connection may serve another.
  using Answer = std::function<bool(const ReceivedRequest&, ServerConnection&)>;

  /// Listens on 127.0.0.1 at a port the system picks, over TLS with `tls`.
  explicit LoopbackServer(Answer answer, const std::optional<TlsFiles>& tls = std::nullopt);
  /// Stops accepting, closes every connection and waits for the answers under way.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
