#include "run/lesson_phase.hpp"

#include "platform/cards.hpp"
#include "platform/subtitles.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"

void run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue, const QueryMap& course_query,
                      PhaseContext& context) {
  const std::string course_id = query_value(course_query, "courseid");
  const std::filesystem::path saved_page_dir = context.folder / SAVED_PAGE_FOLDER;
  create_folder(context.folder / SUBTITLES_FOLDER);
  remove_stale_temporary_files(context.folder / SUBTITLES_FOLDER);

  for (const KnowledgeEntry& entry : catalogue) {
    print_line("[INFO] Processing " + entry.title + " (knowledge " + entry.knowledge_id + ")");
    const std::optional<nlohmann::json> marg =
        fetch_cards(context.session, context.endpoints.cards_url, entry.knowledge_id,
                    course_query, saved_page_dir);
    if (!marg || is_empty(&*marg)) {
      continue;
    }
    bool video_found = false;
    for (const nlohmann::json& attachment : iter_video_attachments(*marg)) {
      video_found = true;
      const VideoIds ids = video_ids(attachment);
      if (is_empty(ids.object_id)) {
        print_line("[WARN] No objectId for lesson " + entry.title);
        continue;
      }
      const std::filesystem::path output_path = context.names.track_list(entry.title);
      if (download_subtitle(context.session, context.endpoints, *marg, *ids.object_id, ids.mid,
                            course_id, context.folder, output_path)) {
        context.names.mark_written(output_path);
        context.pause_after_save();
      }
    }
    if (!video_found) {
      print_line("[WARN] No video attachments found for " + entry.title);
    }
  }
}
