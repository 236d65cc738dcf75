/*
 * Fetches pages over libcurl with one cookie jar per session and hands their bodies back as UTF-8
 * text. The constructor sets the options that last for the session, add_cookies fills the handle's
 * jar, and get performs one request and passes the collected bytes through decode_body. Requests
 * share the handle, the error buffer and the body in State, so each get resets the latter two
 * before it starts. Failed transfers and refused options surface as HttpError, whereas an HTTP
 * error status is returned like any other answer.
 */
#include "platform/http_session.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <iconv.h>
#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/text.hpp"
#include "platform/url.hpp"

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const {
    curl_easy_cleanup(handle);
  }
};

// Closes the descriptor on each way out of convert_to_utf8, including an exception from growing
// the output.
struct IconvCloser {
  iconv_t cd;
  ~IconvCloser() {
    iconv_close(cd);
  }
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool is_ip_address(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  // A bracketed host is taken for an IPv6 literal without parsing; inet_pton accepts only the bare
  // form.
  if (host.size() > 2 && host.front() == '[') {
    return true;
  }
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool scope_covers(const CookieScope& scope, const std::string& host) {
  if (host == scope.domain) {
    return true;
  }
  return scope.include_subdomains && host.size() > scope.domain.size() &&
         host.ends_with(scope.domain) && host[host.size() - scope.domain.size() - 1] == '.';
}

// A cookie line for curl's jar in the Netscape format, whose fields are separated by tabs.
std::string netscape_cookie_line(const CookieScope& scope, const std::string& name,
                                 const std::string& value) {
  // Cookies with these name prefixes are only kept as secure ones.
  const bool secure = name.starts_with("__Secure-") || name.starts_with("__Host-");
  const bool subdomains = scope.include_subdomains;
  // The path is the whole site, and expiry 0 makes it a session cookie.
  return (subdomains ? "." : "") + scope.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t/\t" +
         (secure ? "TRUE" : "FALSE") + "\t0\t" + name + "\t" + value;
}

// A tab would shift the fields of the jar's line and a line break would end it early.
bool fits_cookie_line(const std::string& text) {
  return text.find_first_of("\t\r\n") == std::string::npos;
}

// libcurl calls this for each piece of the body; returning any count other than the bytes received
// would abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

std::string charset_of(const std::string& content_type) {
  const std::string lower = ascii_lower(content_type);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) {
    return {};
  }
  // Positions found in the lowered copy hold for the original, as lowering keeps the length. For
  // `text/html; charset="GBK"; a=b` the cut at ";" leaves `"GBK"`, and the quotes then come off.
  std::string charset = content_type.substr(at + 8);
  const std::size_t end = charset.find_first_of(";, \t");
  charset = charset.substr(0, end);
  if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\'')) {
    charset = charset.substr(1, charset.size() - 2);
  }
  return charset;
}

bool is_utf8_name(const std::string& charset) {
  const std::string lower = ascii_lower(charset);
  return lower.empty() || lower == "utf-8" || lower == "utf8";
}

// Converts with iconv, putting U+FFFD for each byte it cannot convert; absent when iconv does not
// know the charset.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  const iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  const IconvCloser closer{cd};
  std::string out;
  // Only a first guess at the size; the E2BIG branch below doubles it when it falls short.
  out.resize(bytes.size() * 2 + 16);
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t written = 0;
  while (in_left > 0) {
    char* out_ptr = out.data() + written;
    std::size_t out_left = out.size() - written;
    // iconv moves the input pointer and count past what it converted even when it fails, so the
    // next round resumes there and `written` keeps the output so far.
    const std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    written = out.size() - out_left;
    if (rc != static_cast<std::size_t>(-1)) {
      break;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // Cuts off the unused space first, so that the replacement character lands right behind the
    // converted text; the buffer is then grown again for the rest.
    out.resize(written);
    append_utf8(out, 0xFFFD);
    written = out.size();
    out.resize(written + in_left * 2 + 16);
    if (errno == EINVAL) {
      break;  // a sequence cut off at the end
    }
    // Skips a single byte, since the one after it may start a valid character.
    ++in_ptr;
    --in_left;
  }
  out.resize(written);
  return out;
}

// For setting options; get checks the transfer's own result itself to add the URL and the error
// buffer.
void require(CURLcode rc) {
  if (rc != CURLE_OK) {
    throw HttpError(std::string("libcurl: ") + curl_easy_strerror(rc));
  }
}

}  // namespace

CookieScope cookie_scope(const std::string& host) {
  if (is_ip_address(host) || host.find('.') == std::string::npos) {
    return {host, false};
  }
  const psl_ctx_t* psl = psl_builtin();
  const char* registrable = psl ? psl_registrable_domain(psl, host.c_str()) : nullptr;
  if (registrable == nullptr) {
    return {host, false};
  }
  return {registrable, true};
}

// Must be made before the sessions and outlive them, because its destructor takes down libcurl's
// global state.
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
};

HttpSession::HttpSession(const std::string& user_agent, const std::string& referer)
    : state_(std::make_unique<State>()) {
  state_->handle.reset(curl_easy_init());
  CURL* handle = state_->handle.get();
  if (handle == nullptr) {
    throw HttpError("libcurl could not make a session");
  }
  require(curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str()));
  // libcurl copies string options, so the caller's strings need not outlive this call. The error
  // buffer and the body set below are not copied, and State keeps them in place.
  require(curl_easy_setopt(handle, CURLOPT_REFERER, referer.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""));  // the cookie engine, in memory
  require(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L));
  require(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L));
  // Outside input names the URLs: nothing but http and https may be read, redirects included.
  require(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
  require(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  // An empty string offers every encoding this libcurl was built with, and the body arrives
  // already decompressed.
  require(curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""));
  // Keeps libcurl from using signals for timeouts, which would affect the whole process.
  require(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
  require(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, state_->error));
  require(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body));
  require(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state_->body));
  // As the curl tool does; libcurl itself reads none of these.
  const char* bundle = std::getenv("CURL_CA_BUNDLE");
  // A variable set to an empty string counts as unset, so SSL_CERT_FILE still gets its turn.
  if (bundle == nullptr || *bundle == '\0') {
    bundle = std::getenv("SSL_CERT_FILE");
  }
  if (bundle != nullptr && *bundle != '\0') {
    require(curl_easy_setopt(handle, CURLOPT_CAINFO, bundle));
  }
  const char* folder = std::getenv("SSL_CERT_DIR");
  if (folder != nullptr && *folder != '\0') {
    require(curl_easy_setopt(handle, CURLOPT_CAPATH, folder));
  }
}

// Defaulted here because State is complete only in this file. A moved-from session has no state
// left, so it must not be used for requests.
HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

void HttpSession::add_cookies(const CookieMap& cookies,
                              const std::vector<std::string>& scope_urls) {
  // Each scope with the host that made it: "__Host-" cookies go to that host alone.
  std::vector<std::pair<CookieScope, std::string>> scopes;
  for (const std::string& url : scope_urls) {
    const std::optional<UrlParts> parts = parse_url(url);
    if (!parts || parts->host.empty()) {
      continue;
    }
    const bool covered = std::any_of(scopes.begin(), scopes.end(), [&](const auto& scope) {
      return scope_covers(scope.first, parts->host);
    });
    if (!covered) {
      scopes.emplace_back(cookie_scope(parts->host), parts->host);
    }
  }
  for (const auto& [scope, host] : scopes) {
    for (const auto& [name, value] : cookies) {
      // A name or value that would break the jar's line format could not go in a header anyway.
      if (name.empty() || !fits_cookie_line(name) || !fits_cookie_line(value)) {
        continue;
      }
      const bool host_only = name.starts_with("__Host-");
      const std::string line =
          netscape_cookie_line(host_only ? CookieScope{host, false} : scope, name, value);
      curl_easy_setopt(state_->handle.get(), CURLOPT_COOKIELIST, line.c_str());
    }
  }
}

HttpResponse HttpSession::get(const std::string& url, const QueryMap& query,
                              std::chrono::seconds timeout) {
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
  // The limit is on connecting and on silence, not on the whole transfer, so a large body may take
  // longer while bytes keep coming. Zero would mean libcurl's default for connecting and no check
  // for silence.
  const long seconds = static_cast<long>(timeout.count());
  require(curl_easy_setopt(handle, CURLOPT_URL, full_url.c_str()));
  require(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds));
  // No byte for `seconds` seconds, whether before the answer or inside its body, ends the wait.
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L));
  require(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds));

  const CURLcode rc = curl_easy_perform(handle);
  if (rc != CURLE_OK) {
    std::string message = "GET " + full_url + ": " + curl_easy_strerror(rc);
    // libcurl does not fill the buffer for every failure; having been emptied above, it cannot
    // show an earlier request's text.
    if (state_->error[0] != '\0') {
      message += std::string(" (") + state_->error + ")";
    }
    state_->body.clear();
    throw HttpError(message);
  }
  HttpResponse response;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status_code);
  // Stays null when the answer has no Content-Type. The string belongs to the handle, so it is
  // used before the next request.
  const char* content_type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type);
  response.text = decode_body(std::move(state_->body), content_type ? content_type : "");
  state_->body.clear();
  return response;
}

// A byte-order mark outranks the header's charset, and a missing or unknown charset falls back to
// UTF-8 with invalid sequences replaced.
std::string decode_body(std::string bytes, const std::string& content_type) {
  const std::string_view view(bytes);
  if (view.starts_with("\xEF\xBB\xBF")) {
    return replace_invalid_utf8(view.substr(3));
  }
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    const char* charset = view.starts_with("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
    // The mark is dropped before conversion. After FF FE, the bytes 41 00 42 give "A" and then
    // U+FFFD for the half unit left over. Without iconv support for the charset the text is empty.
    return convert_to_utf8(view.substr(2), charset).value_or(std::string());
  }
  const std::string charset = charset_of(content_type);
  if (!is_utf8_name(charset)) {
    if (std::optional<std::string> text = convert_to_utf8(view, charset)) {
      return replace_invalid_utf8(*text);
    }
  }
  // Text that is already valid is returned without being rebuilt.
  if (is_valid_utf8(view)) {
    return bytes;
  }
  return replace_invalid_utf8(view);
}
