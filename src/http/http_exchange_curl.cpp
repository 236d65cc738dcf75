// The exchange over libcurl, for Linux: libcurl follows no redirect and keeps no cookie here; the
// session does both.
#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "http/http_exchange.hpp"

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const {
    curl_easy_cleanup(handle);
  }
};

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const {
    curl_slist_free_all(list);
  }
};

void require(CURLcode rc) {
  if (rc != CURLE_OK) {
    throw HttpError(std::string("libcurl: ") + curl_easy_strerror(rc));
  }
}

// The proxy for a URL of `scheme`, chosen as curl chooses among its environment variables; empty
// for none.
const std::string& proxy_for(const TransportSettings& transport, const std::string& scheme) {
  const std::string& own = scheme == "https" ? transport.https_proxy : transport.http_proxy;
  return own.empty() ? transport.all_proxy : own;
}

// What a failed transfer's code says went wrong; through a proxy, a connection that failed or was
// refused is the proxy's.
HttpErrorCategory category_of(CURLcode rc, bool through_proxy) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return HttpErrorCategory::resolve;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return HttpErrorCategory::proxy;
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:  // also a proxy that answers CONNECT with a refusal
      return through_proxy ? HttpErrorCategory::proxy
                           : (rc == CURLE_COULDNT_CONNECT ? HttpErrorCategory::connect
                                                          : HttpErrorCategory::other);
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorCategory::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return HttpErrorCategory::tls;
    default:
      return HttpErrorCategory::other;
  }
}

}  // namespace

HttpGlobal::HttpGlobal() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw std::runtime_error("libcurl could not be initialised");
  }
}

HttpGlobal::~HttpGlobal() {
  curl_global_cleanup();
}

// Kept on the heap: libcurl holds raw pointers to the error buffer and to this state, which the
// header and write callbacks fill.
struct HttpExchange::State {
  std::unique_ptr<CURL, CurlEasyDeleter> handle;
  char error[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, CurlSlistDeleter> request_headers;  // libcurl reads it while it sends
  std::string body;
  // The headers as they come: libcurl's own lookup (curl_easy_header, curl_easy_nextheader) walks
  // every header for each one it gives, which many Set-Cookie lines make quadratic.
  ExchangeAnswer headers;
  std::size_t max_body_bytes = 0;
  TransportSettings transport;
  // Why the write callback stopped the transfer; nothing may be thrown through libcurl.
  bool too_large = false;
  std::exception_ptr failure;
  bool certificates_given = false;  // transport.ca_certificates set on the handle

  void give_certificates(bool https);
  static std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target);
  static std::size_t take_header(char* data, std::size_t size, std::size_t count, void* target);
};

std::size_t HttpExchange::State::take_header(char* data, std::size_t size, std::size_t count,
                                             void* target) {
  State& state = *static_cast<State*>(target);
  try {
    take_header_line(std::string_view(data, size * count), state.headers);
    return size * count;
  } catch (...) {
    state.failure = std::current_exception();
    return 0;
  }
}

std::size_t HttpExchange::State::append_body(char* data, std::size_t size, std::size_t count,
                                             void* target) {
  State& state = *static_cast<State*>(target);
  try {
    if (!append_within(state.body, std::string_view(data, size * count), state.max_body_bytes)) {
      state.too_large = true;
      return 0;
    }
    return size * count;
  } catch (...) {
    state.failure = std::current_exception();
    return 0;
  }
}

HttpExchange::HttpExchange(const SessionOptions& options) : state_(std::make_unique<State>()) {
  state_->handle.reset(curl_easy_init());
  state_->max_body_bytes = options.limits.max_body_bytes;
  state_->transport = options.transport;
  CURL* handle = state_->handle.get();
  if (handle == nullptr) {
    throw HttpError("libcurl could not make a session");
  }
  require(curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
  // Outside input names the URLs: nothing but http and https may be read.
  require(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
  require(curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""));
  // The URL is sent as our parser wrote it, which browsers' reading left without dot segments.
  require(curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L));
  require(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  require(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, state_->error));
  require(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &State::append_body));
  require(curl_easy_setopt(handle, CURLOPT_WRITEDATA, state_.get()));
  require(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &State::take_header));
  require(curl_easy_setopt(handle, CURLOPT_HEADERDATA, state_.get()));
  const long seconds = static_cast<long>(options.limits.stall.count());
  require(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds));
  // No byte for `seconds` seconds, whether before the answer or inside its body, ends the wait.
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L));
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds));
  // Set even when empty: that keeps libcurl from reading proxies from the environment itself.
  require(curl_easy_setopt(handle, CURLOPT_NOPROXY, state_->transport.no_proxy.c_str()));
}

void HttpExchange::State::give_certificates(bool https) {
  // libcurl 7.88 copies the certificates into every transfer it starts, hundreds of kilobytes
  // when SSL_CERT_DIR names the system's folder; a request over http needs none of them.
  const bool wanted = https && !transport.ca_certificates.empty();
  if (wanted == certificates_given) {
    return;
  }
  // Bytes the settings read as every file is read, so OpenSSL opens no file of the user's
  // itself: a FIFO among them would block it.
  curl_blob blob{const_cast<char*>(transport.ca_certificates.data()),
                 transport.ca_certificates.size(), CURL_BLOB_COPY};
  require(curl_easy_setopt(handle.get(), CURLOPT_CAINFO_BLOB, wanted ? &blob : nullptr));
  certificates_given = wanted;
}

HttpExchange::~HttpExchange() = default;

ExchangeAnswer HttpExchange::perform(const ExchangeRequest& request) {
  State& state = *state_;
  CURL* handle = state.handle.get();
  const std::string url = request.url.request_text();
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      request.deadline - std::chrono::steady_clock::now());
  require(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
  // Host as the URL has it: through a proxy libcurl 7.88 writes an IPv6 address without its
  // brackets, or with them for another host on a connection it reuses.
  const std::string host = "Host: " + request.url.host_header();
  state.request_headers.reset(curl_slist_append(nullptr, host.c_str()));
  if (!state.request_headers) {
    throw std::bad_alloc();
  }
  require(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, state.request_headers.get()));
  require(curl_easy_setopt(handle, CURLOPT_REFERER,
                           request.referer ? request.referer->c_str() : nullptr));
  require(curl_easy_setopt(handle, CURLOPT_COOKIE,
                           request.cookie.empty() ? nullptr : request.cookie.c_str()));
  state.give_certificates(request.url.parts().scheme == "https");
  const std::string& proxy = proxy_for(state.transport, request.url.parts().scheme);
  require(curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str()));
  // 0 would mean no limit.
  require(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max<long>(1, left.count())));
  state.body = std::string();
  state.headers = ExchangeAnswer();
  state.error[0] = '\0';
  state.too_large = false;
  state.failure = nullptr;

  const CURLcode rc = curl_easy_perform(handle);
  if (state.failure) {
    state.body = std::string();
    std::rethrow_exception(std::exchange(state.failure, nullptr));
  }
  if (state.too_large) {
    state.body = std::string();
    throw AnswerTooLarge{};
  }
  if (rc != CURLE_OK) {
    state.body = std::string();
    const std::string detail = state.error[0] != '\0' ? std::string(" (") + state.error + ")" : "";
    // A request that no_proxy sends direct counts as through the proxy too: this libcurl does
    // not say which way it went.
    throw HttpError(curl_easy_strerror(rc) + detail, category_of(rc, !proxy.empty()));
  }

  ExchangeAnswer answer = std::exchange(state.headers, ExchangeAnswer());
  require(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status));
  answer.body = std::exchange(state.body, std::string());
  return answer;
}

TransportCapabilities transport_capabilities() {
  return {"libcurl", true, true};
}
