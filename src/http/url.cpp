#include "http/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "util/text.hpp"

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const {
    curl_url_cleanup(url);
  }
};

struct CurlTextDeleter {
  void operator()(char* text) const {
    curl_free(text);
  }
};

// A part of the URL, lower case; empty when it has none.
std::string lower_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  curl_url_get(url, part, &raw, 0);
  const std::unique_ptr<char, CurlTextDeleter> text(raw);
  return ascii_lower(text ? text.get() : "");
}

}  // namespace

std::optional<UrlParts> parse_url(const std::string& url) {
  const std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts{lower_part(handle.get(), CURLUPART_SCHEME),
                 lower_part(handle.get(), CURLUPART_HOST)};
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
