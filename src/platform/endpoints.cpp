#include "platform/endpoints.hpp"

#include "platform/settings.hpp"
#include "platform/url.hpp"

namespace {

// An origin is a scheme, a host and an optional port: nothing more, so endpoint paths can follow.
void check_origin(const std::string& origin) {
  const std::optional<UrlParts> parts = parse_url(origin);
  const std::size_t authority = origin.find("://");
  const bool bare = authority != std::string::npos &&
                    origin.find_first_of("/?#@", authority + 3) == std::string::npos;
  if (!parts || !bare || (parts->scheme != "http" && parts->scheme != "https") ||
      parts->host.empty()) {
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
