// The list of attempts a subtitle retrieval made, written for its failure message.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform_query.hpp"

struct Attempt {
  std::string url;  // without its query
  PlatformQuery params;
};

/// `value` written as the failure message shows values: texts quoted with the quote chosen by
/// content and non-printable characters escaped, numbers bare, true/false as True/False, null as
/// None.
std::string quote_value(const nlohmann::json& value);

/// `value` as plain message text: a text as it is, anything else as quote_value writes it.
std::string text_or_quoted(const nlohmann::json& value);

/// "[(url, {key: value, ...}), ...]" for the attempts in order.
std::string format_tried(const std::vector<Attempt>& tried);
