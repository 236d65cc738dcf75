// Converting text in a named charset to UTF-8, bounded in size and time. Charset labels are read
// once for both systems, as browsers read them (charset.cpp); each encoding is then converted by
// the system: iconv on Linux (charset_iconv.cpp), Windows' code pages on Windows (charset_win.cpp).
#pragma once
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// The encodings of the WHATWG Encoding Standard that both systems can decode, by its names.
/// ISO-8859-10, -14 and -16 and ISO-2022-JP are left out: Windows has no code page that reads
/// them whole.
enum class Encoding {
  utf_8,
  ibm866,
  iso_8859_2,
  iso_8859_3,
  iso_8859_4,
  iso_8859_5,
  iso_8859_6,
  iso_8859_7,
  iso_8859_8,
  iso_8859_8_i,
  iso_8859_13,
  iso_8859_15,
  koi8_r,
  koi8_u,
  macintosh,
  windows_874,
  windows_1250,
  windows_1251,
  windows_1252,
  windows_1253,
  windows_1254,
  windows_1255,
  windows_1256,
  windows_1257,
  windows_1258,
  x_mac_cyrillic,
  gbk,
  gb18030,
  big5,
  euc_jp,
  shift_jis,
  euc_kr,
  replacement,
  utf_16be,
  utf_16le,
  x_user_defined,
};

/// The encoding a charset label names, as browsers read labels: white space around it trimmed,
/// letter case ignored, every label of the standard's table ("gb2312" and "gbk" name GBK, read as
/// GB18030; "iso-8859-1" and "us-ascii" name windows-1252; "big5" Big5, read with HKSCS). Absent
/// for a label the table lacks.
std::optional<Encoding> encoding_for_label(std::string_view label);

/// The encoding's name in the standard: "UTF-8", "GBK", "windows-1252", "Big5".
std::string_view encoding_name(Encoding encoding);

/// What bounds a conversion: the bytes of UTF-8 it may give, and when it must have ended.
struct ConversionLimits {
  std::size_t max_output_bytes = std::numeric_limits<std::size_t>::max();
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

/// The text converted would be larger than its ConversionLimits::max_output_bytes.
class ConversionTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The conversion was still running at its ConversionLimits::deadline.
class ConversionTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What a byte that belongs to no valid character of the charset does to a conversion: it
/// becomes U+FFFD, or the conversion gives nothing (how a text whose charset is not named is
/// tried).
enum class OnInvalid { replace, refuse };

/// `bytes`, text in the encoding that the label `charset` names (as a Content-Type header gives
/// it: "gbk", "UTF-16LE"; see encoding_for_label), as UTF-8, in time linear in their size. A
/// byte-order mark is not looked for: decode_body does that first. With OnInvalid::replace, a byte
/// that cannot be converted becomes U+FFFD (in UTF-16 and UTF-32 a whole code unit does), and so
/// does a sequence cut off at the end; with OnInvalid::refuse, either makes the result absent.
/// Absent too when the platform knows no such charset. Throws ConversionTooLarge or
/// ConversionTimedOut past `limits`.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset,
                                           const ConversionLimits& limits,
                                           OnInvalid on_invalid = OnInvalid::replace);

/// Whether the platform can convert text in the encoding `charset` names (Wine, for one, has no
/// GB18030).
bool knows_charset(const std::string& charset);

/// What each system does: `bytes` in `encoding` as UTF-8, as convert_to_utf8 gives it; absent
/// when the system cannot convert it. Neither the replacement encoding nor x-user-defined, which
/// convert_to_utf8 reads itself.
std::optional<std::string> convert_encoding(std::string_view bytes, Encoding encoding,
                                            const ConversionLimits& limits, OnInvalid on_invalid);

/// Whether this system can convert text in `encoding` (convert_encoding).
bool system_knows_encoding(Encoding encoding);
