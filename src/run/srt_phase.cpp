#include "run/srt_phase.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "http/url.hpp"
#include "platform/subtitles.hpp"
#include "run/course_folder.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// The home platform compares names without regard to case, so "A.TXT" is a track list too; one
// rule on both systems.
bool has_txt_extension(const std::string& name) {
  return name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".txt";
}

// Every entry named like a track list, of any kind (a folder among them gets the list's warning),
// whoever put it there: the index decides what is kept, never what is read. Taken once, sorted by
// name so that runs are repeatable.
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

// A subtitle text of an earlier run: text, and not an error or sign-in page an earlier version
// saved.
bool holds_subtitle_text(std::string_view text) {
  return !trim_white_space(text).empty() && !is_html_error(text);
}

// The record of the earlier run's text at `path` when --skip-existing keeps it for the track
// `wanted` names (keep_earlier_file): the index's record counts when it is of the same track of
// the same list, which is `knowledge_id`'s. A list the index does not know (put there by hand, or
// left by an older version) vouches for nothing, so its texts are always fetched again.
std::optional<SrtRecord> kept_srt(const PhaseContext& context, const std::filesystem::path& path,
                                  SrtRecord wanted, const std::string& knowledge_id,
                                  bool list_known) {
  if (!list_known) {
    return std::nullopt;
  }
  const SrtRecord* known = context.index.srt(wanted.file);
  const bool same = known != nullptr && known->checked && known->track_list == wanted.track_list &&
                    known->url == wanted.url;
  const std::optional<KeptFile> kept =
      keep_earlier_file(context, {path, knowledge_id, MAX_ANSWER_BYTES, holds_subtitle_text},
                        same ? &known->digest : nullptr);
  if (!kept) {
    return std::nullopt;
  }
  wanted.digest = kept->digest;
  wanted.checked = kept->checked;
  return wanted;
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

void warn_list_failed(const std::string& track_list, const std::exception& error,
                      PhaseContext& context) {
  warn(track_list + ": " + one_line(error.what()));
  context.progress.add(Counter::srt_failed);
}

}  // namespace

TrackList read_track_list(const std::filesystem::path& file) {
  return parse_track_list(read_text_file(file, MAX_TRACK_LIST_BYTES));
}

bool holds_track_list(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) {
    return false;
  }
  try {
    static_cast<void>(parse_track_list(normalize_line_ends(bytes)));
    return true;
  } catch (const TrackListError&) {
    return false;
  }
}

void process_track_list(const std::filesystem::path& track_list, const TrackFetcher& fetch,
                        PhaseContext& context) {
  const TrackList list = read_track_list(track_list);
  const std::string list_file = path_to_utf8(track_list.filename());
  const std::string stem = path_to_utf8(track_list.stem());
  if (list.tracks.empty() && !list.failure) {
    context.progress.track_list_empty(stem);
    return;
  }
  const TrackListRecord* list_record = context.index.track_list(list_file);
  const bool list_known = list_record != nullptr;
  const std::string knowledge_id = list_known ? list_record->knowledge_id : "";
  const std::map<std::string, int> languages = count_languages(list.tracks);
  int saved = 0;
  for (std::size_t index = 0; index < list.tracks.size(); ++index) {
    const Track& track = list.tracks[index];
    // The first track keeps the list's name; later ones get their language (".en") when it is
    // theirs alone, else ".2", ".3", ... as players expect.
    // The text of a list the index does not know is recorded unchecked: its name is claimed, but
    // a later --skip-existing never keeps it on its name alone.
    SrtRecord record{"",        list_file,      static_cast<int>(index + 1),
                     track.url, track.language, track.is_default,
                     "",        list_known};
    const std::filesystem::path out_path = context.names.srt(
        stem, saved + 1, languages.at(track.language) == 1 ? track.language : std::string(),
        record.owner());
    record.file = path_to_utf8(out_path.filename());
    if (const std::optional<SrtRecord> kept =
            kept_srt(context, out_path, record, knowledge_id, list_known)) {
      keep_course_file(context, out_path);
      context.index.record(*kept);
      ++saved;
      context.progress.add(Counter::srt_kept);
      continue;
    }
    const std::optional<SubtitleText> text = fetch(track.url);
    if (!text) {
      warn("Failed to fetch SRT from " + excerpt(redact_password(track.url)));
      context.progress.add(Counter::srt_failed);
      continue;
    }
    // A file that cannot be put in place is this list's failure: the rest of it is abandoned.
    save_course_file(context, out_path, text->text, "Saved ");
    record.digest = text_digest(text->text);
    context.index.record(record);
    context.progress.add(Counter::srt_saved);
    if (!text->guessed_charset.empty()) {
      warn(display_path(out_path) + ": no charset declared and not UTF-8, decoded as " +
           text->guessed_charset);
    }
    if (!text->charset_with_errors.empty()) {
      warn(display_path(out_path) + ": some bytes are no characters of " +
           text->charset_with_errors + ", the charset its answer declared; each became U+FFFD");
    }
    ++saved;
    save_course_index(context);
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
      context.progress.add(Counter::srt_sign_in_pages);
    }
    return std::move(answer.text);
  };
  for (std::size_t index = 0; index < track_lists.size(); ++index) {
    const std::string name = display_path(track_lists[index].filename());
    context.progress.track_list_started(index + 1, track_lists.size(), name);
    // Only what belongs to this one list is survived; anything else ends the run.
    try {
      process_track_list(track_lists[index], fetch, context);
    } catch (const FileError& error) {
      warn_list_failed(name, error, context);
    } catch (const TrackListError& error) {
      warn_list_failed(name, error, context);
    } catch (const HttpError& error) {
      warn_list_failed(name, error, context);
    }
  }
  save_course_index(context, true);
}
