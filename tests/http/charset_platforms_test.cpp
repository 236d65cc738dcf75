/*
 * Checks that one label and one byte string give the same UTF-8 text whether iconv or the Windows
 * code pages do the conversion, and records the few places where the tables of the two differ. The
 * first test runs convert_to_utf8 over a table whose rows may carry a second, Windows-only text.
 * The second asks knows_charset about the encodings that labels can lead to, so that a label
 * accepted on one system is not refused on another. GB18030 is the exception in both, since it
 * depends on whether the Windows system has its code page.
 */
#include "http/charset.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

// Labels read as browsers read them, converted by glibc's iconv (Linux) and Windows' code pages
// (Windows), give the same text, but where a row says otherwise: there the two systems' tables
// differ, and the row gives Windows' text.
TEST(ConvertToUtf8, GivesTheSameTextOnEveryPlatform) {
  struct Case {
    const char* why;
    const char* charset;
    std::string bytes;
    // No value means that the charset is unknown and nothing is converted, which is not the same
    // as an empty text: the row "empty" expects a value of length zero.
    std::optional<std::string> expected;
    // Left empty it means "same as expected", so a row cannot say that a charset is unknown on
    // Windows alone. GB18030, which needs that, is handled in the loop.
    std::optional<std::string> windows = std::nullopt;  // when Windows' table differs
  };
  // Several rows fix how far a fault reaches. In GBK, 81 20 61 loses only the 81, and the space
  // and the "a" survive. In UTF-8, E4 B8 at the end costs one U+FFFD, but followed by "A" it costs
  // two. In UTF-16LE, D8 00 without its partner costs one unit, while 3D D8 00 DE is the pair D83D
  // DE00, 😀. Literals are split before a letter such as "a" because a hex escape would swallow it
  // as another digit, and the suffix s keeps the zero bytes inside a string.
  const Case cases[] = {
      {"GBK", "gbk", "\xC4\xE3\xBA\xC3", "你好"},
      {"name in any letter case", "GBK", "\xC4\xE3\xBA\xC3", "你好"},
      {"GBK beyond GB2312", "gbk", "\x81\x40", "丂"},
      {"GBK's euro sign: GB18030 has none, Wine's code page 936 has", "gbk", "\x80", "\uFFFD", "€"},
      {"GB2312 as EUC-CN", "gb2312", "\xC4\xE3", "你"},
      {"GB2312 read as GB18030, as browsers read it", "gb2312", "\x81\x40", "丂"},
      {"GB18030 four-byte form", "gb18030", "\x81\x30\x81\x30", "\u0080"},
      {"GB18030 beyond the BMP", "gb18030", "\x95\x32\x82\x36", "\U00020000"},
      {"Big5", "big5", "\xA4\xA4\xA4\xE5", "中文"},
      {"Big5's euro sign is not in glibc's Big5-HKSCS", "big5", "\xA3\xE1", "\uFFFD\uFFFD", "€"},
      {"a letter that a tone mark may follow, at the end", "windows-1258", "a\xC3", "aĂ"},
      {"Shift_JIS", "shift_jis", "\x82\xA0\xB1", "あｱ"},
      {"Shift_JIS read as code page 932: 0x5C and 0x7E are ASCII", "shift_jis", "\x5C\x7E", "\\~"},
      {"and NEC's circled digits are there", "shift_jis", "\x87\x40", "①"},
      {"Windows-31J", "windows-31j", "\x5C\x87\x40", "\\①"},
      {"EUC-JP", "euc-jp", "\xA4\xA2\x8E\xB1", "あｱ"},
      {"EUC-KR", "euc-kr", "\xC7\xD1\xB1\xB9", "한국"},
      {"UHC", "windows-949", "\x81\x41", "갂"},
      {"cp949 is no label browsers know", "cp949", "\x81\x41", std::nullopt},
      {"EUC-KR read as UHC", "euc-kr", "\x81\x41", "갂"},
      {"JIS X 0212 is not in code page 20932", "euc-jp", "\x8F\xB0\xA1", "丂", "\u008F亜"},
      {"HKSCS is private use in code page 950", "big5-hkscs", "\x88\x40", "㇀", "\uF303"},
      {"a hole of Windows-1252 is a C1 control on Windows", "windows-1252", "\x81", "\uFFFD",
       "\u0081"},
      {"Windows-1255 has a later point", "windows-1255", "\xCA", "\uFFFD", "\u05BA"},
      {"the euro of Greek's 2003 edition", "iso-8859-7", "\xA4", "€", "\uFFFD"},
      {"TIS-620 read as Windows-874, with its no-break space", "tis-620", "\xA0", "\u00A0"},
      {"Latin-6 has no code page: left out on both", "iso-8859-10", "\xA1", std::nullopt},
      {"ISO-2022-JP's code page keeps state: left out on both", "iso-2022-jp", "\x1B$B$\"\x1B(B",
       std::nullopt},
      {"Latin-1 read as Windows-1252", "iso-8859-1", "\xE9\x80", "é€"},
      {"Latin-1 by another name", "latin1", "\xE9", "é"},
      {"Latin-2", "ISO-8859-2", "\xB1", "ą"},
      {"Cyrillic", "iso-8859-5", "\xD0", "а"},
      {"Greek", "iso-8859-7", "\xE1", "α"},
      {"Latin-9", "iso-8859-15", "\xA4", "€"},
      {"Thai", "tis-620", "\xA1", "ก"},
      {"Windows-1252", "windows-1252", "\x80\x8A", "€Š"},
      {"Windows-1251", "windows-1251", "\xC0", "А"},
      {"Windows-1250", "cp1250", "\x8A", "Š"},
      {"Windows-1256", "windows-1256", "\xC7\x81", "اپ"},
      {"KOI8-R", "koi8-r", "\xC1", "а"},
      {"KOI8-U", "koi8-u", "\xA4", "є"},
      {"ASCII read as Windows-1252", "us-ascii", "abc\xE9", "abcé"},
      {"Latin-5 read as Windows-1254", "iso-8859-9", "\xD0", "Ğ"},
      {"Windows-1257", "windows-1257", "\xE0", "ą"},
      {"Windows-1258", "windows-1258", "\xC3", "Ă"},
      {"Arabic", "iso-8859-6", "\xC7", "ا"},
      {"Hebrew, logical order", "iso-8859-8-i", "\xE0", "א"},
      {"Baltic", "iso-8859-13", "\xA1", "”"},
      {"DOS Cyrillic", "ibm866", "\x80", "А"},
      {"Mac Roman", "macintosh", "\x80", "Ä"},
      {"Mac Cyrillic", "x-mac-cyrillic", "\x80", "А"},
      {"the replacement encoding: one U+FFFD for the whole", "iso-2022-kr", "\x1B$)Cab", "\uFFFD"},
      {"x-user-defined: private use beyond ASCII", "x-user-defined", "a\x80\xFF", "a\uF780\uF7FF"},
      {"UTF-16LE", "utf-16le", "\x60\x4F\x7D\x59"s, "你好"},
      {"UTF-16BE", "utf-16be", "\x4F\x60\x59\x7D"s, "你好"},
      {"UTF-16 is UTF-16LE", "utf-16", "\x60\x4F"s, "你"},
      {"surrogate pair", "utf-16le", "\x3D\xD8\x00\xDE"s, "😀"},
      {"unpaired surrogate: the whole unit replaced", "utf-16le", "\x00\xD8\x41\x00"s, "\uFFFDA"},
      {"odd byte at the end", "utf-16le", "\x41\x00\x42"s, "A\uFFFD"},
      {"invalid second byte: one byte on", "gbk",
       "\x81\x20"
       "a",
       "\uFFFD a"},
      {"cut off at the end", "gbk", "a\xC4", "a\uFFFD"},
      {"invalid byte", "gbk", "\xFF", "\uFFFD"},
      {"UTF-8 cut off at the end", "utf-8", "\xE4\xB8", "\uFFFD"},
      {"UTF-8 broken inside", "utf-8",
       "\xE4\xB8"
       "A",
       "\uFFFD\uFFFDA"},
      {"empty", "utf-16le", "", ""},
      {"unknown charset", "x-unknown", "a", std::nullopt},
      {"a label iconv does not know", "x-gbk", "\xC4\xE3", "你"},
  };
  // Every row goes through on both systems, so a new row has to hold for iconv and for Windows or
  // else give a Windows text of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
#ifdef _WIN32
    // Windows 10 and 11 have GB18030 as code page 54936; Wine 8 has not, and there the charset is
    // unknown.
    if (std::string_view(c.charset) == "gb18030" && !IsValidCodePage(54936)) {
      // Only the rows labelled gb18030 end here. Those labelled gbk or gb2312 still have to
      // convert without that code page, so the check must not be widened to them.
      EXPECT_EQ(convert_to_utf8(c.bytes, c.charset, {}), std::nullopt);
      continue;
    }
    // A Windows text takes the place of the common one altogether. For A3 E1 in Big5 that is a
    // single € instead of two U+FFFD.
    const std::optional<std::string> expected = c.windows ? c.windows : c.expected;
#else
    const std::optional<std::string>& expected = c.expected;
#endif
    // Compares the optionals themselves, so an unknown charset and an empty result cannot be
    // mistaken for each other.
    EXPECT_EQ(convert_to_utf8(c.bytes, c.charset, {}), expected);
  }
}

// Each encoding the labels name is one this system converts: a label read as browsers read it
// never meets a system that cannot read it (but GB18030, which Wine lacks).
TEST(ConvertToUtf8, KnowsEveryEncodingItsLabelsName) {
  // The list holds one label for each encoding, not every alias. hz-gb-2312 stands for the
  // replacement encoding, and iso-8859-10 and iso-2022-jp are absent because the table above
  // expects them to be unknown on both systems. An encoding added to the labels belongs here too,
  // or a system that cannot convert it would go unnoticed.
  for (const char* label :
       {"utf-8",          "ibm866",       "iso-8859-2",   "iso-8859-3",   "iso-8859-4",
        "iso-8859-5",     "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-8-i",
        "iso-8859-13",    "iso-8859-15",  "koi8-r",       "koi8-u",       "macintosh",
        "windows-874",    "windows-1250", "windows-1251", "windows-1252", "windows-1253",
        "windows-1254",   "windows-1255", "windows-1256", "windows-1257", "windows-1258",
        "x-mac-cyrillic", "gbk",          "big5",         "euc-jp",       "shift_jis",
        "euc-kr",         "hz-gb-2312",   "utf-16be",     "utf-16le",     "x-user-defined"}) {
    // EXPECT rather than ASSERT lets the loop go on, so one run names all the labels that a system
    // lacks.
    EXPECT_TRUE(knows_charset(label)) << label;
  }
#ifdef _WIN32
  // The comparison with FALSE turns the Windows BOOL into a bool. The answer must follow the
  // system in both directions: known with the code page, unknown without it.
  EXPECT_EQ(knows_charset("gb18030"), IsValidCodePage(54936) != FALSE);
#else
  EXPECT_TRUE(knows_charset("gb18030"));
#endif
}

}  // namespace
