/*
 * Resolves charset labels to encodings through one sorted table and routes each text to the code
 * that converts it. A label is trimmed and lower-cased, then found by binary search;
 * convert_to_utf8 and knows_charset both start with that lookup, so they agree on which labels
 * exist. Two encodings are converted here without the system, x-user-defined and replacement, and
 * the rest go to convert_encoding, which each platform implements. The table is constant and the
 * functions share no other state, so they can be called in any order.
 */
#include "http/charset.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "util/text.hpp"

namespace {

// One row of the lookup table. The view points at a string literal, so it stays valid for the
// whole run. The lookup lower-cases what it is asked for but not the rows, so a row holding a
// capital letter could not be found.
struct Label {
  std::string_view label;  // lower case
  Encoding encoding;
};

// The labels of the WHATWG Encoding Standard (encoding.spec.whatwg.org, "Names and labels") for
// the encodings both systems decode, sorted for a binary search. A server names its charset as
// some program wrote it; browsers read these labels so, and so are pages written.
constexpr Label LABELS[] = {
    {"866", Encoding::ibm866},
    {"ansi_x3.4-1968", Encoding::windows_1252},
    {"arabic", Encoding::iso_8859_6},
    {"ascii", Encoding::windows_1252},
    {"asmo-708", Encoding::iso_8859_6},
    {"big5", Encoding::big5},
    {"big5-hkscs", Encoding::big5},
    {"chinese", Encoding::gbk},
    {"cn-big5", Encoding::big5},
    {"cp1250", Encoding::windows_1250},
    {"cp1251", Encoding::windows_1251},
    {"cp1252", Encoding::windows_1252},
    {"cp1253", Encoding::windows_1253},
    {"cp1254", Encoding::windows_1254},
    {"cp1255", Encoding::windows_1255},
    {"cp1256", Encoding::windows_1256},
    {"cp1257", Encoding::windows_1257},
    {"cp1258", Encoding::windows_1258},
    {"cp819", Encoding::windows_1252},
    {"cp866", Encoding::ibm866},
    {"csbig5", Encoding::big5},
    {"cseuckr", Encoding::euc_kr},
    {"cseucpkdfmtjapanese", Encoding::euc_jp},
    {"csgb2312", Encoding::gbk},
    {"csibm866", Encoding::ibm866},
    {"csiso2022kr", Encoding::replacement},
    {"csiso58gb231280", Encoding::gbk},
    {"csiso88596e", Encoding::iso_8859_6},
    {"csiso88596i", Encoding::iso_8859_6},
    {"csiso88598e", Encoding::iso_8859_8},
    {"csiso88598i", Encoding::iso_8859_8_i},
    {"csisolatin1", Encoding::windows_1252},
    {"csisolatin2", Encoding::iso_8859_2},
    {"csisolatin3", Encoding::iso_8859_3},
    {"csisolatin4", Encoding::iso_8859_4},
    {"csisolatin5", Encoding::windows_1254},
    {"csisolatin9", Encoding::iso_8859_15},
    {"csisolatinarabic", Encoding::iso_8859_6},
    {"csisolatincyrillic", Encoding::iso_8859_5},
    {"csisolatingreek", Encoding::iso_8859_7},
    {"csisolatinhebrew", Encoding::iso_8859_8},
    {"cskoi8r", Encoding::koi8_r},
    {"csksc56011987", Encoding::euc_kr},
    {"csmacintosh", Encoding::macintosh},
    {"csshiftjis", Encoding::shift_jis},
    {"cyrillic", Encoding::iso_8859_5},
    {"dos-874", Encoding::windows_874},
    {"ecma-114", Encoding::iso_8859_6},
    {"ecma-118", Encoding::iso_8859_7},
    {"elot_928", Encoding::iso_8859_7},
    {"euc-jp", Encoding::euc_jp},
    {"euc-kr", Encoding::euc_kr},
    {"gb18030", Encoding::gb18030},
    {"gb2312", Encoding::gbk},
    {"gb_2312", Encoding::gbk},
    {"gb_2312-80", Encoding::gbk},
    {"gbk", Encoding::gbk},
    {"greek", Encoding::iso_8859_7},
    {"greek8", Encoding::iso_8859_7},
    {"hebrew", Encoding::iso_8859_8},
    {"hz-gb-2312", Encoding::replacement},
    {"ibm819", Encoding::windows_1252},
    {"ibm866", Encoding::ibm866},
    {"iso-2022-cn", Encoding::replacement},
    {"iso-2022-cn-ext", Encoding::replacement},
    {"iso-2022-kr", Encoding::replacement},
    {"iso-8859-1", Encoding::windows_1252},
    {"iso-8859-11", Encoding::windows_874},
    {"iso-8859-13", Encoding::iso_8859_13},
    {"iso-8859-15", Encoding::iso_8859_15},
    {"iso-8859-2", Encoding::iso_8859_2},
    {"iso-8859-3", Encoding::iso_8859_3},
    {"iso-8859-4", Encoding::iso_8859_4},
    {"iso-8859-5", Encoding::iso_8859_5},
    {"iso-8859-6", Encoding::iso_8859_6},
    {"iso-8859-6-e", Encoding::iso_8859_6},
    {"iso-8859-6-i", Encoding::iso_8859_6},
    {"iso-8859-7", Encoding::iso_8859_7},
    {"iso-8859-8", Encoding::iso_8859_8},
    {"iso-8859-8-e", Encoding::iso_8859_8},
    {"iso-8859-8-i", Encoding::iso_8859_8_i},
    {"iso-8859-9", Encoding::windows_1254},
    {"iso-ir-100", Encoding::windows_1252},
    {"iso-ir-101", Encoding::iso_8859_2},
    {"iso-ir-109", Encoding::iso_8859_3},
    {"iso-ir-110", Encoding::iso_8859_4},
    {"iso-ir-126", Encoding::iso_8859_7},
    {"iso-ir-127", Encoding::iso_8859_6},
    {"iso-ir-138", Encoding::iso_8859_8},
    {"iso-ir-144", Encoding::iso_8859_5},
    {"iso-ir-148", Encoding::windows_1254},
    {"iso-ir-149", Encoding::euc_kr},
    {"iso-ir-58", Encoding::gbk},
    {"iso8859-1", Encoding::windows_1252},
    {"iso8859-11", Encoding::windows_874},
    {"iso8859-13", Encoding::iso_8859_13},
    {"iso8859-15", Encoding::iso_8859_15},
    {"iso8859-2", Encoding::iso_8859_2},
    {"iso8859-3", Encoding::iso_8859_3},
    {"iso8859-4", Encoding::iso_8859_4},
    {"iso8859-5", Encoding::iso_8859_5},
    {"iso8859-6", Encoding::iso_8859_6},
    {"iso8859-7", Encoding::iso_8859_7},
    {"iso8859-8", Encoding::iso_8859_8},
    {"iso8859-9", Encoding::windows_1254},
    {"iso88591", Encoding::windows_1252},
    {"iso885911", Encoding::windows_874},
    {"iso885913", Encoding::iso_8859_13},
    {"iso885915", Encoding::iso_8859_15},
    {"iso88592", Encoding::iso_8859_2},
    {"iso88593", Encoding::iso_8859_3},
    {"iso88594", Encoding::iso_8859_4},
    {"iso88595", Encoding::iso_8859_5},
    {"iso88596", Encoding::iso_8859_6},
    {"iso88597", Encoding::iso_8859_7},
    {"iso88598", Encoding::iso_8859_8},
    {"iso88599", Encoding::windows_1254},
    {"iso_8859-1", Encoding::windows_1252},
    {"iso_8859-15", Encoding::iso_8859_15},
    {"iso_8859-1:1987", Encoding::windows_1252},
    {"iso_8859-2", Encoding::iso_8859_2},
    {"iso_8859-2:1987", Encoding::iso_8859_2},
    {"iso_8859-3", Encoding::iso_8859_3},
    {"iso_8859-3:1988", Encoding::iso_8859_3},
    {"iso_8859-4", Encoding::iso_8859_4},
    {"iso_8859-4:1988", Encoding::iso_8859_4},
    {"iso_8859-5", Encoding::iso_8859_5},
    {"iso_8859-5:1988", Encoding::iso_8859_5},
    {"iso_8859-6", Encoding::iso_8859_6},
    {"iso_8859-6:1987", Encoding::iso_8859_6},
    {"iso_8859-7", Encoding::iso_8859_7},
    {"iso_8859-7:1987", Encoding::iso_8859_7},
    {"iso_8859-8", Encoding::iso_8859_8},
    {"iso_8859-8:1988", Encoding::iso_8859_8},
    {"iso_8859-9", Encoding::windows_1254},
    {"iso_8859-9:1989", Encoding::windows_1254},
    {"koi", Encoding::koi8_r},
    {"koi8", Encoding::koi8_r},
    {"koi8-r", Encoding::koi8_r},
    {"koi8-u", Encoding::koi8_u},
    {"koi8_r", Encoding::koi8_r},
    {"korean", Encoding::euc_kr},
    {"ks_c_5601-1987", Encoding::euc_kr},
    {"ks_c_5601-1989", Encoding::euc_kr},
    {"ksc5601", Encoding::euc_kr},
    {"ksc_5601", Encoding::euc_kr},
    {"l1", Encoding::windows_1252},
    {"l2", Encoding::iso_8859_2},
    {"l3", Encoding::iso_8859_3},
    {"l4", Encoding::iso_8859_4},
    {"l5", Encoding::windows_1254},
    {"l9", Encoding::iso_8859_15},
    {"latin1", Encoding::windows_1252},
    {"latin2", Encoding::iso_8859_2},
    {"latin3", Encoding::iso_8859_3},
    {"latin4", Encoding::iso_8859_4},
    {"latin5", Encoding::windows_1254},
    {"logical", Encoding::iso_8859_8_i},
    {"mac", Encoding::macintosh},
    {"macintosh", Encoding::macintosh},
    {"ms932", Encoding::shift_jis},
    {"ms_kanji", Encoding::shift_jis},
    {"shift-jis", Encoding::shift_jis},
    {"shift_jis", Encoding::shift_jis},
    {"sjis", Encoding::shift_jis},
    {"sun_eu_greek", Encoding::iso_8859_7},
    {"tis-620", Encoding::windows_874},
    {"unicode-1-1-utf-8", Encoding::utf_8},
    {"us-ascii", Encoding::windows_1252},
    {"utf-16", Encoding::utf_16le},
    {"utf-16be", Encoding::utf_16be},
    {"utf-16le", Encoding::utf_16le},
    {"utf-8", Encoding::utf_8},
    {"utf8", Encoding::utf_8},
    {"visual", Encoding::iso_8859_8},
    {"windows-1250", Encoding::windows_1250},
    {"windows-1251", Encoding::windows_1251},
    {"windows-1252", Encoding::windows_1252},
    {"windows-1253", Encoding::windows_1253},
    {"windows-1254", Encoding::windows_1254},
    {"windows-1255", Encoding::windows_1255},
    {"windows-1256", Encoding::windows_1256},
    {"windows-1257", Encoding::windows_1257},
    {"windows-1258", Encoding::windows_1258},
    {"windows-31j", Encoding::shift_jis},
    {"windows-874", Encoding::windows_874},
    {"windows-949", Encoding::euc_kr},
    {"x-cp1250", Encoding::windows_1250},
    {"x-cp1251", Encoding::windows_1251},
    {"x-cp1252", Encoding::windows_1252},
    {"x-cp1253", Encoding::windows_1253},
    {"x-cp1254", Encoding::windows_1254},
    {"x-cp1255", Encoding::windows_1255},
    {"x-cp1256", Encoding::windows_1256},
    {"x-cp1257", Encoding::windows_1257},
    {"x-cp1258", Encoding::windows_1258},
    {"x-euc-jp", Encoding::euc_jp},
    {"x-gbk", Encoding::gbk},
    {"x-mac-cyrillic", Encoding::x_mac_cyrillic},
    {"x-mac-roman", Encoding::macintosh},
    {"x-mac-ukrainian", Encoding::x_mac_cyrillic},
    {"x-sjis", Encoding::shift_jis},
    {"x-user-defined", Encoding::x_user_defined},
    {"x-x-big5", Encoding::big5},
};

// The binary search needs this order, so a row put in the wrong place stops the build instead of
// making some labels unfindable. The order is by byte value: '-' comes before digits, digits
// before ':', and '_' before small letters, which is why "iso_8859-15" stands before
// "iso_8859-1:1987". Equal neighbours pass the check; of two rows with one label, the lookup would
// give the first.
static_assert(std::is_sorted(std::begin(LABELS), std::end(LABELS),
                             [](const Label& a, const Label& b) { return a.label < b.label; }));

// The five characters are listed instead of calling std::isspace, which depends on the locale and
// is undefined for a negative char. A vertical tab is not among them, so it stays part of the
// label and makes the lookup fail.
bool is_label_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A text of exactly the limit passes. Callers use this before they build their output, so a text
// that is too large costs no allocation.
void require_within(std::size_t bytes, const ConversionLimits& limits) {
  if (bytes > limits.max_output_bytes) {
    throw ConversionTooLarge("the text is larger than " + size_text(limits.max_output_bytes));
  }
}

// x-user-defined: ASCII as it is, every other byte a character of the private-use area
// (U+F780 to U+F7FF), as browsers read it. Three bytes of UTF-8 at most for each, so the limit is
// checked once.
std::string convert_user_defined(std::string_view bytes, const ConversionLimits& limits) {
  // The cast matters where char is signed: there the byte 0x80 is -128 and would not compare as
  // 0x80 or more.
  const auto beyond_ascii = static_cast<std::size_t>(std::count_if(
      bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  // This is the exact size of the output, not an estimate: one byte for each input byte, and two
  // more for each that becomes a three-byte sequence. For the bytes 41 80 FF it is 3 + 2 * 2 = 7,
  // that is 1 + 3 + 3.
  require_within(bytes.size() + 2 * beyond_ascii, limits);
  std::string out;
  out.reserve(bytes.size() + 2 * beyond_ascii);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Byte 0x80 becomes U+F780 (EF 9E 80 in UTF-8) and 0xFF becomes U+F7FF. All of that range
      // takes three bytes, which the size computed above relies on.
      append_utf8(out, 0xF780 + (byte - 0x80));
    }
  }
  return out;
}

}  // namespace

// Trimming moves the ends of the view and copies nothing; white space inside a label is kept, so
// "utf 8" is not found. For " GB2312\r" the steps give "GB2312", then "gb2312", then
// Encoding::gbk.
std::optional<Encoding> encoding_for_label(std::string_view label) {
  // The test for empty comes first because front() and back() are undefined on an empty view; a
  // label of nothing but white space ends up empty here.
  while (!label.empty() && is_label_space(label.front())) {
    label.remove_prefix(1);
  }
  while (!label.empty() && is_label_space(label.back())) {
    label.remove_suffix(1);
  }
  const std::string lower = ascii_lower(label);
  // The comparison must order labels just as the static_assert on the table does, or the search
  // could miss rows that exist.
  const auto found = std::lower_bound(
      std::begin(LABELS), std::end(LABELS), lower,
      [](const Label& entry, const std::string& key) { return entry.label < key; });
  // The search gives the first row not less than the key, which need not be equal to it: "utf-7"
  // lands on "utf-8", and an empty label on "866", so both are rejected by the comparison. A key
  // beyond the last row gives the end, which must be tested before it is dereferenced.
  if (found == std::end(LABELS) || found->label != lower) {
    return std::nullopt;
  }
  return found->encoding;
}

// The views point at literals, so callers may keep them. These names are more than display text:
// the iconv implementation passes several of them, such as "EUC-JP" and "KOI8-U", to iconv_open
// unchanged, so a new spelling here can make an encoding unavailable there. The switch has no
// default, which lets a compiler warn when an enumerator lacks its name.
std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::utf_8:
      return "UTF-8";
    case Encoding::ibm866:
      return "IBM866";
    case Encoding::iso_8859_2:
      return "ISO-8859-2";
    case Encoding::iso_8859_3:
      return "ISO-8859-3";
    case Encoding::iso_8859_4:
      return "ISO-8859-4";
    case Encoding::iso_8859_5:
      return "ISO-8859-5";
    case Encoding::iso_8859_6:
      return "ISO-8859-6";
    case Encoding::iso_8859_7:
      return "ISO-8859-7";
    case Encoding::iso_8859_8:
      return "ISO-8859-8";
    case Encoding::iso_8859_8_i:
      return "ISO-8859-8-I";
    case Encoding::iso_8859_13:
      return "ISO-8859-13";
    case Encoding::iso_8859_15:
      return "ISO-8859-15";
    case Encoding::koi8_r:
      return "KOI8-R";
    case Encoding::koi8_u:
      return "KOI8-U";
    case Encoding::macintosh:
      return "macintosh";
    case Encoding::windows_874:
      return "windows-874";
    case Encoding::windows_1250:
      return "windows-1250";
    case Encoding::windows_1251:
      return "windows-1251";
    case Encoding::windows_1252:
      return "windows-1252";
    case Encoding::windows_1253:
      return "windows-1253";
    case Encoding::windows_1254:
      return "windows-1254";
    case Encoding::windows_1255:
      return "windows-1255";
    case Encoding::windows_1256:
      return "windows-1256";
    case Encoding::windows_1257:
      return "windows-1257";
    case Encoding::windows_1258:
      return "windows-1258";
    case Encoding::x_mac_cyrillic:
      return "x-mac-cyrillic";
    // GBK keeps its own enumerator and name although iconv reads it with the GB18030 converter, so
    // a text labelled "gb2312" is still reported as GBK.
    case Encoding::gbk:
      return "GBK";
    case Encoding::gb18030:
      return "gb18030";
    case Encoding::big5:
      return "Big5";
    case Encoding::euc_jp:
      return "EUC-JP";
    case Encoding::shift_jis:
      return "Shift_JIS";
    case Encoding::euc_kr:
      return "EUC-KR";
    case Encoding::replacement:
      return "replacement";
    case Encoding::utf_16be:
      return "UTF-16BE";
    case Encoding::utf_16le:
      return "UTF-16LE";
    case Encoding::x_user_defined:
      return "x-user-defined";
  }
  // Reached only by a value that is no enumerator, such as one made by a cast; without it the
  // function would run off its end, which is undefined.
  return "UTF-8";
}

// An absent result can mean an unknown label, an encoding the system lacks, or invalid input under
// OnInvalid::refuse, and the caller cannot tell these apart from the result; knows_charset
// separates the last from the other two. An empty string is a success, so test the optional and
// not the text.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset,
                                           const ConversionLimits& limits, OnInvalid on_invalid) {
  const std::optional<Encoding> encoding = encoding_for_label(charset);
  // No fallback encoding is chosen here; what to do with an unknown label is left to the caller.
  if (!encoding) {
    return std::nullopt;
  }
  switch (*encoding) {
    case Encoding::replacement:
      // Labels of encodings that could smuggle markup past a filter (ISO-2022-KR, HZ): browsers
      // give one U+FFFD for the whole text.
      if (bytes.empty()) {
        // Empty input holds nothing invalid, so it succeeds even under OnInvalid::refuse. That is
        // why this test comes before the one for refusal.
        return std::string();
      }
      // Any text that is not empty counts as invalid as a whole. Refusal is decided before the
      // limit is checked, so a refused text gives an absent result and does not throw.
      if (on_invalid == OnInvalid::refuse) {
        return std::nullopt;
      }
      // The output has one size whatever the input's length: U+FFFD is three bytes in UTF-8, so a
      // limit of 2 throws here even for a single input byte.
      require_within(REPLACEMENT_CHARACTER.size(), limits);
      return std::string(REPLACEMENT_CHARACTER);
    case Encoding::x_user_defined:
      // on_invalid is not passed on because every byte value has a character in this encoding, so
      // there is nothing to replace or refuse.
      return convert_user_defined(bytes, limits);
    default:
      // UTF-8 takes this path too, so its malformed bytes are replaced or refused like those of
      // other encodings instead of being copied through. An enumerator added later also lands here
      // unless it gets a case of its own.
      return convert_encoding(bytes, *encoding, limits, on_invalid);
  }
}

bool knows_charset(const std::string& charset) {
  const std::optional<Encoding> encoding = encoding_for_label(charset);
  // The first test guards the dereferences after it. The two encodings named here must match the
  // cases that convert_to_utf8 handles itself: the iconv implementation of system_knows_encoding
  // answers false for both, so without them a charset that can be converted would be reported as
  // unknown.
  return encoding && (*encoding == Encoding::replacement || *encoding == Encoding::x_user_defined ||
                      system_knows_encoding(*encoding));
}
