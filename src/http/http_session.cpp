#include "http/http_session.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "http/body.hpp"
#include "http/url.hpp"
#include "util/text.hpp"

namespace {

// As many as curl follows by default and browsers allow.
constexpr int MAX_REDIRECTS = 30;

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

// The domain (without its leading dot) and name of a cookie line in the Netscape format.
std::pair<std::string, std::string> jar_key(std::string_view line) {
  std::optional<CookieLine> cookie = parse_cookie_line(line);
  if (!cookie) {
    return {};
  }
  return {std::move(cookie->domain), std::move(cookie->name)};
}

// The domain and name of every cookie the jar holds. libcurl answers OK even for a line its jar
// refuses, so the jar is asked what it took.
std::set<std::pair<std::string, std::string>> jar_keys(CURL* handle) {
  curl_slist* raw = nullptr;
  require(curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &raw));
  const std::unique_ptr<curl_slist, CurlSlistDeleter> jar(raw);
  std::set<std::pair<std::string, std::string>> held;
  for (const curl_slist* item = jar.get(); item != nullptr; item = item->next) {
    held.insert(jar_key(item->data));
  }
  return held;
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
// write callback fills, so they must not move when the session does.
struct HttpSession::State {
  std::unique_ptr<CURL, CurlEasyDeleter> handle;
  char error[CURL_ERROR_SIZE] = {};
  std::string body;
  RequestLimits limits;
  TransportSettings transport;
  std::optional<Url> referer;  // without user name, password and fragment
  // Why the write callback stopped the transfer; nothing may be thrown through libcurl.
  bool too_large = false;
  std::exception_ptr failure;

  static std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target);
};

std::size_t HttpSession::State::append_body(char* data, std::size_t size, std::size_t count,
                                            void* target) {
  State& state = *static_cast<State*>(target);
  const std::size_t bytes = size * count;
  try {
    const std::size_t limit = state.limits.max_body_bytes;
    if (bytes > limit - state.body.size()) {
      state.too_large = true;
      return 0;
    }
    // Grows as usual, but never past the limit.
    if (state.body.size() + bytes > state.body.capacity()) {
      state.body.reserve(
          std::min(limit, std::max(state.body.size() + bytes, 2 * state.body.capacity())));
    }
    state.body.append(data, bytes);
    return bytes;
  } catch (...) {
    state.failure = std::current_exception();
    return 0;
  }
}

HttpSession::HttpSession(const SessionOptions& options) : state_(std::make_unique<State>()) {
  state_->handle.reset(curl_easy_init());
  state_->limits = options.limits;
  state_->transport = options.transport;
  if (std::optional<Url> referer = Url::parse(options.referer); referer && referer->is_http()) {
    state_->referer = std::move(referer);
  }
  CURL* handle = state_->handle.get();
  if (handle == nullptr) {
    throw HttpError("libcurl could not make a session");
  }
  require(curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""));  // the cookie engine, in memory
  // Redirects are followed here, not by libcurl, which would keep the Referer unchanged.
  require(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
  // Outside input names the URLs: nothing but http and https may be read.
  require(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
  require(curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""));
  require(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  require(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, state_->error));
  require(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &State::append_body));
  require(curl_easy_setopt(handle, CURLOPT_WRITEDATA, state_.get()));
  const long seconds = static_cast<long>(state_->limits.stall.count());
  require(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds));
  // No byte for `seconds` seconds, whether before the answer or inside its body, ends the wait.
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L));
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds));
  const TransportSettings& transport = state_->transport;
  // Set even when empty: that keeps libcurl from reading proxies from the environment itself.
  require(curl_easy_setopt(handle, CURLOPT_NOPROXY, transport.no_proxy.c_str()));
  if (!transport.ca_bundle.empty()) {
    // The bundle's bytes, read by the settings as every file is read: never a FIFO waited on.
    curl_blob blob{const_cast<char*>(transport.ca_bundle.data()), transport.ca_bundle.size(),
                   CURL_BLOB_COPY};
    require(curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob));
  }
  if (!transport.ca_path.empty()) {
    require(curl_easy_setopt(handle, CURLOPT_CAPATH, transport.ca_path.c_str()));
  }
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

void HttpSession::add_cookies(const CookieMap& cookies, const std::vector<CookieTarget>& targets,
                              bool secure) {
  CURL* handle = state_->handle.get();
  const std::vector<std::string> lines = cookie_jar_lines(cookies, targets, secure);
  for (const std::string& line : lines) {
    const CURLcode rc = curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
    if (rc != CURLE_OK) {
      throw HttpError("cookie " + jar_key(line).second + ": libcurl: " + curl_easy_strerror(rc));
    }
  }
  const std::set<std::pair<std::string, std::string>> held = jar_keys(handle);
  for (const std::string& line : lines) {
    const auto key = jar_key(line);
    if (!held.contains(key)) {
      throw HttpError("libcurl's cookie jar refused the cookie named '" + key.second + "'");
    }
  }
}

std::size_t HttpSession::add_cookie_lines(const std::vector<std::string>& lines) {
  CURL* handle = state_->handle.get();
  for (const std::string& line : lines) {
    require(curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str()));
  }
  const std::set<std::pair<std::string, std::string>> held = jar_keys(handle);
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(),
                    [&](const std::string& line) { return held.contains(jar_key(line)); }));
}

HttpResponse HttpSession::get(const std::string& url, const QueryMap& query) {
  std::optional<Url> target = Url::parse(url);
  if (!target) {
    throw HttpError("GET " + redact_password(url) + ": malformed or relative URL");
  }
  if (!target->is_http()) {
    throw HttpError("GET " + redact_password(url) + ": only http and https URLs are requested");
  }
  target->append_query(encode_query(query));
  const std::string label = "GET " + redact_password(target->text());

  State& state = *state_;
  CURL* handle = state.handle.get();
  const auto deadline = std::chrono::steady_clock::now() + state.limits.total;
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw HttpError(label + ": " + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT) +
                      " (redirects took the whole " + std::to_string(state.limits.total.count()) +
                      " ms)");
    }
    const std::string hop = target->text();
    const std::optional<std::string> referer =
        state.referer ? referer_for(*state.referer, *target) : std::nullopt;
    require(curl_easy_setopt(handle, CURLOPT_URL, hop.c_str()));
    require(curl_easy_setopt(handle, CURLOPT_REFERER, referer ? referer->c_str() : nullptr));
    require(curl_easy_setopt(handle, CURLOPT_PROXY,
                             proxy_for(state.transport, target->parts().scheme).c_str()));
    // 0 would mean no limit.
    require(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())));
    state.body = std::string();
    state.error[0] = '\0';
    state.too_large = false;
    state.failure = nullptr;

    const CURLcode rc = curl_easy_perform(handle);
    if (state.failure) {
      state.body = std::string();
      try {
        std::rethrow_exception(std::exchange(state.failure, nullptr));
      } catch (const std::bad_alloc&) {
        throw HttpError(label + ": out of memory for the answer");
      }
    }
    if (state.too_large) {
      state.body = std::string();
      throw HttpError(label + ": the answer is larger than " +
                      size_text(state.limits.max_body_bytes));
    }
    if (rc != CURLE_OK) {
      std::string message = label + ": " + curl_easy_strerror(rc);
      if (state.error[0] != '\0') {
        message += std::string(" (") + state.error + ")";
      }
      state.body = std::string();
      throw HttpError(message);
    }

    // Without FOLLOWLOCATION libcurl still resolves where a redirect leads.
    const char* location = nullptr;
    require(curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location));
    if (location == nullptr) {
      break;
    }
    if (redirects == MAX_REDIRECTS) {
      throw HttpError(label + ": too many redirects (more than " + std::to_string(MAX_REDIRECTS) +
                      ")");
    }
    std::optional<Url> next = Url::parse(location);
    if (!next || !next->is_http()) {
      throw HttpError(label + ": redirected to " + redact_password(location) +
                      ", but only http and https URLs are requested");
    }
    target = std::move(next);
  }

  HttpResponse response;
  require(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status_code));
  const char* content_type = nullptr;
  require(curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type));
  // Decoding counts against the request's limits: text in a single-byte charset can triple.
  const ConversionLimits decoding{state.limits.max_body_bytes, deadline};
  try {
    DecodedBody body = decode_body(std::exchange(state.body, std::string()),
                                   content_type ? content_type : "", decoding);
    response.text = std::move(body.text);
    response.guessed_charset = std::move(body.guessed_charset);
  } catch (const ConversionTooLarge&) {
    throw HttpError(label + ": the answer is larger than " +
                    size_text(state.limits.max_body_bytes));
  } catch (const ConversionTimedOut&) {
    throw HttpError(label + ": " + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT) +
                    " (decoding the answer passed the whole " +
                    std::to_string(state.limits.total.count()) + " ms)");
  }
  return response;
}
