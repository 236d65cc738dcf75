/*
 * Checks the conversion of single charsets to UTF-8 and the step before it, in which a label is
 * matched to an encoding as browsers do. The first tests fix what text comes out, what replaces
 * invalid bytes and which labels are refused. The last two fix the cost: the output may not pass
 * its limit, and a megabyte of invalid bytes has to be done before a deadline.
 */
#include "http/charset.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

TEST(ConvertToUtf8, ConvertsEachCharsetAndReplacesWhatItCannot) {
  struct Case {
    const char* why;
    const char* charset;
    std::string bytes;
    std::string expected;
  };
  // A fault costs as little as possible: in BF CE B3 the first two bytes are still 课 and only the
  // lone B3 becomes U+FFFD. The UTF-16 rows give their length, because a string built from the
  // bare literal would end at the first zero byte.
  const Case cases[] = {
      {"GBK", "gbk", "\xBF\xCE\xB3\xCC", "课程"},
      {"GBK cut off at the end", "GBK", "\xBF\xCE\xB3", "课\uFFFD"},
      {"Big5", "big5", "\xBD\xD2\xB5\x7B", "課程"},
      {"Shift_JIS", "shift_jis", "\x93\xFA\x96\x7B", "日本"},
      {"ISO-8859-1", "iso-8859-1", "caf\xE9", "café"},
      {"windows-1252 beyond Latin-1", "windows-1252", "\x80 \x93x\x94", "€ “x”"},
      {"TIS-620", "TIS-620", "\xA1\xB2", "กฒ"},
      {"UTF-16LE", "UTF-16LE", std::string("A\x00\x2D\x4E", 4), "A中"},
      {"UTF-16BE", "UTF-16BE", std::string("\x00\x41\x4E\x2D", 4), "A中"},
      {"a lone surrogate costs one code unit", "UTF-16LE",
       std::string("\x00\xD8"
                   "A\x00",
                   4),
       "\uFFFDA"},
      {"an odd byte at the end of UTF-16", "UTF-16LE",
       std::string("A\x00"
                   "B",
                   3),
       "A\uFFFD"},
      {"GBK with invalid bytes, each replaced", "gbk",
       "a\xFF\xFF"
       "b",
       "a\uFFFD\uFFFDb"},
      {"nothing", "gbk", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(convert_to_utf8(c.bytes, c.charset, {}), c.expected);
  }
  // An unknown charset is an answer without a value, not an exception and not the input handed
  // back.
  EXPECT_EQ(convert_to_utf8("x", "no-such-charset", {}), std::nullopt);
}

// The labels of the WHATWG Encoding Standard, a few of each kind: what browsers read for them.
TEST(EncodingForLabel, ReadsLabelsAsBrowsersDo) {
  struct Case {
    const char* label;
    std::optional<Encoding> encoding;
  };
  // Many labels lead to a wider encoding than they name: gb2312 to GBK, iso-8859-1 and us-ascii to
  // windows-1252, tis-620 to windows-874. A vertical tab is not among the white space trimmed, so
  // "gb2312\v" is refused although the same label between spaces, tabs and line ends is accepted.
  const Case cases[] = {
      {"utf-8", Encoding::utf_8},
      {"unicode-1-1-utf-8", Encoding::utf_8},
      {"gb2312", Encoding::gbk},
      {"x-gbk", Encoding::gbk},
      {"chinese", Encoding::gbk},
      {"gb18030", Encoding::gb18030},
      {"big5-hkscs", Encoding::big5},
      {"cn-big5", Encoding::big5},
      {"iso-8859-1", Encoding::windows_1252},
      {"us-ascii", Encoding::windows_1252},
      {"ascii", Encoding::windows_1252},
      {"iso-8859-9", Encoding::windows_1254},
      {"tis-620", Encoding::windows_874},
      {"iso-8859-11", Encoding::windows_874},
      {"ks_c_5601-1987", Encoding::euc_kr},
      {"windows-949", Encoding::euc_kr},
      {"x-sjis", Encoding::shift_jis},
      {"ms932", Encoding::shift_jis},
      {"koi", Encoding::koi8_r},
      {"x-mac-ukrainian", Encoding::x_mac_cyrillic},
      {"utf-16", Encoding::utf_16le},
      {"hz-gb-2312", Encoding::replacement},
      {"iso-2022-kr", Encoding::replacement},
      // White space around is trimmed and letter case ignored, nothing more.
      {" \t GB2312\n\f\r", Encoding::gbk},
      {"UTF-16BE", Encoding::utf_16be},
      {"gb2312\v", std::nullopt},
      {"gb 2312", std::nullopt},
      {"gb2312;", std::nullopt},
      // Encodings one of the systems cannot read whole are left out on both.
      {"iso-8859-10", std::nullopt},
      {"iso-2022-jp", std::nullopt},
      {"utf-7", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(encoding_for_label(c.label), c.encoding);
  }
  // The names keep the letter case of the standard, capitals for GBK and small letters for
  // windows-1252. Code that compares them has to match that.
  EXPECT_EQ(encoding_name(Encoding::gbk), "GBK");
  EXPECT_EQ(encoding_name(Encoding::windows_1252), "windows-1252");
}

TEST(ConvertToUtf8, KeepsToItsOutputLimit) {
  constexpr std::size_t MIB = std::size_t{1} << 20;
  // A1 is ก in TIS-620, three bytes in UTF-8, so this 1 MiB needs exactly 3 MiB of output.
  const std::string thai(MIB, '\xA1');
  EXPECT_THROW(convert_to_utf8(thai, "TIS-620", {MIB}), ConversionTooLarge);
  // One byte too few must fail as a whole; the text is not cut to fit.
  EXPECT_THROW(convert_to_utf8(thai, "TIS-620", {3 * MIB - 1}), ConversionTooLarge);
  const std::optional<std::string> text = convert_to_utf8(thai, "TIS-620", {3 * MIB});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 3 * MIB) << "exactly at the limit";
  EXPECT_THROW(convert_to_utf8(std::string(MIB, '\xFF'), "gbk", {MIB}), ConversionTooLarge)
      << "replacement characters count too";
  // FF becomes the private-use character U+F7FF here, three bytes again, so valid output is held
  // to the limit just as replacements are.
  EXPECT_THROW(convert_to_utf8(std::string(MIB, '\xFF'), "x-user-defined", {MIB}),
               ConversionTooLarge);
}

// Each invalid byte once zero-filled the rest of the buffer again: a megabyte took 18 s.
TEST(ConvertToUtf8, ConvertsAMegabyteOfInvalidBytesWellWithinADeadline) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // SIZE_MAX takes the size limit out of play and leaves the deadline as the only one that can
  // stop the conversion. Passing it throws, which fails the test.
  const std::optional<std::string> text =
      convert_to_utf8(std::string(std::size_t{1} << 20, '\xFF'), "gbk", {SIZE_MAX, deadline});
  ASSERT_TRUE(text.has_value());
  // One U+FFFD of three bytes for each of the 1,048,576 invalid bytes: none merged, none dropped.
  EXPECT_EQ(text->size(), std::size_t{3} << 20);
}
