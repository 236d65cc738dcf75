// Turning the bytes of an answer into UTF-8 text.
#pragma once
#include <string>

/// The body `bytes` as UTF-8 text: a byte-order mark wins, else the charset of `content_type`,
/// else UTF-8; invalid sequences become U+FFFD. Never fails.
std::string decode_body(std::string bytes, const std::string& content_type);
