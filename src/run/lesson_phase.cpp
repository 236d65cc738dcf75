/*
 * Walks the catalogue lesson by lesson: the cards object is fetched first, then each video in it
 * gets a file name, and its track list is either kept from an earlier run or downloaded and saved.
 * Both ways end in an index record and a path in the lesson's outcome. Missing data or a failed
 * download costs one lesson or video and the walk goes on, while exceptions pass through and end
 * it. Names, index, progress and session are shared through the PhaseContext.
 */
#include "run/lesson_phase.hpp"

#include <optional>
#include <string>

#include "platform/cards.hpp"
#include "platform/subtitles.hpp"
#include "platform/tried.hpp"
#include "run/course_folder.hpp"
#include "run/srt_phase.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"

namespace {

// The lesson's cards object; absent, after the warning that says why, when there is none.
std::optional<CardsData> cards_of(const KnowledgeEntry& entry, const Course& course,
                                  PhaseContext& context) {
  CardsAnswer answer = fetch_cards(
      context.session, context.endpoints.cards_url, entry.knowledge_id, base_params(course),
      context.folder / path_from_utf8(SAVED_PAGE_FOLDER) / SAVED_CARDS_FILE);
  if (answer.from_saved_page) {
    context.progress.saved_cards_used();
  }
  // The status only picks the warning. Whether the lesson goes on depends on marg alone, tested
  // below.
  if (answer.status != 200) {
    warn("Failed to load cards for knowledge " + entry.knowledge_id + ": HTTP " +
         std::to_string(answer.status));
  } else if (!answer.marg) {
    warn("Could not locate mArg JSON for knowledge " + entry.knowledge_id);
    if (!answer.sign_in_page) {
      context.progress.lesson_without_marg();
    }
  }
  // An empty object counts as none, so callers can rely on a returned one having content.
  if (!answer.marg || answer.marg->empty) {
    context.progress.lesson_without_data(answer.sign_in_page);
    return std::nullopt;
  }
  return std::move(answer.marg);
}

// Fetches and saves one video's track list; the digest of what was saved, or absent when no
// endpoint gave one.
std::optional<std::string> save_track_list(const CardsData& cards, const VideoIds& ids,
                                           const Course& course,
                                           const std::filesystem::path& output_path,
                                           PhaseContext& context) {
  const TrackListAnswer answer = download_subtitle(context.session, context.endpoints, cards,
                                                   *ids.object_id, ids.mid, course.course_id.value);
  if (!answer.text) {
    warn("Subtitle download failed for object " + text_or_quoted(*ids.object_id) +
         ". Tried: " + format_tried(answer.tried));
    context.progress.track_list_failed();
    return std::nullopt;
  }
  save_course_file(context, output_path, *answer.text, "Saved subtitle to ");
  // The digest is taken from the text in memory, not read back; text_digest counts CR LF as one
  // line feed, so line ends do not change it.
  return text_digest(*answer.text);
}

// The record of the earlier run's list at `path` when --skip-existing keeps it for `wanted`'s
// video (keep_earlier_file): the index's record counts when it is of the same video.
std::optional<TrackListRecord> kept_track_list(const PhaseContext& context,
                                               const std::filesystem::path& path,
                                               TrackListRecord wanted) {
  const TrackListRecord* known = context.index.track_list(wanted.file);
  // An unchecked record, or one of another video, must not lend its digest to this file; nullptr
  // is passed instead.
  const bool same = known != nullptr && known->checked && known->owner() == wanted.owner();
  const std::optional<KeptFile> kept = keep_earlier_file(
      context, {path, wanted.knowledge_id, MAX_TRACK_LIST_BYTES, holds_track_list},
      same ? &known->digest : nullptr);
  if (!kept) {
    return std::nullopt;
  }
  // File name and ids stay those of this run; only the digest and its standing come from the kept
  // file.
  wanted.digest = kept->digest;
  wanted.checked = kept->checked;
  return wanted;
}

}  // namespace

std::vector<LessonOutcome> run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue,
                                            PhaseContext& context) {
  Progress& progress = context.progress;
  // Every outcome starts as no_data, so a lesson skipped below already has the right kind and its
  // place in catalogue order.
  std::vector<LessonOutcome> outcomes(catalogue.size());
  create_folder(context.folder / SUBTITLES_FOLDER);
  remove_stale_temporary_files(context.folder / SUBTITLES_FOLDER);
  // Needs the whole catalogue before the first lesson: a title shared with a later lesson must
  // already be known as shared.
  context.names.note_lessons(catalogue);

  for (std::size_t index = 0; index < catalogue.size(); ++index) {
    const KnowledgeEntry& entry = catalogue[index];
    progress.lesson_started(index + 1, catalogue.size(), entry);
    info("Processing " + entry.title + " (knowledge " + entry.knowledge_id + ")");
    const Course course = course_for_lesson(context.course, entry.course_id, entry.class_id);
    const std::optional<CardsData> cards = cards_of(entry, course, context);
    if (!cards) {
      continue;
    }
    LessonOutcome& outcome = outcomes[index];
    outcome.kind = LessonOutcome::Kind::no_video;
    bool video_found = false;
    for (const nlohmann::json& attachment : iter_video_attachments(*cards)) {
      video_found = true;
      outcome.kind = LessonOutcome::Kind::videos;
      const VideoIds ids = video_ids(attachment);
      // The lesson still counts as one with videos; only this video is skipped.
      if (is_empty(ids.object_id)) {
        warn("No objectId for lesson " + entry.title);
        progress.video_without_track_list();
        continue;
      }
      // The file and its digest once they are known.
      TrackListRecord record{"", entry.knowledge_id, text_or_quoted(*ids.object_id), "", true};
      // The owner comes from the record, so that is built first. With "Intro.txt" already written
      // for one video, a second video of "Intro" gets "Intro (2).txt".
      const std::filesystem::path output_path =
          context.names.track_list(entry.title, record.owner());
      // Must be set before kept_track_list, which looks the index up by this name.
      record.file = path_to_utf8(output_path.filename());
      if (const std::optional<TrackListRecord> kept =
              kept_track_list(context, output_path, record)) {
        keep_course_file(context, output_path);
        progress.track_list_kept();
        record = *kept;
      } else if (const std::optional<std::string> digest =
                     save_track_list(*cards, ids, course, output_path, context)) {
        progress.track_list_saved();
        // A kept list skips this pause, as nothing was downloaded for it.
        context.pause_after_save();
        record.digest = *digest;
      } else {
        progress.video_without_track_list();
        continue;
      }
      // Reached only with a file in place and its digest known; a failed video leaves neither
      // record nor path.
      context.index.record(record);
      outcome.track_lists.push_back(output_path);
    }
    save_course_index(context);
    if (!video_found) {
      warn("No video attachments found for " + entry.title);
      progress.lesson_without_video();
    }
  }
  save_course_index(context, true);
  return outcomes;
}
