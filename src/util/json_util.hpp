// Reading JSON from outside: one reader bounded in bytes, depth, values held and the length of a
// token, which builds only what its caller keeps and can hand over the elements of a long array
// one at a time; member lookup that gives absent, and the one rule for what counts as empty.
#pragma once
#include <cstddef>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/limits.hpp"

/// The deepest nesting of arrays and objects taken from outside: real data is a few levels deep,
/// and copying, comparing or printing a value recurses as deep as it is nested.
inline constexpr int MAX_JSON_DEPTH = 512;

/// The most values a reader holds at once. A value held costs up to about a hundred bytes besides
/// its text (a member of an object is a node of a map), so this keeps what is built of 16 MiB of
/// hostile JSON to a few tens of MiB; the platform's data holds a few hundred.
inline constexpr std::size_t MAX_JSON_VALUES = std::size_t{1} << 18;

/// The longest text or number read. The JSON library holds a token twice while it reads it and
/// quotes it whole in its error message, so a token of 15 MiB once cost 170 MiB; no text of the
/// platform's comes near a whole track list.
inline constexpr std::size_t MAX_JSON_TOKEN_BYTES = MAX_TRACK_LIST_BYTES;

struct JsonBounds {
  std::size_t bytes = MAX_ANSWER_BYTES;
  std::size_t values = MAX_JSON_VALUES;
  int depth = MAX_JSON_DEPTH;
};

/// Text that is not JSON, or JSON past a bound. The message starts with "invalid JSON: " and
/// quotes no more than a short piece of the text.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// JSON nested deeper than the reader takes.
class JsonTooDeepError : public JsonError {
 public:
  using JsonError::JsonError;
};

/// JSON larger than the reader takes: in bytes, in values held at once, or a token too long.
class JsonTooLargeError : public JsonError {
 public:
  using JsonError::JsonError;
};

/// JSON of more values than the reader holds at once.
class JsonTooManyValuesError : public JsonTooLargeError {
 public:
  using JsonTooLargeError::JsonTooLargeError;
};

/// Where a value sits: the keys of the objects around it from the top, "" for an array's element.
using JsonPath = std::vector<std::string>;

/// What a reader keeps of what it reads. A member passed over is read (it must still be JSON) but
/// not built and not counted; the elements of an array taken one by one are handed over as each
/// ends and leave nothing in the value. By default everything is kept.
class JsonKeep {
 public:
  virtual ~JsonKeep() = default;
  /// Whether to keep the member `key` of the object at `path`.
  virtual bool member(const JsonPath& path, std::string_view key);
  /// Whether the array that begins at `path` hands its elements to element() one by one.
  virtual bool one_by_one(const JsonPath& path);
  /// An element of such an array, whole; `path` is the array's.
  virtual void element(const JsonPath& path, nlohmann::json value);
};

/// Reads one JSON value (white space around it allowed) in one pass, in time linear in its size,
/// within `bounds` and building only what `keep` keeps. Throws JsonError: JsonTooDeepError on
/// entering level `bounds.depth` + 1 (`[]` is one level), JsonTooManyValuesError past
/// `bounds.values` values held at once, JsonTooLargeError for more than `bounds.bytes` bytes or a
/// token longer than MAX_JSON_TOKEN_BYTES (both found before anything is built). What `keep` throws passes through.
class JsonReader {
 public:
  explicit JsonReader(JsonBounds bounds = {}, JsonKeep* keep = nullptr);
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  void read(std::string_view text);

  /// The same over the characters from `first` to `last`, read once each time they are read.
  template <typename Iterator>
  void read(Iterator first, Iterator last) {
    check_size(static_cast<std::size_t>(std::distance(first, last)));
    check_tokens(first, last);
    nlohmann::json::sax_parse(first, last, sax_);
  }

  /// What was built: the whole value after read(); after a failure, what was built before it,
  /// the arrays and objects still open included.
  nlohmann::json take();

 private:
  class Events;

  void check_size(std::size_t bytes) const;
  template <typename Iterator>
  static void check_tokens(Iterator first, Iterator last);

  JsonBounds bounds_;
  JsonKeep default_keep_;
  std::unique_ptr<Events> events_;
  nlohmann::json_sax<nlohmann::json>* sax_;  // events_, as the library takes them
};

/// `text` as one JSON value, read whole by JsonReader within `bounds`.
nlohmann::json parse_json(std::string_view text, JsonBounds bounds = {});

/// The message of JsonError for a fault the JSON library reported: "invalid JSON: " and its text
/// without the library's internal prefix ("[json.exception.parse_error.101] "), cut short.
std::string json_error_message(const nlohmann::json::exception& error);

/// The message of JsonTooDeepError for JSON nested deeper than `max_depth` levels.
std::string json_too_deep_message(int max_depth);

/// The member `key` of `value`, or nullptr when `value` is not an object or has no such member.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

/// True for absent (nullptr), null, false, the number zero, the empty text, an empty array and an
/// empty object.
bool is_empty(const nlohmann::json* value);

/// How many values `value` is: 1 and, for an array or object, the values inside it.
std::size_t count_values(const nlohmann::json& value);

// The token check of JsonReader::read, over any characters: a text (from its quote to the next
// unescaped quote) or a run outside texts of number characters may not pass the bound. It reads
// as the JSON library reads; what is not JSON is left for the library to name.
template <typename Iterator>
void JsonReader::check_tokens(Iterator first, Iterator last) {
  bool in_text = false;
  bool escaped = false;
  std::size_t length = 0;
  for (; first != last; ++first) {
    const char c = *first;
    if (in_text) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_text = false;
        length = 0;
        continue;
      }
    } else if (c == '"') {
      in_text = true;
      length = 0;
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' ||
               c == 'E') {
      // counted below
    } else {
      length = 0;
      continue;
    }
    if (++length > MAX_JSON_TOKEN_BYTES) {
      throw JsonTooLargeError("invalid JSON: a text or number longer than " +
                              std::to_string(MAX_JSON_TOKEN_BYTES >> 20) + " MiB");
    }
  }
}
