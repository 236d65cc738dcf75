// The platform's endpoints: fixed paths under the origin that the settings give.
#pragma once
#include <string>
#include <string_view>

inline constexpr char CARDS_PATH[] = "/mooc-ans/knowledge/cards";
inline constexpr char RICH_ALLSUBTITLE_PATH[] = "/mooc-ans/richvideo/allsubtitle";
inline constexpr char RICH_SUBTITLE_PATH[] = "/mooc-ans/richvideo/subtitle";
inline constexpr char EDITOR_SUBTITLE_PATH[] = "/ananas/video-editor/sub";

/// The full endpoint URLs of one platform origin.
struct Endpoints {
  std::string cards_url;
  std::string rich_allsubtitle_url;
  std::string rich_subtitle_url;
  std::string editor_subtitle_url;
};

/// The endpoints under `origin` (a checked origin without a trailing slash).
Endpoints make_endpoints(std::string_view origin);
