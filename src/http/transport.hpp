// What the session and each system's exchange share: the options a session is made with, what
// bounds its requests, the transport's failure, and what the exchange of this build can do. Below
// both http_session.hpp and http_exchange.hpp, so that neither includes the other for its types.
#pragma once
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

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

/// What bounds every request of a session; each profile names all three.
struct RequestLimits {
  std::chrono::seconds stall;       // the connection, and each wait for data
  std::chrono::milliseconds total;  // redirects and decoding too
  std::size_t max_body_bytes;       // after decompression, and again after decoding
};

/// The user's transport settings, as the curl tool reads them from the environment; empty means
/// unset. What the build's exchange leaves unused, its TransportCapabilities say.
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

/// What the build's exchange does with the settings, stated once so that start-up can say what
/// it leaves unused before any request rather than a request failing halfway.
struct TransportCapabilities {
  /// The exchange's name, for messages: "libcurl" or "WinHTTP".
  const char* name;
  /// Whether TransportSettings' proxies are used; else the system's own proxy settings are.
  bool takes_proxy_settings;
  /// Whether TransportSettings::ca_certificates is used; else the system's certificate store is.
  bool takes_ca_certificates;
};

/// What this build's exchange can do (http_exchange_curl.cpp, http_exchange_winhttp.cpp).
TransportCapabilities transport_capabilities();
