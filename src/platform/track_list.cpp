#include "platform/track_list.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "util/json_util.hpp"
#include "util/text.hpp"

namespace {

// The kinds of JSON value, named as the JSON library's type_name() names them.
enum class Kind { null, boolean, number, string, array, object };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean";
    case Kind::number:
      return "number";
    case Kind::string:
      return "string";
    case Kind::array:
      return "array";
    case Kind::object:
      return "object";
  }
  return "value";
}

// A value as it begins: `empty` follows is_empty's rule (false, 0, "", and an array or object
// until a first member shows up); `text` points at a string's text, which may be taken.
struct Value {
  Kind kind;
  bool empty;
  std::string* text = nullptr;
};

// The members of a track that are read; the others are passed over.
enum class Member { other, url, language, lang, is_default, default_ };

Member member_named(std::string_view key) {
  if (key == "url") {
    return Member::url;
  }
  if (key == "language") {
    return Member::language;
  }
  if (key == "lang") {
    return Member::lang;
  }
  if (key == "isDefault") {
    return Member::is_default;
  }
  if (key == "default") {
    return Member::default_;
  }
  return Member::other;
}

// Levels of nesting: 0 is outside the top-level value, 1 inside the top-level array (its
// elements, the tracks, begin there), 2 inside a track (its members' values begin there).
constexpr int TRACKS_LEVEL = 1;
constexpr int MEMBERS_LEVEL = 2;

// Walks the events of the JSON reader as the tracks of a DOM would be walked, keeping of each
// track only the members it reads. The first element-level problem ends the walk, not the parse:
// text that is not JSON further on must still fail the whole list.
class TrackListReader final : public JsonEvents {
 public:
  bool null() override {
    begin_value({Kind::null, true});
    return true;
  }
  bool boolean(bool value) override {
    begin_value({Kind::boolean, !value});
    return true;
  }
  bool number_integer(number_integer_t value) override {
    begin_value({Kind::number, value == 0});
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    begin_value({Kind::number, value == 0});
    return true;
  }
  bool number_float(number_float_t value, const string_t&) override {
    begin_value({Kind::number, value == 0.0});
    return true;
  }
  bool string(string_t& value) override {
    begin_value({Kind::string, value.empty(), &value});
    return true;
  }
  bool binary(binary_t&) override {
    return true;  // JSON text has no binary values
  }
  bool start_object(std::size_t) override {
    open(Kind::object);
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1 && top_ == Kind::object) {
      top_empty_ = false;
    } else if (depth_ == MEMBERS_LEVEL && in_track_) {
      member_ = member_named(key);
    } else if (depth_ == MEMBERS_LEVEL + 1 && in_url_) {
      url_empty_ = false;
    }
    return true;
  }
  bool end_object() override {
    close();
    if (depth_ == TRACKS_LEVEL && in_track_) {
      end_track();
    }
    return true;
  }
  bool start_array(std::size_t) override {
    open(Kind::array);
    return true;
  }
  bool end_array() override {
    close();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;  // read_json throws first
  }

  /// The tracks, once the reader has seen the whole text.
  TrackList finish() && {
    if (top_ == Kind::array || (top_empty_ && (top_ == Kind::object || top_ == Kind::string))) {
      return std::move(list_);
    }
    throw TrackListError(std::string("the track list is ") + kind_name(top_) + ", not an array");
  }

 private:
  void open(Kind kind) {
    begin_value({kind, true});
    ++depth_;
  }

  void close() {
    --depth_;
    if (depth_ == MEMBERS_LEVEL) {
      in_url_ = false;
    }
  }

  // A value begins at the current depth: a scalar, or an array or object about to be entered.
  void begin_value(const Value& value) {
    if (depth_ == 0) {
      top_ = value.kind;
      top_empty_ = value.empty;
    } else if (top_ != Kind::array || list_.failure) {
      return;
    } else if (depth_ == TRACKS_LEVEL) {
      begin_track(value);
    } else if (depth_ == MEMBERS_LEVEL && in_track_) {
      read_member(value);
    } else if (depth_ == MEMBERS_LEVEL + 1 && in_url_) {
      url_empty_ = false;
    }
  }

  void begin_track(const Value& value) {
    ++index_;
    if (value.kind != Kind::object) {
      fail("track " + std::to_string(index_) + " is " + kind_name(value.kind) + ", not an object");
      return;
    }
    in_track_ = true;
    url_kind_.reset();
    url_empty_ = true;
    url_.clear();
    language_.reset();
    lang_.reset();
    is_default_ = false;
    default_ = false;
  }

  // Assigns the value of the member named last; a member given twice keeps its last value.
  void read_member(const Value& value) {
    const auto text_of = [&value]() -> std::optional<std::string> {
      if (value.kind != Kind::string) {
        return std::nullopt;
      }
      return std::move(*value.text);
    };
    const bool is_true = value.kind == Kind::boolean && !value.empty;
    switch (member_) {
      case Member::url:
        url_kind_ = value.kind;
        url_empty_ = value.empty;
        url_ = value.kind == Kind::string ? std::move(*value.text) : std::string();
        in_url_ = value.kind == Kind::array || value.kind == Kind::object;
        break;
      case Member::language:
        language_ = text_of();
        break;
      case Member::lang:
        lang_ = text_of();
        break;
      case Member::is_default:
        is_default_ = is_true;
        break;
      case Member::default_:
        default_ = is_true;
        break;
      case Member::other:
        break;
    }
  }

  void end_track() {
    in_track_ = false;
    if (!url_kind_ || url_empty_) {
      return;
    }
    if (*url_kind_ != Kind::string) {
      fail("the url of track " + std::to_string(index_) + " is " + kind_name(*url_kind_) +
           ", not text");
      return;
    }
    list_.tracks.push_back({std::move(url_), language_ ? std::move(*language_) : lang_.value_or(""),
                            is_default_ || default_});
  }

  void fail(std::string failure) {
    list_.failure = std::move(failure);
    in_track_ = false;
    in_url_ = false;
  }

  TrackList list_;
  int depth_ = 0;
  Kind top_ = Kind::null;
  bool top_empty_ = true;
  std::size_t index_ = 0;  // of the track being read, from 1
  bool in_track_ = false;
  Member member_ = Member::other;
  std::optional<Kind> url_kind_;  // absent while the track has no url member
  bool url_empty_ = true;
  bool in_url_ = false;  // inside a url member that is an array or object
  std::string url_;
  std::optional<std::string> language_;
  std::optional<std::string> lang_;
  bool is_default_ = false;
  bool default_ = false;
};

}  // namespace

TrackList parse_track_list(std::string_view text) {
  if (text.size() > MAX_TRACK_LIST_BYTES) {
    throw TrackListError("the track list is larger than " + size_text(MAX_TRACK_LIST_BYTES));
  }
  TrackListReader reader;
  try {
    read_json(trim_white_space(text), reader);
  } catch (const JsonError& error) {
    throw TrackListError(error.what());
  }
  return std::move(reader).finish();
}
