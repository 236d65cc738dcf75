/*
 * Checks the text helpers on white space, broken UTF-8, line ends, lower case and cutting to a
 * byte count. Each table row gives an input and its exact expected bytes, since most edge cases
 * lie between the bytes of one character. The helpers are called on their own, except that line
 * ends written as CR LF are also read back through normalize_line_ends, and excerpt is held to
 * MAX_QUOTED_BYTES when no bound is given.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

TEST(Text, TrimsAndSplitsAtTheProgramsWhiteSpace) {
  struct Case {
    const char* text;
    const char* trimmed;
    // The parts are views, not copies. Here they point into string literals, which outlive the
    // comparison.
    std::vector<std::string_view> parts;
  };
  // White space inside the text survives trimming but separates parts, and a run of it gives no
  // empty part. U+3000 is the bytes E3 80 80: in a E3 80 E3 80 80 the last three are removed and
  // the stray E3 80 stays, while E3 80 alone is not a space.
  const Case cases[] = {
      {" \t\n\v\f\r a b \x1C\x1F", "a b", {"a", "b"}},
      {"\u3000第一讲\u00a0导论\u2028", "第一讲\u00a0导论", {"第一讲", "导论"}},
      {"\u0085\u1680x\u2000\u200ay\u202f\u205f", "x\u2000\u200ay", {"x", "y"}},
      {"\u200bzero-width\u200b",
       "\u200bzero-width\u200b",
       {"\u200bzero-width\u200b"}},  // not white
      {"\u3000 \u00a0", "", {}},
      {"", "", {}},
      {" a\xFF b ", "a\xFF b", {"a\xFF", "b"}},  // invalid bytes are kept as other characters
      // Stray bytes before or after a wide space at the end: the space goes, the bytes stay.
      {"a\xE3\x80\xE3\x80\x80", "a\xE3\x80", {"a\xE3\x80"}},
      {"\xE3\x80\x80\x80", "\x80", {"\x80"}},
      {"a \xE3\x80", "a \xE3\x80", {"a", "\xE3\x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    EXPECT_EQ(split_white_space(c.text), c.parts);
  }
}

TEST(Text, ValidatesAndRepairsUtf8) {
  struct Case {
    const char* why;
    std::string bytes;
    bool valid;
    std::string dropped;
    std::string escaped;
  };
  // Dropping removes all bytes of a bad sequence; escaping writes each as \x and two lower-case
  // hex digits. The literal "a\x80" is closed before "b" because b is a hex digit and would
  // otherwise be read as part of the escape.
  const Case cases[] = {
      {"ASCII and Chinese", "ok 课程", true, "ok 课程", "ok 课程"},
      {"four-byte character", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"stray continuation byte",
       "a\x80"
       "b",
       false, "ab", "a\\x80b"},
      {"overlong slash", "\xC0\xAF", false, "", "\\xc0\\xaf"},
      {"surrogate", "\xED\xA0\x80", false, "", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, "", "\\xf4\\x90\\x80\\x80"},
      {"cut off at the end", "x\xE4\xB8", false, "x", "x\\xe4\\xb8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(drop_invalid_utf8(c.bytes), c.dropped);
    EXPECT_EQ(escape_invalid_utf8(c.bytes), c.escaped);
  }
}

// Windows ends a text file's lines with CR LF; a CR LF in the text stays one, also where a piece
// ends between its two bytes.
TEST(Text, WritesLineFeedsAsCrLf) {
  struct Case {
    const char* why;
    std::vector<std::string> pieces;
    std::string written;
  };
  const Case cases[] = {
      {"line feeds", {"a\nb\n"}, "a\r\nb\r\n"},
      {"a CR LF stays one", {"a\r\nb"}, "a\r\nb"},
      {"a lone CR stays", {"a\rb\n\n"}, "a\rb\r\n\r\n"},
      {"split between CR and LF", {"a\r", "\nb\n"}, "a\r\nb\r\n"},
      {"a piece that starts a line", {"a", "\n"}, "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Carries over from piece to piece whether the last one ended in CR, so it starts false for
    // each text and must not be reset between pieces. Without it "a\r" and "\nb\n" would give a
    // second CR before the first line feed.
    bool after_cr = false;
    std::string written;
    for (const std::string& piece : c.pieces) {
      written += to_crlf_line_ends(piece, after_cr);
    }
    EXPECT_EQ(written, c.written);
    // Writing must not change the lines as read back. The comparison joins at most two pieces, so
    // a row with three would need this line extended.
    EXPECT_EQ(normalize_line_ends(written),
              normalize_line_ends(c.pieces.size() == 1 ? c.pieces[0] : c.pieces[0] + c.pieces[1]));
  }
}

TEST(Text, ReadsEveryLineEndAsALineFeed) {
  // After c come LF, CR LF and a lone CR: three line ends, so three line feeds.
  EXPECT_EQ(normalize_line_ends("a\r\nb\rc\n\r\n\r"), "a\nb\nc\n\n\n");
  EXPECT_EQ(normalize_line_ends("no line end"), "no line end");
}

TEST(Text, LowerCasesEveryLetterNotOnlyAscii) {
  struct Case {
    const char* why;
    const char* text;
    const char* expected;
  };
  // The sigma ends its word but becomes σ, not the final form ς: letters are mapped without regard
  // to their neighbours.
  const Case cases[] = {
      {"ASCII", "<!DOCTYPE HTML>", "<!doctype html>"},
      {"Latin and Greek", "ÄΣ", "äσ"},
      {"Chinese has no case", "用户登录", "用户登录"},
      {"full-width letters", "ＡＢ", "ａｂ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(to_lower_utf8(c.text), c.expected);
  }
}

TEST(CutUtf8, CutsBetweenCharacters) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  };
  // The bound counts bytes, and the cut moves back to the start of a character it would split.
  // "éé" has 4 bytes, so a bound of 3 falls inside the second letter and leaves 2.
  const Case cases[] = {
      {"fits exactly", "abc", 3, "abc"},
      {"ASCII cut anywhere", "abc", 2, "ab"},
      {"nothing left", "abc", 0, ""},
      {"empty text", "", 0, ""},
      {"three-byte character fits", "a长", 4, "a长"},
      {"cut after its last byte would split it", "a长", 3, "a"},
      {"cut after its first byte would split it", "a长", 2, "a"},
      {"lone character that does not fit", "长", 2, ""},
      {"four-byte character kept whole", "😀x", 4, "😀"},
      {"four-byte character dropped whole", "😀", 3, ""},
      {"two-byte characters", "éé", 3, "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(cut_utf8(c.text, c.max_bytes), c.expected);
  }
}

TEST(Excerpt, CutsLongTextToItsBoundWithAnEllipsis) {
  EXPECT_EQ(excerpt("abc", 3), "abc");
  // The ellipsis takes 3 bytes of the bound: 7 leaves room for four letters. In the next check 8
  // leaves 5, enough for one three-byte character, so the result is just 6 bytes long.
  EXPECT_EQ(excerpt("abcdefgh", 7), "abcd…");
  EXPECT_EQ(excerpt("长长长", 8), "长…") << "never inside a character";
  const std::string quoted = excerpt(std::string(15 << 20, 'o'));
  EXPECT_EQ(quoted.size(), MAX_QUOTED_BYTES);
  EXPECT_EQ(quoted, std::string(MAX_QUOTED_BYTES - 3, 'o') + "…");
}
