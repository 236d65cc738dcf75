// Turning the bytes of an answer into UTF-8 text.
#pragma once
#include <string>

#include "http/charset.hpp"

/// The body `bytes` as UTF-8 text: a byte-order mark wins, else the charset of `content_type`,
/// else UTF-8; invalid sequences become U+FFFD. Takes time linear in the size of `bytes`. Throws
/// ConversionTooLarge when the text would be larger than `limits` allow, ConversionTimedOut when
/// the work passes its deadline.
std::string decode_body(std::string bytes, const std::string& content_type,
                        const ConversionLimits& limits);
