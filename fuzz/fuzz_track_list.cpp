// The track-list reader on any bytes, beside the walk over a whole JSON value that it replaces:
// both must find the same tracks, the same first problem, or both refuse the text. Anything that
// escapes other than the reader's own error is a fault.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/track_list.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// The tracks as a walk over the parsed value finds them; absent when the text holds no track list.
std::optional<TrackList> walk_value(std::string_view text) {
  nlohmann::json document;
  try {
    document = parse_json(trim_white_space(text));
  } catch (const JsonError&) {
    return std::nullopt;
  }
  if (!document.is_array()) {
    if ((document.is_object() || document.is_string()) && is_empty(&document)) {
      return TrackList{};
    }
    return std::nullopt;
  }
  TrackList list;
  std::size_t index = 0;
  for (const nlohmann::json& track : document) {
    ++index;
    if (!track.is_object()) {
      list.failure =
          "track " + std::to_string(index) + " is " + track.type_name() + ", not an object";
      break;
    }
    const nlohmann::json* url = find_member(track, "url");
    if (is_empty(url)) {
      continue;
    }
    if (!url->is_string()) {
      list.failure =
          "the url of track " + std::to_string(index) + " is " + url->type_name() + ", not text";
      break;
    }
    if (url->get_ref<const std::string&>().size() > MAX_TRACK_URL_BYTES) {
      list.failure = "the url of track " + std::to_string(index) + " is longer than " +
                     std::to_string(MAX_TRACK_URL_BYTES) + " bytes";
      break;
    }
    Track found{url->get<std::string>(), "", false};
    const nlohmann::json* language = find_member(track, "language");
    const nlohmann::json* lang = find_member(track, "lang");
    if (language != nullptr && language->is_string()) {
      found.language = language->get<std::string>();
    } else if (lang != nullptr && lang->is_string()) {
      found.language = lang->get<std::string>();
    }
    for (const char* key : {"isDefault", "default"}) {
      const nlohmann::json* flag = find_member(track, key);
      found.is_default = found.is_default || (flag != nullptr && *flag == true);
    }
    list.tracks.push_back(std::move(found));
  }
  return list;
}

bool same_tracks(const TrackList& a, const TrackList& b) {
  if (a.failure != b.failure || a.tracks.size() != b.tracks.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.tracks.size(); ++i) {
    const Track& x = a.tracks[i];
    const Track& y = b.tracks[i];
    if (x.url != y.url || x.language != y.language || x.is_default != y.is_default) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<TrackList> read;
  try {
    read = parse_track_list(text);
  } catch (const TrackListError&) {
  }
  const std::optional<TrackList> walked = walk_value(text);
  if (read.has_value() != walked.has_value() || (read && !same_tracks(*read, *walked))) {
    std::abort();
  }
  return 0;
}
