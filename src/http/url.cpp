#include "http/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "util/text.hpp"

namespace {

struct CurlTextDeleter {
  void operator()(char* text) const {
    curl_free(text);
  }
};

void require(CURLUcode rc) {
  if (rc == CURLUE_OUT_OF_MEMORY) {
    throw std::bad_alloc();
  }
  if (rc != CURLUE_OK) {
    throw std::runtime_error(std::string("libcurl URL: ") + curl_url_strerror(rc));
  }
}

// A part of the URL; empty when it has none.
std::string part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
  char* raw = nullptr;
  const CURLUcode rc = curl_url_get(url, which, &raw, flags);
  const std::unique_ptr<char, CurlTextDeleter> text(raw);
  if (rc == CURLUE_OUT_OF_MEMORY) {
    throw std::bad_alloc();
  }
  return rc == CURLUE_OK && text ? std::string(text.get()) : std::string();
}

}  // namespace

void Url::Deleter::operator()(Curl_URL* url) const {
  curl_url_cleanup(url);
}

Url::Url(std::unique_ptr<Curl_URL, Deleter> handle) : handle_(std::move(handle)) {}

Url Url::copy() const {
  std::unique_ptr<Curl_URL, Deleter> handle(curl_url_dup(handle_.get()));
  if (!handle) {
    throw std::bad_alloc();
  }
  return Url(std::move(handle));
}

std::optional<Url> Url::parse(const std::string& text) {
  std::string spaced;
  for (const char c : text) {
    spaced += c == ' ' ? std::string("%20") : std::string(1, c);
  }
  std::unique_ptr<Curl_URL, Deleter> handle(curl_url());
  if (!handle) {
    throw std::bad_alloc();
  }
  const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, spaced.c_str(), 0);
  if (rc == CURLUE_OUT_OF_MEMORY) {
    throw std::bad_alloc();
  }
  if (rc != CURLUE_OK) {
    return std::nullopt;
  }
  return Url(std::move(handle));
}

UrlParts Url::parts() const {
  return {ascii_lower(part(handle_.get(), CURLUPART_SCHEME)),
          ascii_lower(part(handle_.get(), CURLUPART_HOST)),
          part(handle_.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

bool Url::is_http() const {
  const std::string scheme = parts().scheme;
  return scheme == "http" || scheme == "https";
}

bool Url::same_origin(const Url& other) const {
  const UrlParts mine = parts();
  const UrlParts theirs = other.parts();
  return mine.scheme == theirs.scheme && mine.host == theirs.host && mine.port == theirs.port;
}

void Url::append_query(const std::string& query) {
  if (query.empty()) {
    return;
  }
  // Set as a relative reference: setting the query part itself would lower-case the
  // percent-escapes, and the query goes out exactly as it was encoded.
  const std::string known = part(handle_.get(), CURLUPART_QUERY);
  const std::string reference = "?" + (known.empty() ? query : known + "&" + query);
  require(curl_url_set(handle_.get(), CURLUPART_URL, reference.c_str(), 0));
}

std::string Url::text() const {
  return part(handle_.get(), CURLUPART_URL);
}

std::string Url::referer_text() const {
  const Url shown = copy();
  for (const CURLUPart secret : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_FRAGMENT}) {
    require(curl_url_set(shown.handle_.get(), secret, nullptr, 0));
  }
  return part(shown.handle_.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

std::string Url::origin_text() const {
  const Url origin = copy();
  for (const CURLUPart detail :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    require(curl_url_set(origin.handle_.get(), detail, nullptr, 0));
  }
  require(curl_url_set(origin.handle_.get(), CURLUPART_PATH, "/", 0));
  return part(origin.handle_.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

std::optional<UrlParts> parse_url(const std::string& url) {
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed) {
    return std::nullopt;
  }
  UrlParts parts = parsed->parts();
  if (parts.scheme.empty()) {
    return std::nullopt;
  }
  return parts;
}

std::string redact_password(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    return url;
  }
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.rfind('@', authority_end - 1);
  if (at == std::string::npos || at < authority) {
    return url;
  }
  const std::size_t colon = url.find(':', authority);
  if (colon == std::string::npos || colon > at) {
    return url;
  }
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}
