#include "platform/track_list.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "util/json_util.hpp"
#include "util/text.hpp"

namespace {

// Walks the tracks as the reader hands them over one at a time, keeping of each only the members
// read. The first element-level problem ends the walk, not the reading: text that is not JSON
// further on must still fail the whole list.
class TrackListKeep final : public JsonKeep {
 public:
  bool member(const JsonPath& path, std::string_view key) override {
    if (path.empty()) {
      top_has_members = true;
      return false;
    }
    if (path.size() == 1) {
      return !list.failure &&
             (key == "url" || key == "language" || key == "lang" || key == "isDefault" ||
              key == "default");
    }
    return true;  // inside a url that is an array or object: kept whole, to be refused
  }

  bool one_by_one(const JsonPath& path) override {
    return path.empty();
  }

  void element(const JsonPath&, nlohmann::json track) override {
    ++index_;
    if (list.failure) {
      return;
    }
    if (!track.is_object()) {
      list.failure = "track " + std::to_string(index_) + " is " + track.type_name() +
                     ", not an object";
      return;
    }
    nlohmann::json* url = &track["url"];
    if (is_empty(url)) {
      return;
    }
    if (!url->is_string()) {
      list.failure = "the url of track " + std::to_string(index_) + " is " + url->type_name() +
                     ", not text";
      return;
    }
    if (url->get_ref<const std::string&>().size() > MAX_TRACK_URL_BYTES) {
      list.failure = "the url of track " + std::to_string(index_) + " is longer than " +
                     std::to_string(MAX_TRACK_URL_BYTES) + " bytes";
      return;
    }
    Track found{std::move(url->get_ref<std::string&>()), "", false};
    for (const char* key : {"lang", "language"}) {  // `language` first
      if (const nlohmann::json* language = find_member(track, key);
          language != nullptr && language->is_string()) {
        found.language = language->get<std::string>();
      }
    }
    for (const char* key : {"isDefault", "default"}) {
      const nlohmann::json* flag = find_member(track, key);
      found.is_default = found.is_default || (flag != nullptr && *flag == true);
    }
    list.tracks.push_back(std::move(found));
  }

  TrackList list;
  bool top_has_members = false;

 private:
  std::size_t index_ = 0;  // of the track last read, from 1
};

}  // namespace

TrackList parse_track_list(std::string_view text) {
  if (text.size() > MAX_TRACK_LIST_BYTES) {
    throw TrackListError("the track list is larger than " + size_text(MAX_TRACK_LIST_BYTES));
  }
  TrackListKeep keep;
  JsonReader reader({MAX_TRACK_LIST_BYTES}, &keep);
  try {
    reader.read(trim_white_space(text));
  } catch (const JsonError& error) {
    throw TrackListError(error.what());
  }
  const nlohmann::json top = reader.take();
  const bool holds_none = (top.is_object() && !keep.top_has_members) || top == "";
  if (!top.is_array() && !holds_none) {
    throw TrackListError(std::string("the track list is ") + top.type_name() + ", not an array");
  }
  return std::move(keep.list);
}
