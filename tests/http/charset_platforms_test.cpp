#include "http/charset.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

// glibc's iconv (Linux) and Windows' code pages (Windows) give the same text, but where a row
// says otherwise: there the two charsets' tables differ, and the row gives Windows' text.
TEST(ConvertToUtf8, GivesTheSameTextOnEveryPlatform) {
  struct Case {
    const char* why;
    const char* charset;
    std::string bytes;
    std::optional<std::string> expected;
    std::optional<std::string> windows = std::nullopt;  // when Windows' table differs
    bool unknown_on_windows = false;                    // no code page for it
  };
  const Case cases[] = {
      {"GBK", "gbk", "\xC4\xE3\xBA\xC3", "你好"},
      {"name in any letter case", "GBK", "\xC4\xE3\xBA\xC3", "你好"},
      {"GBK beyond GB2312", "gbk", "\x81\x40", "丂"},
      {"GBK's euro sign", "gbk", "\x80", "€"},
      {"GB2312 as EUC-CN", "gb2312", "\xC4\xE3", "你"},
      {"GB2312 is GBK on Windows", "gb2312", "\x81\x40", "\uFFFD@", "丂"},
      {"GB18030 four-byte form", "gb18030", "\x81\x30\x81\x30", "\u0080"},
      {"GB18030 beyond the BMP", "gb18030", "\x95\x32\x82\x36", "\U00020000"},
      {"Big5", "big5", "\xA4\xA4\xA4\xE5", "中文"},
      {"Big5's euro sign", "big5", "\xA3\xE1", "€"},
      {"Shift_JIS", "shift_jis", "\x82\xA0\xB1", "あｱ"},
      {"Shift_JIS yen and overline are ASCII on Windows", "shift_jis", "\x5C\x7E", "¥‾", "\\~"},
      {"NEC circled digit in CP932 only", "shift_jis", "\x87\x40", "\uFFFD@", "①"},
      {"Windows-31J", "windows-31j", "\x5C\x87\x40", "\\①"},
      {"EUC-JP", "euc-jp", "\xA4\xA2\x8E\xB1", "あｱ"},
      {"EUC-KR", "euc-kr", "\xC7\xD1\xB1\xB9", "한국"},
      {"UHC", "cp949", "\x81\x41", "갂"},
      {"EUC-KR is UHC on Windows", "euc-kr", "\x81\x41", "\u0081A", "갂"},
      {"JIS X 0212 is not in code page 20932", "euc-jp", "\x8F\xB0\xA1", "丂", "\u008F亜"},
      {"HKSCS is private use in code page 950", "big5-hkscs", "\x88\x40", "㇀", "\uF303"},
      {"a hole of Windows-1252 is a C1 control on Windows", "windows-1252", "\x81", "\uFFFD",
       "\u0081"},
      {"Windows-1255 has a later point", "windows-1255", "\xCA", "\uFFFD", "\u05BA"},
      {"the euro of Greek's 2003 edition", "iso-8859-7", "\xA4", "€", "\uFFFD"},
      {"Windows-874's no-break space", "tis-620", "\xA0", "\uFFFD", "\u00A0"},
      {"Latin-6 has no code page", "iso-8859-10", "\xA1", "Ą", std::nullopt, true},
      {"ISO-2022-JP's code page keeps state", "iso-2022-jp", "\x1B$B$\"\x1B(B", "あ", std::nullopt,
       true},
      {"Latin-1 with a C1 control", "iso-8859-1", "\xE9\x80", "é\u0080"},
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
      {"ASCII", "us-ascii", "abc\xE9", "abc\uFFFD"},
      {"UTF-16LE", "utf-16le", "\x60\x4F\x7D\x59"s, "你好"},
      {"UTF-16BE", "utf-16be", "\x4F\x60\x59\x7D"s, "你好"},
      {"UTF-16 with a byte-order mark", "utf-16", "\xFE\xFF\x4F\x60"s, "你"},
      {"UTF-16 without one is little-endian", "utf-16", "\x60\x4F"s, "你"},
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
      {"a label iconv does not know", "x-gbk", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
#ifdef _WIN32
    // Windows 10 and 11 have GB18030 as code page 54936; Wine 8 has not, and there the charset is
    // unknown.
    if (std::string_view(c.charset) == "gb18030" && !IsValidCodePage(54936)) {
      EXPECT_EQ(convert_to_utf8(c.bytes, c.charset, {}), std::nullopt);
      continue;
    }
    const std::optional<std::string> expected = c.unknown_on_windows ? std::nullopt
                                                : c.windows          ? c.windows
                                                                     : c.expected;
#else
    const std::optional<std::string>& expected = c.expected;
#endif
    EXPECT_EQ(convert_to_utf8(c.bytes, c.charset, {}), expected);
  }
}

}  // namespace
