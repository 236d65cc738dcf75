#include "platform/subtitles.hpp"

#include <optional>
#include <vector>

#include "platform/tried.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/text.hpp"

namespace {

// The media id when the video has none: the first attachment's, whatever its type.
nlohmann::json first_attachment_mid(const nlohmann::json& marg) {
  const nlohmann::json* attachments = find_member(marg, "attachments");
  if (attachments == nullptr || !attachments->is_array() || attachments->empty()) {
    return nullptr;
  }
  const nlohmann::json* mid = find_member(attachments->front(), "mid");
  return mid != nullptr ? *mid : nullptr;
}

// A JSON value as plain message text: texts as they are, anything else in the failure message's
// notation.
std::string message_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : format_value(value);
}

}  // namespace

bool is_html_error(std::string_view text) {
  const std::string lower = to_lower_utf8(trim_white_space(text));
  return lower.starts_with("<!doctype html>") &&
         (lower.find("500") != std::string::npos || lower.find("用户登录") != std::string::npos);
}

bool download_subtitle(HttpSession& session, const Endpoints& endpoints, const nlohmann::json& marg,
                       const nlohmann::json& object_id, const nlohmann::json* mid,
                       const std::string& course_id, const std::filesystem::path& folder,
                       const std::filesystem::path& output_path) {
  const nlohmann::json media_id = is_empty(mid) ? first_attachment_mid(marg) : *mid;
  std::vector<Attempt> tried;
  const auto try_get = [&](std::string url, QueryMap params) -> std::optional<std::string> {
    tried.push_back({std::move(url), std::move(params)});
    HttpResponse response = session.get(tried.back().url, tried.back().params);
    if (response.status_code != 200 || trim_white_space(response.text).empty() ||
        is_html_error(response.text)) {
      return std::nullopt;
    }
    return std::move(response.text);
  };

  const QueryMap rich_params = {
      {"mid", media_id}, {"objectid", object_id}, {"courseId", course_id}};
  std::optional<std::string> text = try_get(endpoints.rich_allsubtitle_url, rich_params);
  if (!text) {
    text = try_get(endpoints.rich_subtitle_url, rich_params);
  }
  if (!text) {
    text = try_get(endpoints.editor_subtitle_url, {{"objectid", object_id}});
  }
  if (!text) {
    print_line("[WARN] Subtitle download failed for object " + message_text(object_id) +
               ". Tried: " + format_tried(tried));
    return false;
  }
  write_text_file(folder / output_path, *text);
  print_line("[INFO] Saved subtitle to " + display_path(output_path));
  return true;
}
