// Reading a video's subtitle track list, as the platform answers it and the lesson phase saves it:
// a JSON array of track objects. The bounded JSON reader hands the tracks over one at a time, so
// its size alone bounds the memory it takes.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/limits.hpp"

struct Track {
  std::string url;
  std::string language;  // the `language` member when it is text, else the `lang` member, else ""
  bool is_default = false;  // the `isDefault` or the `default` member is true
};

struct TrackList {
  /// The tracks with a url, in order, up to the first element-level problem.
  std::vector<Track> tracks;
  /// That problem, when there is one: "track 2 is number, not an object", "the url of track 3 is
  /// array, not text", "the url of track 4 is longer than 4096 bytes" (MAX_TRACK_URL_BYTES). The
  /// elements after it are not looked at.
  std::optional<std::string> failure;
};

/// A track list that cannot be read at all: larger than MAX_TRACK_LIST_BYTES, not JSON ("invalid
/// JSON: ..."), nested deeper than MAX_JSON_DEPTH, or a top-level value that holds no tracks ("the
/// track list is object, not an array").
class TrackListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The tracks of `text`, after white space around it is trimmed. The top-level value is an array
/// of track objects; an empty object and an empty text hold no tracks. A track whose url is
/// absent or empty (null, "", 0, false, [], {}) is skipped. When a member occurs twice in a track,
/// the last one counts. Throws TrackListError; a problem with one element is not thrown but
/// given as `failure`, and only once the whole text has been found to be JSON.
TrackList parse_track_list(std::string_view text);
