#include "run/lesson_phase.hpp"

#include <chrono>
#include <thread>

#include "common/console.hpp"
#include "common/json_util.hpp"
#include "common/text.hpp"
#include "platform/cards.hpp"
#include "platform/session_profiles.hpp"
#include "platform/subtitles.hpp"
#include "run/folders.hpp"

namespace {

// Paces the platform: the rate of successful subtitle fetches stays near two a second.
constexpr std::chrono::milliseconds PAUSE_AFTER_SAVE{500};

// A stem this long leaves room for " (n)" and ".{k}.srt" within a file name's 255 bytes.
constexpr std::size_t MAX_CUT_STEM_BYTES = 240;

constexpr std::string_view INVALID_FILENAME_CHARACTERS = "\\/:*?\"<>|";

// The second choice for an id: a member of the attachment's `property` object.
const nlohmann::json* property_member(const nlohmann::json& attachment, std::string_view key) {
  const nlohmann::json* property = find_member(attachment, "property");
  if (property == nullptr) {
    return nullptr;
  }
  if (!property->is_object()) {
    throw CardsShapeError("cards object of the wrong shape: property of a video attachment is " +
                          std::string(property->type_name()) + ", not an object");
  }
  return find_member(*property, key);
}

const nlohmann::json* first_non_empty(const nlohmann::json& attachment, std::string_view key,
                                      std::string_view property_key) {
  const nlohmann::json* value = find_member(attachment, key);
  return is_empty(value) ? property_member(attachment, property_key) : value;
}

std::string track_list_stem(const std::string& title) {
  std::string stem = sanitize_filename(title);
  if (stem.size() + 4 > MAX_FILE_NAME_BYTES) {
    stem = cut_utf8(stem, MAX_CUT_STEM_BYTES);
  }
  return stem;
}

}  // namespace

std::string sanitize_filename(std::string_view name) {
  std::string cleaned(name);
  for (char& c : cleaned) {
    if (INVALID_FILENAME_CHARACTERS.find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  const std::string_view trimmed = trim_white_space(cleaned);
  return trimmed.empty() ? "untitled" : std::string(trimmed);
}

LessonPhaseResult run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue,
                                   WrittenFiles& written) {
  LessonPhaseResult result{make_platform_session(), SUBTITLES_FOLDER};
  const QueryMap params = base_params();
  const std::string course_id = query_value(params, "courseid");
  create_folder(result.subtitles_dir);

  for (const KnowledgeEntry& entry : catalogue) {
    print_line("[INFO] Processing " + entry.title + " (knowledge " + entry.knowledge_id + ")");
    const std::optional<nlohmann::json> marg =
        fetch_cards(result.session, entry.knowledge_id, params);
    if (!marg || is_empty(&*marg)) {
      continue;
    }
    bool video_found = false;
    for (const nlohmann::json& attachment : iter_video_attachments(*marg)) {
      video_found = true;
      const nlohmann::json* object_id = first_non_empty(attachment, "objectId", "objectid");
      const nlohmann::json* mid = first_non_empty(attachment, "mid", "mid");
      if (is_empty(object_id)) {
        print_line("[WARN] No objectId for lesson " + entry.title);
        continue;
      }
      const std::filesystem::path output_path =
          written.next_free(result.subtitles_dir, track_list_stem(entry.title), ".txt");
      if (download_subtitle(result.session, *marg, *object_id, mid, course_id, output_path)) {
        written.mark_written(output_path);
        std::this_thread::sleep_for(PAUSE_AFTER_SAVE);
      }
    }
    if (!video_found) {
      print_line("[WARN] No video attachments found for " + entry.title);
    }
  }
  return result;
}
