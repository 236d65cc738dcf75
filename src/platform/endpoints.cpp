/*
 * Joins the origin to each fixed path, in Endpoints' member order.
 */
#include "platform/endpoints.hpp"

Endpoints make_endpoints(std::string_view origin) {
  const std::string base(origin);
  return {base + CARDS_PATH, base + RICH_ALLSUBTITLE_PATH, base + RICH_SUBTITLE_PATH,
          base + EDITOR_SUBTITLE_PATH};
}
