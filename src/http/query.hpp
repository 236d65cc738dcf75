// Query maps: ordered key/value entries sent as a URL's query, form-URL-encoded.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Values are JSON scalars: text, a number (sent as its decimal text), or null for an absent value,
/// whose key is left out of the query string but stays in the map.
using QueryMap = std::vector<std::pair<std::string, nlohmann::json>>;

/// `text` encoded as a browser encodes a form field: letters, digits and "-._~" as they are,
/// space as "+", every other byte as "%XX".
std::string form_url_encode(std::string_view text);

/// The query string for `params`: "key=value" pairs joined by "&", in map order.
std::string encode_query(const QueryMap& params);

/// The value of `key` in `params` as text; empty when missing or not text.
std::string query_value(const QueryMap& params, std::string_view key);
