// Query maps: ordered key/value entries sent as a URL's query, form-URL-encoded; and reading one
// value back out of a URL's query.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// An absent value leaves its key out of the query string.
using QueryMap = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// `text` encoded as a browser encodes a form field: letters, digits and "-._~" as they are,
/// space as "+", every other byte as "%XX".
std::string form_url_encode(std::string_view text);

/// `text` with "+" read as a space and every "%XX" as its byte; a "%" without two hex digits
/// stays as it is.
std::string form_url_decode(std::string_view text);

/// `text` with every "%XX" as its byte, as a URL's path or user name is read; "+" stays.
std::string percent_decode(std::string_view text);

/// The query string for `params`: "key=value" pairs joined by "&", in map order.
std::string encode_query(const QueryMap& params);

/// The decoded value of the first "name=value" pair of `url`'s query whose name equals `name` in
/// any letter case; absent when there is none.
std::optional<std::string> query_parameter(std::string_view url, std::string_view name);
