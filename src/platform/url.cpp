/*
 * Takes the scheme and host out of a URL with libcurl's parser, in lower case so that they can be
 * compared directly, while unique_ptr deleters free the handle and each text libcurl allocates.
 */
#include "platform/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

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
  // For a part the URL lacks, `raw` stays null and the result is empty.
  curl_url_get(url, part, &raw, 0);
  const std::unique_ptr<char, CurlTextDeleter> text(raw);
  std::string value = text ? text.get() : "";
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

}  // namespace

std::optional<UrlParts> parse_url(const std::string& url) {
  const std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  // No default scheme is allowed, so "example.com/a" is refused here.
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
