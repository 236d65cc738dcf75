#include "run/transcript_phase.hpp"

#include <map>
#include <optional>
#include <string>

#include "run/course_folder.hpp"
#include "run/srt_phase.hpp"
#include "transcript/course_markdown.hpp"
#include "transcript/srt_reader.hpp"
#include "transcript/transcript.hpp"
#include "util/console.hpp"
#include "util/file_batch.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

using Paragraphs = std::vector<Paragraph>;

// The paragraphs of a subtitle text; absent, after a warning, when it gives none.
std::optional<Paragraphs> read_paragraphs(const std::filesystem::path& srt, PhaseContext& context) {
  std::vector<Cue> cues;
  try {
    cues = read_srt_cues(read_file_bytes(context.folder / srt, MAX_ANSWER_BYTES));
  } catch (const FileError& error) {
    finish_saves(context);
    warn(display_path(srt) + ": " + one_line(error.what()));
    return std::nullopt;
  }
  if (cues.empty()) {
    finish_saves(context);
    warn(display_path(srt) + ": no subtitle cue in it, left out of the transcript");
    return std::nullopt;
  }
  return make_paragraphs(cues);
}

// Whether a track list names a track to fetch; a list that cannot be read names none.
bool names_a_track(const std::filesystem::path& track_list) {
  try {
    return !read_track_list(track_list).tracks.empty();
  } catch (const FileError&) {
    return false;
  } catch (const TrackListError&) {
    return false;
  }
}

// The text of one lesson: for each video's list, its default track, else its first.
LessonTranscript lesson_transcript(const KnowledgeEntry& lesson, const LessonOutcome& outcome,
                                   const std::map<std::string, Paragraphs>& texts,
                                   PhaseContext& context) {
  LessonTranscript transcript{lesson.title, LessonTranscript::State::text, {}};
  if (outcome.kind == LessonOutcome::Kind::no_data) {
    transcript.state = LessonTranscript::State::failed;
    return transcript;
  }
  if (outcome.kind == LessonOutcome::Kind::no_video) {
    transcript.state = LessonTranscript::State::no_video;
    return transcript;
  }
  bool tracks_named = false;
  for (const std::filesystem::path& list : outcome.track_lists) {
    const SrtRecord* chosen = nullptr;
    for (const SrtRecord& record : context.index.srts()) {
      if (record.track_list != path_to_utf8(list.filename()) || !texts.contains(record.file)) {
        continue;
      }
      if (chosen == nullptr || (record.is_default && !chosen->is_default) ||
          (record.is_default == chosen->is_default && record.track < chosen->track)) {
        chosen = &record;
      }
    }
    if (chosen != nullptr) {
      const Paragraphs& paragraphs = texts.at(chosen->file);
      transcript.paragraphs.insert(transcript.paragraphs.end(), paragraphs.begin(),
                                   paragraphs.end());
    } else {
      tracks_named = tracks_named || names_a_track(context.folder / list);
    }
  }
  if (transcript.paragraphs.empty()) {
    transcript.state =
        tracks_named ? LessonTranscript::State::failed : LessonTranscript::State::no_subtitles;
  }
  return transcript;
}

std::string course_title(const CoursePage& page, const std::filesystem::path& folder) {
  if (!trim_white_space(page.title).empty()) {
    return page.title;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  const std::filesystem::path name = absolute.lexically_normal().parent_path().filename();
  return ec || name.empty() ? std::string("课程") : name.string();
}

}  // namespace

void run_transcript_phase(const CoursePage& page, const std::vector<LessonOutcome>& outcomes,
                          PhaseContext& context) {
  const std::filesystem::path transcript_dir = path_from_utf8(TRANSCRIPT_FOLDER);
  create_folder(context.folder / transcript_dir);
  remove_stale_temporary_files(context.folder / transcript_dir);

  // The transcripts share flushes to the disk instead of waiting for one each.
  FileBatch batch;
  const LentBatch lent(context, batch);
  // As without the batch, a transcript that cannot be written ends the run.
  const auto fail = [](const FileError& error) { throw error; };
  std::map<std::string, Paragraphs> texts;  // by the name of the ".srt"
  for (const std::filesystem::path& written : context.names.written()) {
    if (written.parent_path() != SRT_FOLDER) {
      continue;
    }
    std::optional<Paragraphs> paragraphs = read_paragraphs(written, context);
    if (!paragraphs) {
      continue;
    }
    const std::filesystem::path out =
        transcript_dir / path_from_utf8(path_to_utf8(written.stem()) + ".txt");
    save_course_file(
        context, out, render_transcript_text(*paragraphs), "Saved ",
        [&context] { context.progress.transcript_saved(); }, fail);
    print_landed_saves(context);
    texts.emplace(path_to_utf8(written.filename()), std::move(*paragraphs));
  }

  std::vector<LessonTranscript> lessons;
  lessons.reserve(page.entries.size());
  for (std::size_t i = 0; i < page.entries.size() && i < outcomes.size(); ++i) {
    lessons.push_back(lesson_transcript(page.entries[i], outcomes[i], texts, context));
  }
  save_course_file(context, transcript_dir / path_from_utf8(COURSE_TRANSCRIPT_FILE),
                   render_course_markdown(course_title(page, context.folder / "."), lessons),
                   "Saved ", {}, fail);
  finish_saves(context);
}
