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
