#include "support/loopback_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef COURSESUBS_TEST_TLS
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "util/text.hpp"

namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr NativeSocket NO_SOCKET = INVALID_SOCKET;
constexpr int SEND_FLAGS = 0;
constexpr int SHUT_BOTH = SD_BOTH;

void close_socket(NativeSocket socket) {
  closesocket(socket);
}

int wait_for_input(NativeSocket socket, int milliseconds) {
  WSAPOLLFD entry{socket, POLLRDNORM, 0};
  return WSAPoll(&entry, 1, milliseconds);
}

// Winsock is made ready once for every server of the process.
void start_sockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) {
    throw std::runtime_error("loopback server: Winsock cannot start");
  }
}
#else
using NativeSocket = int;
constexpr NativeSocket NO_SOCKET = -1;
constexpr int SEND_FLAGS = MSG_NOSIGNAL;  // a client that left is a failed write, not SIGPIPE
constexpr int SHUT_BOTH = SHUT_RDWR;

void close_socket(NativeSocket socket) {
  close(socket);
}

int wait_for_input(NativeSocket socket, int milliseconds) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, milliseconds);
}

void start_sockets() {}
#endif

constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;

class SocketConnection : public ServerConnection {
 public:
  explicit SocketConnection(NativeSocket socket) : socket_(socket) {}

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
#ifdef COURSESUBS_TEST_TLS
      const int sent = tls_ ? SSL_write(tls_, bytes.data(), chunk)
                            : static_cast<int>(send(socket_, bytes.data(), chunk, SEND_FLAGS));
#else
      const int sent = static_cast<int>(send(socket_, bytes.data(), chunk, SEND_FLAGS));
#endif
      if (sent <= 0) {
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  /// Whether what arrives can be read now or within `milliseconds` (or the connection failed).
  bool readable_within(int milliseconds) {
#ifdef COURSESUBS_TEST_TLS
    if (tls_ != nullptr && SSL_pending(tls_) > 0) {
      return true;
    }
#endif
    return wait_for_input(socket_, milliseconds) != 0;
  }

  /// Appends what arrives next to `buffer`; false once the client has gone.
  bool read_some(std::string& buffer) {
    char chunk[16384];
#ifdef COURSESUBS_TEST_TLS
    const int got = tls_ ? SSL_read(tls_, chunk, sizeof chunk)
                         : static_cast<int>(recv(socket_, chunk, sizeof chunk, 0));
#else
    const int got = static_cast<int>(recv(socket_, chunk, sizeof chunk, 0));
#endif
    if (got <= 0) {
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

#ifdef COURSESUBS_TEST_TLS
  ~SocketConnection() override {
    if (tls_ != nullptr) {
      SSL_free(tls_);
    }
  }
  /// The TLS handshake; false when it fails.
  bool start_tls(SSL_CTX* context) {
    tls_ = SSL_new(context);
    return tls_ != nullptr && SSL_set_fd(tls_, static_cast<int>(socket_)) == 1 &&
           SSL_accept(tls_) == 1;
  }

 private:
  SSL* tls_ = nullptr;
#else
 private:
#endif
  NativeSocket socket_;
};

// The next request's line and headers from `connection`, what follows them left in `buffer`;
// absent when the client leaves or sends what is no request, or the server stops. A client may
// keep its connection open long after its last request (Wine's WinHTTP does for 30 s), and not
// every system wakes a read when the socket is shut down, hence the short waits.
std::optional<ReceivedRequest> read_request(SocketConnection& connection, std::string& buffer,
                                            const std::atomic<bool>& stopping) {
  std::size_t end = 0;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > MAX_HEAD_BYTES || stopping) {
      return std::nullopt;
    }
    if (connection.readable_within(50) && !connection.read_some(buffer)) {
      return std::nullopt;
    }
  }
  const std::string head = buffer.substr(0, end + 2);
  buffer.erase(0, end + 4);
  ReceivedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const std::size_t first_space = line.find(' ');
  const std::size_t last_space = line.rfind(' ');
  if (first_space == std::string::npos || last_space <= first_space) {
    return std::nullopt;
  }
  request.target = line.substr(first_space + 1, last_space - first_space - 1);
  for (std::size_t pos = line_end + 2; pos < head.size(); pos = line_end + 2) {
    line_end = head.find("\r\n", pos);
    const std::string header = head.substr(pos, line_end - pos);
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos) {
      const std::size_t value = std::min(header.find_first_not_of(" \t", colon + 1), header.size());
      request.headers.emplace_back(header.substr(0, colon), header.substr(value));
    }
  }
  return request;
}

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

int local_port(NativeSocket socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

int remote_port(NativeSocket socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) {
      return value;
    }
  }
  return {};
}

struct LoopbackServer::State {
  Answer answer;
  NativeSocket listener = NO_SOCKET;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<NativeSocket> open;  // the connections being served
  std::vector<std::thread> workers;
#ifdef COURSESUBS_TEST_TLS
  SSL_CTX* tls = nullptr;
#endif

  void accept_connections();
  void serve(NativeSocket socket);
};

void LoopbackServer::State::accept_connections() {
  while (!stopping) {
    // The destructor wakes the wait by connecting; the time-out is only in case it cannot.
    if (wait_for_input(listener, 500) <= 0) {
      continue;
    }
    const NativeSocket socket = accept(listener, nullptr, nullptr);
    if (socket == NO_SOCKET) {
      continue;
    }
    // Like a real web server: no Nagle delay between an answer's head and its body.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    const std::lock_guard<std::mutex> lock(mutex);
    open.push_back(socket);
    workers.emplace_back([this, socket] { serve(socket); });
  }
}

void LoopbackServer::State::serve(NativeSocket socket) {
#ifdef COURSESUBS_TEST_TLS
  // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that refused the certificate and
  // left would end the whole test binary with SIGPIPE. Blocked on this thread alone, the write
  // fails with EPIPE instead, and the programs the tests start see no change.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
#endif
  {
    SocketConnection connection(socket);
#ifdef COURSESUBS_TEST_TLS
    const bool ready = tls == nullptr || connection.start_tls(tls);
#else
    const bool ready = true;
#endif
    std::string buffer;
    while (ready && !stopping) {
      std::optional<ReceivedRequest> request = read_request(connection, buffer, stopping);
      if (!request) {
        break;
      }
      request->remote_port = remote_port(socket);
      const bool close_after = ascii_lower(request->header("Connection")) == "close";
      if (!answer(*request, connection) || close_after) {
        break;
      }
    }
  }
  const std::lock_guard<std::mutex> lock(mutex);
  std::erase(open, socket);
  close_socket(socket);
}

LoopbackServer::LoopbackServer(Answer answer, const std::optional<TlsFiles>& tls)
    : state_(std::make_unique<State>()) {
  start_sockets();
  state_->answer = std::move(answer);
  if (tls) {
#ifdef COURSESUBS_TEST_TLS
    state_->tls = SSL_CTX_new(TLS_server_method());
    if (state_->tls == nullptr ||
        SSL_CTX_use_certificate_chain_file(state_->tls, tls->certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(state_->tls, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("loopback server: cannot load " + tls->certificate);
    }
#else
    throw std::runtime_error("loopback server: built without OpenSSL, so without HTTPS");
#endif
  }
  state_->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const sockaddr_in address = loopback_address(0);
  if (state_->listener == NO_SOCKET ||
      bind(state_->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(state_->listener, 64) != 0) {
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  state_->port = local_port(state_->listener);
  state_->acceptor = std::thread([state = state_.get()] { state->accept_connections(); });
}

LoopbackServer::~LoopbackServer() {
  State& state = *state_;
  state.stopping = true;
  if (const NativeSocket wake = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); wake != NO_SOCKET) {
    const sockaddr_in address = loopback_address(state.port);
    connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close_socket(wake);
  }
  state.acceptor.join();
  close_socket(state.listener);
  std::vector<std::thread> workers;
  {
    // A worker waiting for its client's next request wakes to a connection that ended.
    const std::lock_guard<std::mutex> lock(state.mutex);
    for (const NativeSocket socket : state.open) {
      shutdown(socket, SHUT_BOTH);
    }
    workers = std::move(state.workers);
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
#ifdef COURSESUBS_TEST_TLS
  SSL_CTX_free(state.tls);
#endif
}

int LoopbackServer::port() const {
  return state_->port;
}
