// The exchange over libcurl, for Linux: libcurl follows no redirect and keeps no cookie here; the
// session does both.
#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "http/http_exchange.hpp"

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const {
    curl_easy_cleanup(handle);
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
  std::string body;
  // The headers as they come: libcurl's own lookup (curl_easy_header, curl_easy_nextheader) walks
  // every header for each one it gives, which many Set-Cookie lines make quadratic.
  ExchangeAnswer headers;
  std::size_t max_body_bytes = 0;
  TransportSettings transport;
  // Why the write callback stopped the transfer; nothing may be thrown through libcurl.
  bool too_large = false;
  std::exception_ptr failure;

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
  const TransportSettings& transport = state_->transport;
  // Set even when empty: that keeps libcurl from reading proxies from the environment itself.
  require(curl_easy_setopt(handle, CURLOPT_NOPROXY, transport.no_proxy.c_str()));
  if (!transport.ca_certificates.empty()) {
    // Bytes the settings read as every file is read, so OpenSSL opens no file of the user's
    // itself: a FIFO among them would block it.
    curl_blob blob{const_cast<char*>(transport.ca_certificates.data()),
                   transport.ca_certificates.size(), CURL_BLOB_COPY};
    require(curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob));
  }
}

HttpExchange::~HttpExchange() = default;

ExchangeAnswer HttpExchange::perform(const ExchangeRequest& request) {
  State& state = *state_;
  CURL* handle = state.handle.get();
  const std::string url = request.url.text();
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      request.deadline - std::chrono::steady_clock::now());
  require(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_REFERER,
                           request.referer ? request.referer->c_str() : nullptr));
  require(curl_easy_setopt(handle, CURLOPT_COOKIE,
                           request.cookie.empty() ? nullptr : request.cookie.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_PROXY,
                           proxy_for(state.transport, request.url.parts().scheme).c_str()));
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
    throw HttpError(curl_easy_strerror(rc) + detail);
  }

  ExchangeAnswer answer = std::exchange(state.headers, ExchangeAnswer());
  require(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status));
  answer.body = std::exchange(state.body, std::string());
  return answer;
}

TransportCapabilities transport_capabilities() {
  return {"libcurl", true, true};
}
