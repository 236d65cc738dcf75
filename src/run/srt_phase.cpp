#include "run/srt_phase.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "http/url.hpp"
#include "platform/subtitles.hpp"
#include "run/course_folder.hpp"
#include "util/console.hpp"
#include "util/file_batch.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// The home platform compares names without regard to case, so "A.TXT" is a track list too.
bool has_txt_extension(const std::string& name) {
  return name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".txt";
}

// Taken once, sorted by name so that runs are repeatable.
std::vector<std::filesystem::path> list_track_lists(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder)) {
    if (has_txt_extension(path_to_utf8(entry.path().filename()))) {
      entries.push_back(entry.path());
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A subtitle text of an earlier run, kept by --skip-existing: a regular file that holds text and
// not an error or sign-in page an earlier version saved.
bool holds_subtitle_text(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) {
    return false;
  }
  try {
    const std::string text = read_file_bytes(file, MAX_ANSWER_BYTES);
    return !trim_white_space(text).empty() && !is_html_error(text);
  } catch (const FileError&) {
    return false;
  }
}

// How many tracks have each language, so that a later track is named by its language only when
// that tells it apart.
std::map<std::string, int> count_languages(const std::vector<Track>& tracks) {
  std::map<std::string, int> counts;
  for (const Track& track : tracks) {
    ++counts[track.language];
  }
  return counts;
}

// Not itself waiting for the saves under way: a file that failed to land reports here from inside
// the batch's collect.
void warn_list_failed(const std::string& track_list, const std::exception& error,
                      PhaseContext& context) {
  warn(track_list + ": " + one_line(error.what()));
  context.progress.srt_failed();
}

}  // namespace

TrackList read_track_list(const std::filesystem::path& file) {
  return parse_track_list(read_text_file(file, MAX_TRACK_LIST_BYTES));
}

bool holds_track_list(const std::filesystem::path& file) {
  try {
    static_cast<void>(read_track_list(file));
    return true;
  } catch (const FileError&) {
    return false;
  } catch (const TrackListError&) {
    return false;
  }
}

void process_track_list(const std::filesystem::path& track_list, const TrackFetcher& fetch,
                        PhaseContext& context) {
  const TrackList list = read_track_list(track_list);
  const std::string stem = path_to_utf8(track_list.stem());
  if (list.tracks.empty() && !list.failure) {
    context.progress.track_list_empty(stem);
    return;
  }
  const std::map<std::string, int> languages = count_languages(list.tracks);
  int saved = 0;
  for (std::size_t index = 0; index < list.tracks.size(); ++index) {
    const Track& track = list.tracks[index];
    // The first track keeps the list's name; later ones get their language (".en") when it is
    // theirs alone, else ".2", ".3", ... as players expect.
    const SrtRecord record{"", path_to_utf8(track_list.filename()), static_cast<int>(index + 1),
                           track.language, track.is_default};
    const std::filesystem::path out_path = context.names.srt(
        stem, saved + 1, languages.at(track.language) == 1 ? track.language : std::string(),
        record.owner());
    SrtRecord saved_record = record;
    saved_record.file = path_to_utf8(out_path.filename());
    if (context.skip_existing && may_keep(context, out_path, record.owner()) &&
        holds_subtitle_text(context.folder / out_path)) {
      keep_course_file(context, out_path);
      context.index.record(saved_record);
      ++saved;
      context.progress.srt_kept();
      continue;
    }
    const std::optional<SubtitleText> text = fetch(track.url);
    if (!text) {
      finish_saves(context);
      warn("Failed to fetch SRT from " + redact_password(track.url));
      context.progress.srt_failed();
      continue;
    }
    // The index names the file and it counts once it is in place; a later failure is this list's.
    save_course_file(
        context, out_path, text->text, "Saved ",
        [&context, saved_record, out_path, charset = text->guessed_charset] {
          context.index.record(saved_record);
          context.progress.srt_saved();
          if (!charset.empty()) {
            warn(display_path(out_path) + ": no charset declared and not UTF-8, decoded as " +
                 charset);
          }
        },
        [&context, list = record.track_list](const FileError& error) {
          warn_list_failed(list, error, context);
        });
    ++saved;
    print_landed_saves(context);
  }
  // The tracks before a bad element are handled; then the rest of the list is abandoned.
  if (list.failure) {
    throw TrackListError(*list.failure);
  }
}

void run_srt_phase(PhaseContext& context) {
  const std::filesystem::path subtitles_dir = context.folder / SUBTITLES_FOLDER;
  create_folder(context.folder / SRT_FOLDER);
  remove_stale_temporary_files(context.folder / SRT_FOLDER);
  std::vector<std::filesystem::path> track_lists;
  try {
    track_lists = list_track_lists(subtitles_dir);
  } catch (const std::filesystem::filesystem_error& error) {
    warn(path_to_utf8(subtitles_dir.filename()) + ": " + one_line(error.what()));
    return;
  }
  const TrackFetcher fetch = [&context](const std::string& url) {
    SrtAnswer answer = fetch_srt_answer(url, context.session, context.endpoints.cards_url);
    if (answer.sign_in_page) {
      context.progress.srt_sign_in_page();
    }
    return std::move(answer.text);
  };
  // The subtitle texts and the index share flushes to the disk instead of waiting for one each.
  FileBatch batch;
  {
    const LentBatch lent(context, batch);
    for (std::size_t index = 0; index < track_lists.size(); ++index) {
      const std::string name = path_to_utf8(track_lists[index].filename());
      print_landed_saves(context);
      context.progress.track_list_started(index + 1, track_lists.size(), name);
      const auto failed = [&](const std::exception& error) {
        finish_saves(context);
        warn_list_failed(name, error, context);
      };
      // Only what belongs to this one list is survived; anything else ends the run.
      try {
        process_track_list(track_lists[index], fetch, context);
        context.index.save_when_due(
            subtitles_dir, &batch,
            [&context, name](const FileError& error) { warn_list_failed(name, error, context); });
      } catch (const FileError& error) {
        failed(error);
      } catch (const TrackListError& error) {
        failed(error);
      } catch (const HttpError& error) {
        failed(error);
      }
    }
    finish_saves(context);
  }
  context.index.save(subtitles_dir);
}
