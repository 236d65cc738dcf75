// Reading the platform's JSON as generic data: member lookup that gives absent, and the one rule
// for what counts as empty.
#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

/// The member `key` of `value`, or nullptr when `value` is not an object or has no such member.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

/// True for absent (nullptr), null, false, the number zero, the empty text, an empty array and an
/// empty object.
bool is_empty(const nlohmann::json* value);

/// How deep outside JSON may nest; deeper data is none the platform sends, and copying or freeing
/// it would recurse as deep.
inline constexpr int MAX_JSON_DEPTH = 512;

/// Outside JSON text parsed with its nesting bounded by MAX_JSON_DEPTH. Throws
/// nlohmann::json::exception for text that is not JSON or nests deeper.
nlohmann::json parse_bounded_json(std::string_view text);
