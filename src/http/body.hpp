// Turning the bytes of an answer into UTF-8 text.
#pragma once
#include <string>

#include "http/charset.hpp"

/// An answer's body as UTF-8 text.
struct DecodedBody {
  std::string text;
  /// The charset the text was read in when nothing named one and it was not UTF-8: "GB18030"
  /// ("GBK" where the platform has no GB18030) or "windows-1252". Empty otherwise.
  std::string guessed_charset{};
  /// The encoding the text was read in as its answer declared it (its charset, a <meta>, a
  /// byte-order mark), by its standard name ("GBK" for a charset=gb2312), when some bytes were no
  /// characters of it and became U+FFFD. Empty otherwise.
  std::string charset_with_errors{};
};

/// The body `bytes` as UTF-8 text. A byte-order mark wins (UTF-8, UTF-16LE, UTF-16BE); then the
/// charset of `content_type`; then, for an HTML page, that of a `<meta>` in its first 1,024 bytes.
/// Charset labels are read as browsers read them (encoding_for_label); a charset named but
/// unknown is read as UTF-8. When none is named, valid UTF-8 is UTF-8, else
/// the text is read as GB18030 when it is valid GB18030, else as windows-1252 (guessed_charset
/// says which). Invalid sequences become U+FFFD. Takes time linear in the size of `bytes`. Throws
/// ConversionTooLarge when the text would be larger than `limits` allow, ConversionTimedOut when
/// the work passes its deadline.
DecodedBody decode_body(std::string bytes, const std::string& content_type,
                        const ConversionLimits& limits);
