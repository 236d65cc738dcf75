#include "run/transcript_phase.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "run/course_folder.hpp"
#include "run/srt_phase.hpp"
#include "transcript/course_html.hpp"
#include "transcript/course_markdown.hpp"
#include "transcript/srt_reader.hpp"
#include "transcript/transcript.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// Text goes to its file in pieces of about this size: few writes, and little held at a time.
constexpr std::size_t WRITE_PIECE_BYTES = 64 * 1024;

// A file of the course folder written piece by piece; its temporary file is made only once there
// is something to write.
class StagedText {
 public:
  explicit StagedText(std::filesystem::path path) : path_(std::move(path)) {}

  void append(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= WRITE_PIECE_BYTES) {
      write_buffer();
    }
  }

  /// The file, written whole, for save_course_file to put in place.
  StagedFile close() {
    write_buffer();
    if (!file_) {
      file_.emplace(path_);
    }
    return std::move(*file_);
  }

 private:
  void write_buffer() {
    if (buffer_.empty()) {
      return;
    }
    if (!file_) {
      file_.emplace(path_);
    }
    file_->append(buffer_);
    buffer_.clear();
  }

  std::filesystem::path path_;
  std::optional<StagedFile> file_;
  std::string buffer_;
};

enum class TextState { text, no_text, unreadable };

// Reads the subtitle text `srt` and hands each of its paragraphs on as it ends; warns when it
// cannot be read. On the `first_reading` of a text (for its text file), also warns when it gives no
// paragraph and counts the blocks of text left out.
TextState read_paragraphs(const std::filesystem::path& srt, PhaseContext& context,
                          bool first_reading,
                          const std::function<void(const Paragraph&)>& paragraph) {
  std::string bytes;
  try {
    bytes = read_file_bytes(context.folder / srt, MAX_ANSWER_BYTES);
  } catch (const FileError& error) {
    warn(display_path(srt) + ": " + one_line(error.what()));
    return TextState::unreadable;
  }
  SrtReader reader(bytes);
  bool any = false;
  ParagraphMaker maker([&](const Paragraph& made) {
    any = true;
    paragraph(made);
  });
  for (Cue cue; reader.next(cue);) {
    maker.add(cue);
  }
  maker.finish();
  if (first_reading) {
    context.progress.transcript_text_untimed(reader.omissions().untimed_blocks);
    if (!any) {
      warn(display_path(srt) + ": no subtitle cue in it, left out of the transcript");
    }
  }
  return any ? TextState::text : TextState::no_text;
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

// Where a lesson's text comes from: for each video's list, its default track, else its first,
// among the subtitle texts of this run that gave text.
struct LessonSources {
  std::vector<LessonHeading> headings;
  std::vector<std::vector<std::filesystem::path>> texts;  // for each lesson, the ".srt" to read
};

LessonSources find_sources(const CoursePage& page, const std::vector<LessonOutcome>& outcomes,
                           const std::map<std::string, TextState>& read, PhaseContext& context) {
  std::map<std::string, std::vector<const SrtRecord*>> by_list;
  for (const SrtRecord& record : context.index.srts()) {
    if (read.contains(record.file)) {
      by_list[record.track_list].push_back(&record);
    }
  }
  LessonSources sources;
  const std::size_t count = std::min(page.entries.size(), outcomes.size());
  sources.headings.reserve(count);
  sources.texts.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    LessonHeading& heading =
        sources.headings.emplace_back(LessonHeading{page.entries[i].title, LessonState::text});
    const LessonOutcome& outcome = outcomes[i];
    if (outcome.kind == LessonOutcome::Kind::no_data) {
      heading.state = LessonState::failed;
      continue;
    }
    if (outcome.kind == LessonOutcome::Kind::no_video) {
      heading.state = LessonState::no_video;
      continue;
    }
    bool without_text = false;  // a text of the lesson was read and held none
    bool tracks_named = false;
    for (const std::filesystem::path& list : outcome.track_lists) {
      const SrtRecord* chosen = nullptr;
      const auto records = by_list.find(path_to_utf8(list.filename()));
      if (records != by_list.end()) {
        for (const SrtRecord* record : records->second) {
          if (read.at(record->file) != TextState::text) {
            without_text = without_text || read.at(record->file) == TextState::no_text;
            continue;
          }
          if (chosen == nullptr || (record->is_default && !chosen->is_default) ||
              (record->is_default == chosen->is_default && record->track < chosen->track)) {
            chosen = record;
          }
        }
      }
      if (chosen != nullptr) {
        sources.texts[i].push_back(std::filesystem::path(SRT_FOLDER) /
                                   path_from_utf8(chosen->file));
      } else if (!without_text) {
        tracks_named = tracks_named || names_a_track(context.folder / list);
      }
    }
    if (sources.texts[i].empty()) {
      heading.state = without_text   ? LessonState::no_text
                      : tracks_named ? LessonState::failed
                                     : LessonState::no_subtitles;
    }
  }
  return sources;
}

// The name of the course folder itself: `folder / "."` made absolute keeps its "." on Linux but
// not with MinGW, so the last named part is taken, whatever follows it.
std::string course_title(const CoursePage& page, const std::filesystem::path& folder) {
  if (!trim_white_space(page.title).empty()) {
    return page.title;
  }
  std::error_code ec;
  std::filesystem::path absolute =
      folder.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(folder, ec);
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename()) {
    absolute = absolute.parent_path();
  }
  const std::filesystem::path name = absolute.filename();
  return ec || name.empty() ? std::string("课程") : path_to_utf8(name);
}

}  // namespace

void run_transcript_phase(const CoursePage& page, const std::vector<LessonOutcome>& outcomes,
                          PhaseContext& context) {
  const std::filesystem::path transcript_dir = path_from_utf8(TRANSCRIPT_FOLDER);
  create_folder(context.folder / transcript_dir);
  remove_stale_temporary_files(context.folder / transcript_dir);

  // A transcript that cannot be written ends the run (FileError).
  // One text at a time, each written as it is read: what a lesson holds is never held whole.
  std::map<std::string, TextState> read;  // by the name of the ".srt"
  for (const std::filesystem::path& written : context.names.written()) {
    if (written.parent_path() != SRT_FOLDER) {
      continue;
    }
    const std::filesystem::path out =
        transcript_dir / path_from_utf8(path_to_utf8(written.stem()) + ".txt");
    StagedText text(context.folder / out);
    bool first = true;
    const TextState state = read_paragraphs(written, context, true, [&](const Paragraph& made) {
      if (!first) {
        text.append("\n");
      }
      text.append(paragraph_line(made));
      first = false;
    });
    read.emplace(path_to_utf8(written.filename()), state);
    if (state == TextState::text) {
      save_course_file(context, out, text.close(), "Saved ");
      context.progress.transcript_saved();
    }
  }

  // The course's document, in Markdown and as a page, read again one text at a time.
  const LessonSources sources = find_sources(page, outcomes, read, context);
  const std::filesystem::path markdown_path =
      transcript_dir / path_from_utf8(COURSE_TRANSCRIPT_FILE);
  const std::filesystem::path html_path =
      transcript_dir / path_from_utf8(COURSE_TRANSCRIPT_PAGE_FILE);
  StagedText markdown_text(context.folder / markdown_path);
  StagedText html_text(context.folder / html_path);
  const std::string title = course_title(page, context.folder);
  CourseMarkdown markdown(title, sources.headings,
                          [&](std::string_view piece) { markdown_text.append(piece); });
  CourseHtml html(title, sources.headings,
                  [&](std::string_view piece) { html_text.append(piece); });
  markdown.begin();
  html.begin();
  for (const std::vector<std::filesystem::path>& texts : sources.texts) {
    markdown.next_lesson();
    html.next_lesson();
    for (const std::filesystem::path& srt : texts) {
      read_paragraphs(srt, context, false, [&](const Paragraph& paragraph) {
        markdown.add_paragraph(paragraph);
        html.add_paragraph(paragraph);
      });
    }
  }
  markdown.finish();
  html.finish();
  save_course_file(context, markdown_path, markdown_text.close(), "Saved ");
  save_course_file(context, html_path, html_text.close(), "Saved ");
}
