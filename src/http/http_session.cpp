#include "http/http_session.hpp"

#include <curl/curl.h>

#include <optional>
#include <utility>

#include "http/body.hpp"
#include "http/url.hpp"

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const {
    curl_easy_cleanup(handle);
  }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void require(CURLcode rc) {
  if (rc != CURLE_OK) {
    throw HttpError(std::string("libcurl: ") + curl_easy_strerror(rc));
  }
}

}  // namespace

CurlGlobal::CurlGlobal() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw std::runtime_error("libcurl could not be initialised");
  }
}

CurlGlobal::~CurlGlobal() {
  curl_global_cleanup();
}

// Kept on the heap: libcurl holds raw pointers to the error buffer and the body,
// so they must not move when the session does.
struct HttpSession::State {
  std::unique_ptr<CURL, CurlEasyDeleter> handle;
  char error[CURL_ERROR_SIZE] = {};
  std::string body;
  RequestLimits limits;
};

HttpSession::HttpSession(const SessionOptions& options) : state_(std::make_unique<State>()) {
  state_->handle.reset(curl_easy_init());
  state_->limits = options.limits;
  CURL* handle = state_->handle.get();
  if (handle == nullptr) {
    throw HttpError("libcurl could not make a session");
  }
  require(curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_REFERER, options.referer.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""));  // the cookie engine, in memory
  require(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L));
  require(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L));
  // Outside input names the URLs: nothing but http and https may be read, redirects included.
  require(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
  require(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  require(curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""));
  require(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  require(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, state_->error));
  require(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body));
  require(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state_->body));
  const TransportSettings& transport = options.transport;
  if (!transport.ca_bundle.empty()) {
    require(curl_easy_setopt(handle, CURLOPT_CAINFO, transport.ca_bundle.c_str()));
  }
  if (!transport.ca_path.empty()) {
    require(curl_easy_setopt(handle, CURLOPT_CAPATH, transport.ca_path.c_str()));
  }
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

void HttpSession::add_cookies(const CookieMap& cookies,
                              const std::vector<std::string>& scope_urls) {
  for (const std::string& line : cookie_jar_lines(cookies, scope_urls)) {
    curl_easy_setopt(state_->handle.get(), CURLOPT_COOKIELIST, line.c_str());
  }
}

void HttpSession::add_cookie_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    require(curl_easy_setopt(state_->handle.get(), CURLOPT_COOKIELIST, line.c_str()));
  }
}

HttpResponse HttpSession::get(const std::string& url, const QueryMap& query) {
  const std::optional<UrlParts> parts = parse_url(url);
  if (!parts) {
    throw HttpError("GET " + url + ": malformed or relative URL");
  }
  if (parts->scheme != "http" && parts->scheme != "https") {
    throw HttpError("GET " + url + ": only http and https URLs are requested");
  }
  // A space cannot travel in a request line; browsers send it as %20, and so does this.
  std::string full_url;
  for (const char c : url) {
    full_url += c == ' ' ? std::string("%20") : std::string(1, c);
  }
  const std::string query_string = encode_query(query);
  if (!query_string.empty()) {
    full_url += (full_url.find('?') == std::string::npos ? "?" : "&") + query_string;
  }

  CURL* handle = state_->handle.get();
  state_->body.clear();
  state_->error[0] = '\0';
  const long seconds = static_cast<long>(state_->limits.stall.count());
  require(curl_easy_setopt(handle, CURLOPT_URL, full_url.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds));
  // No byte for `seconds` seconds, whether before the answer or inside its body, ends the wait.
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L));
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds));
  require(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                           static_cast<long>(state_->limits.total.count())));

  const CURLcode rc = curl_easy_perform(handle);
  if (rc != CURLE_OK) {
    std::string message = "GET " + full_url + ": " + curl_easy_strerror(rc);
    if (state_->error[0] != '\0') {
      message += std::string(" (") + state_->error + ")";
    }
    state_->body.clear();
    throw HttpError(message);
  }
  HttpResponse response;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status_code);
  const char* content_type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type);
  response.text = decode_body(std::move(state_->body), content_type ? content_type : "");
  state_->body.clear();
  return response;
}

