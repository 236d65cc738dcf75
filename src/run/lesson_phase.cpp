#include "run/lesson_phase.hpp"

#include "platform/cards.hpp"
#include "platform/subtitles.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"

namespace {

// A track list of an earlier run is kept when it still reads as one: a JSON array.
bool holds_track_list(const std::filesystem::path& file) {
  try {
    return nlohmann::json::parse(read_text_file(file, MAX_TRACK_LIST_BYTES)).is_array();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue, const QueryMap& course_query,
                      PhaseContext& context) {
  Progress uncounted(false);
  Progress& progress = context.progress != nullptr ? *context.progress : uncounted;
  const std::string course_id = query_value(course_query, "courseid");
  const std::filesystem::path saved_page_dir = context.folder / path_from_utf8(SAVED_PAGE_FOLDER);
  create_folder(context.folder / SUBTITLES_FOLDER);
  remove_stale_temporary_files(context.folder / SUBTITLES_FOLDER);

  for (std::size_t index = 0; index < catalogue.size(); ++index) {
    const KnowledgeEntry& entry = catalogue[index];
    progress.lesson_started(index + 1, catalogue.size(), entry);
    print_line("[INFO] Processing " + entry.title + " (knowledge " + entry.knowledge_id + ")");
    CardsNotes notes;
    const std::optional<nlohmann::json> marg =
        fetch_cards(context.session, context.endpoints.cards_url, entry.knowledge_id, course_query,
                    saved_page_dir, &notes);
    if (notes.from_saved_page) {
      progress.saved_cards_used();
    }
    if (!marg || is_empty(&*marg)) {
      progress.lesson_without_data(notes.sign_in_page);
      continue;
    }
    bool video_found = false;
    for (const nlohmann::json& attachment : iter_video_attachments(*marg)) {
      video_found = true;
      const VideoIds ids = video_ids(attachment);
      if (is_empty(ids.object_id)) {
        print_line("[WARN] No objectId for lesson " + entry.title);
        progress.video_without_track_list();
        continue;
      }
      const std::filesystem::path output_path = context.names.track_list(entry.title);
      if (context.skip_existing && holds_track_list(context.folder / output_path)) {
        context.names.mark_written(output_path);
        print_line("[INFO] Kept " + display_path(output_path));
        progress.track_list_kept();
      } else if (download_subtitle(context.session, context.endpoints, *marg, *ids.object_id,
                                   ids.mid, course_id, context.folder, output_path)) {
        context.names.mark_written(output_path);
        progress.track_list_saved();
        context.pause_after_save();
      } else {
        progress.video_without_track_list();
      }
    }
    if (!video_found) {
      print_line("[WARN] No video attachments found for " + entry.title);
      progress.lesson_without_video();
    }
  }
}
