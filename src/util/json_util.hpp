// Reading the platform's JSON: a reader of events bounded in depth, a builder of values from those
// events, member lookup that gives absent, and the one rule for what counts as empty.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// The deepest nesting of arrays and objects taken from outside: real data is a few levels deep,
/// and copying, comparing or printing a value recurses as deep as it is nested.
inline constexpr int MAX_JSON_DEPTH = 512;

/// Text that is not JSON, or JSON nested too deep. The message starts with "invalid JSON: ".
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// JSON nested deeper than the reader takes.
class JsonTooDeepError : public JsonError {
 public:
  using JsonError::JsonError;
};

/// The events of a JSON reader, as nlohmann's SAX interface names them.
using JsonEvents = nlohmann::json_sax<nlohmann::json>;

/// Passes a JSON reader's events on to `events`, counting the levels of arrays and objects, so
/// that no reader of ours goes deeper than its bound whatever it does with them. Throws JsonError
/// at a parse error (`events.parse_error` is never called), JsonTooDeepError on entering level
/// `max_depth` + 1 (`[]` is one level), so endless nesting fails after `max_depth` levels.
class JsonDepthBound final : public JsonEvents {
 public:
  JsonDepthBound(JsonEvents& events, int max_depth) : events_(events), max_depth_(max_depth) {}

  bool null() override;
  bool boolean(bool value) override;
  bool number_integer(number_integer_t value) override;
  bool number_unsigned(number_unsigned_t value) override;
  bool number_float(number_float_t value, const string_t& text) override;
  bool string(string_t& value) override;
  bool binary(binary_t& value) override;
  bool start_object(std::size_t size) override;
  bool key(string_t& key) override;
  bool end_object() override;
  bool start_array(std::size_t size) override;
  bool end_array() override;
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::json::exception& error) override;

 private:
  void enter();

  JsonEvents& events_;
  const int max_depth_;
  int depth_ = 0;
};

/// Hands the events of `text`, one JSON value with white space around it allowed, to `events` in
/// one pass, in time and memory linear in its size (nothing is built but what `events` builds),
/// through JsonDepthBound with `max_depth`. What `events` throws passes through.
void read_json(std::string_view text, JsonEvents& events, int max_depth = MAX_JSON_DEPTH);

/// `text` as one JSON value, read as read_json reads it. Throws JsonError (JsonTooDeepError for
/// nesting deeper than `max_depth`).
nlohmann::json parse_json(std::string_view text, int max_depth = MAX_JSON_DEPTH);

/// Builds one JSON value from reader events, in time linear in its size: a value that begins
/// (`scalar`, `open`), members' keys (`key`) and the ends of arrays and objects (`close`). A
/// member given twice keeps its last value, as nlohmann's own parser does.
class JsonBuilder {
 public:
  /// A null, boolean, number or text value.
  void scalar(nlohmann::json value);
  /// An array or object (`kind`) that begins.
  void open(nlohmann::json::value_t kind);
  void key(std::string key);
  void close();
  /// The value is whole: its last array or object closed, or it is a scalar.
  bool done() const {
    return done_;
  }
  /// How many values went into it so far, its arrays and objects and everything inside them.
  std::size_t values() const {
    return values_;
  }
  /// The value built; the builder is empty again.
  nlohmann::json take();

 private:
  void add(nlohmann::json value, bool opens);

  nlohmann::json root_;
  std::vector<nlohmann::json*> open_;  // the arrays and objects being filled, innermost last
  std::string key_;
  std::size_t values_ = 0;
  bool done_ = false;
};

/// The message of JsonError for a fault the JSON library reported: "invalid JSON: " and its text
/// without the library's internal prefix ("[json.exception.parse_error.101] ").
std::string json_error_message(const nlohmann::json::exception& error);

/// The message of JsonTooDeepError for JSON nested deeper than `max_depth` levels.
std::string json_too_deep_message(int max_depth);

/// The member `key` of `value`, or nullptr when `value` is not an object or has no such member.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

/// True for absent (nullptr), null, false, the number zero, the empty text, an empty array and an
/// empty object.
bool is_empty(const nlohmann::json* value);
