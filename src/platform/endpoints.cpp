#include "platform/endpoints.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/settings.hpp"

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

bool has_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  const CURLUcode rc = curl_url_get(url, part, &raw, 0);
  std::unique_ptr<char, CurlTextDeleter> text(raw);
  return rc == CURLUE_OK && text && *text != '\0';
}

// An origin is a scheme, a host and an optional port: nothing more, so endpoint paths can follow.
void check_origin(const std::string& origin) {
  const std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  char* raw_scheme = nullptr;
  const bool parsed = url &&
                      curl_url_set(url.get(), CURLUPART_URL, origin.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(url.get(), CURLUPART_SCHEME, &raw_scheme, 0) == CURLUE_OK;
  const std::unique_ptr<char, CurlTextDeleter> scheme(raw_scheme);
  const std::string_view written(origin);
  const std::size_t authority = written.find("://");
  const bool bare = authority != std::string_view::npos &&
                    written.find_first_of("/?#@", authority + 3) == std::string_view::npos;
  if (!parsed || !bare ||
      (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https") ||
      !has_part(url.get(), CURLUPART_HOST)) {
    throw SettingError("CHAOXING_ORIGIN must be an http or https origin such as " +
                       std::string(DEFAULT_PLATFORM_ORIGIN) + ", not '" + origin + "'");
  }
}

}  // namespace

std::string PLATFORM_ORIGIN() {
  std::string origin = read_setting("CHAOXING_ORIGIN");
  if (origin.empty()) {
    return std::string(DEFAULT_PLATFORM_ORIGIN);
  }
  while (!origin.empty() && origin.back() == '/') {
    origin.pop_back();
  }
  check_origin(origin);
  return origin;
}

std::string CARDS_URL() {
  return PLATFORM_ORIGIN() + "/mooc-ans/knowledge/cards";
}

std::string RICH_ALLSUBTITLE_URL() {
  return PLATFORM_ORIGIN() + "/mooc-ans/richvideo/allsubtitle";
}

std::string RICH_SUBTITLE_URL() {
  return PLATFORM_ORIGIN() + "/mooc-ans/richvideo/subtitle";
}

std::string EDITOR_SUBTITLE_URL() {
  return PLATFORM_ORIGIN() + "/ananas/video-editor/sub";
}
