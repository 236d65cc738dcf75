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
    if (has_txt_extension(entry.path().filename().string())) {
      entries.push_back(entry.path());
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Error texts of the JSON reader carry an internal prefix ("[json.exception.parse_error.101] ").
std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    const std::size_t end = text.find("] ");
    if (end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
  }
  return "invalid JSON: " + std::string(text);
}

// The tracks of a track list's top-level value: an array's elements; an empty object or text
// holds none; anything else is not a track list.
const nlohmann::json& tracks_of(const nlohmann::json& document) {
  static const nlohmann::json no_tracks = nlohmann::json::array();
  if (document.is_array()) {
    return document;
  }
  if ((document.is_object() || document.is_string()) && is_empty(&document)) {
    return no_tracks;
  }
  throw TrackListError(std::string("the track list is ") + document.type_name() + ", not an array");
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

// A track's language, as the platform's lists name it; empty when it names none.
std::string language_of(const nlohmann::json& track) {
  for (const char* key : {"language", "lang"}) {
    const nlohmann::json* language = find_member(track, key);
    if (language != nullptr && language->is_string()) {
      return language->get<std::string>();
    }
  }
  return {};
}

// Whether the list marks the track as the one players show first.
bool is_default_track(const nlohmann::json& track) {
  for (const char* key : {"isDefault", "default"}) {
    const nlohmann::json* flag = find_member(track, key);
    if (flag != nullptr && ((flag->is_boolean() && flag->get<bool>()) || *flag == 1)) {
      return true;
    }
  }
  return false;
}

// How many tracks with a URL have each language, so that a later track is named by its language
// only when that tells it apart.
std::map<std::string, int> count_languages(const nlohmann::json& tracks) {
  std::map<std::string, int> counts;
  for (const nlohmann::json& track : tracks) {
    if (track.is_object() && !is_empty(find_member(track, "url"))) {
      ++counts[language_of(track)];
    }
  }
  return counts;
}

void warn_list_failed(const std::filesystem::path& track_list, const std::exception& error,
                      PhaseContext& context) {
  warn(track_list.filename().string() + ": " + one_line(error.what()));
  context.progress.srt_failed();
}

}  // namespace

nlohmann::json read_track_list(const std::filesystem::path& file) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(trim_white_space(read_text_file(file, MAX_TRACK_LIST_BYTES)));
  } catch (const nlohmann::json::exception& error) {
    throw TrackListError(json_error_text(error));
  }
  static_cast<void>(tracks_of(document));
  return document;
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
  const nlohmann::json document = read_track_list(track_list);
  const std::string stem = track_list.stem().string();
  const nlohmann::json& tracks = tracks_of(document);
  if (tracks.empty()) {
    context.progress.track_list_empty();
    return;
  }
  const std::map<std::string, int> languages = count_languages(tracks);
  int saved = 0;
  std::size_t index = 0;
  for (const nlohmann::json& track : tracks) {
    ++index;
    if (!track.is_object()) {
      throw TrackListError("track " + std::to_string(index) + " is " + track.type_name() +
                           ", not an object");
    }
    const nlohmann::json* url = find_member(track, "url");
    if (is_empty(url)) {
      continue;
    }
    if (!url->is_string()) {
      throw TrackListError("the url of track " + std::to_string(index) + " is " + url->type_name() +
                           ", not text");
    }
    // The first track keeps the list's name; later ones get their language (".en") when it is
    // theirs alone, else ".2", ".3", ... as players expect.
    const std::string language = language_of(track);
    const SrtRecord record{"", track_list.filename().string(), static_cast<int>(index), language,
                           is_default_track(track)};
    const std::filesystem::path out_path = context.names.srt(
        stem, saved + 1, languages.at(language) == 1 ? language : std::string(), record.owner());
    const auto note = [&] {
      SrtRecord saved_record = record;
      saved_record.file = out_path.filename().string();
      context.index.record(saved_record);
    };
    if (context.skip_existing && may_keep(context, out_path, record.owner()) &&
        holds_subtitle_text(context.folder / out_path)) {
      keep_course_file(context, out_path);
      note();
      ++saved;
      context.progress.srt_kept();
      continue;
    }
    const std::string& address = url->get_ref<const std::string&>();
    const std::optional<std::string> text = fetch(address);
    if (!text) {
      warn("Failed to fetch SRT from " + redact_password(address));
      context.progress.srt_failed();
      continue;
    }
    save_course_file(context, out_path, *text, "Saved ");
    note();
    ++saved;
    context.progress.srt_saved();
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
    warn(subtitles_dir.filename().string() + ": " + one_line(error.what()));
    return;
  }
  const TrackFetcher fetch = [&context](const std::string& url) {
    return fetch_srt(url, context.session);
  };
  for (std::size_t index = 0; index < track_lists.size(); ++index) {
    const std::filesystem::path& track_list = track_lists[index];
    context.progress.track_list_started(index + 1, track_lists.size(),
                                        track_list.filename().string());
    // Only what belongs to this one list is survived; anything else ends the run.
    try {
      process_track_list(track_list, fetch, context);
      context.index.save_when_due(subtitles_dir);
    } catch (const FileError& error) {
      warn_list_failed(track_list, error, context);
    } catch (const TrackListError& error) {
      warn_list_failed(track_list, error, context);
    } catch (const HttpError& error) {
      warn_list_failed(track_list, error, context);
    }
  }
  context.index.save(subtitles_dir);
}
