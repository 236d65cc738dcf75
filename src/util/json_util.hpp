// Reading the platform's JSON as generic data: a parse bounded in depth, member lookup that gives
// absent, and the one rule for what counts as empty.
#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

/// The deepest nesting of arrays and objects taken from outside: real data is a few levels deep,
/// and copying, comparing or printing a value recurses as deep as it is nested.
inline constexpr int MAX_JSON_DEPTH = 512;

/// Text that is not JSON, or JSON nested too deep. The message starts with "invalid JSON: ".
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// `text` as one JSON value, white space around it allowed, with at most `max_depth` levels of
/// arrays and objects (`[]` is one level). Throws JsonError, which stops the parse at the first
/// fault, so text nested too deep fails after reading `max_depth` levels.
nlohmann::json parse_json(std::string_view text, int max_depth = MAX_JSON_DEPTH);

/// The message of JsonError for a fault the JSON library reported: "invalid JSON: " and its text
/// without the library's internal prefix ("[json.exception.parse_error.101] ").
std::string json_error_message(const nlohmann::json::exception& error);

/// The message of JsonError for JSON nested deeper than `max_depth` levels.
std::string json_too_deep_message(int max_depth);

/// The member `key` of `value`, or nullptr when `value` is not an object or has no such member.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

/// True for absent (nullptr), null, false, the number zero, the empty text, an empty array and an
/// empty object.
bool is_empty(const nlohmann::json* value);

