/*
 * Checks how subtitle text in SRT form is turned into timed cues. Most tests are tables: each row
 * holds input bytes and the cues expected from them, written as short strings by describe. One
 * table varies the timing line alone, one the text and layout around it, and one what is left out
 * and how it is counted. Those go through read_srt_cues, except the last, which steps an SrtReader
 * by hand to reach its counters. The final test feeds in about 2 MB at a time and checks the size
 * of the cues.
 */
#include "transcript/srt_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "start-end text" in milliseconds, one string per cue, so a failure shows the whole result; the
// cue's lines are shown joined by '|'.
std::vector<std::string> describe(const std::vector<Cue>& cues) {
  // For example, a cue from 1000 to 2000 ms with the lines a and b becomes "1000-2000 a|b".
  std::vector<std::string> out;
  for (const Cue& cue : cues) {
    std::string text = cue.text;
    std::replace(text.begin(), text.end(), '\n', '|');
    out.push_back(std::to_string(cue.start.count()) + "-" + std::to_string(cue.end.count()) + " " +
                  text);
  }
  return out;
}

// Each timing line before a cue "a", then a cue "b" at 200 hours: what the line reads as, or, for a
// line that is no timing line a player reads, where the cue before it ends.
TEST(ReadSrtCues, ReadsTheTimingLinesThatPlayersRead) {
  struct Case {
    const char* why;
    const char* line;
    const char* expected;  // the first cue, or "" when the line times none
  };
  // The digits after the separator are a decimal fraction, not a count of milliseconds: ",5" is
  // 500 ms, ",04" is 40 ms, and a fourth digit is cut off, so ",5009" is 500 ms. In the mixed row,
  // 1 min 41 s and ",04" make 101,040 ms. An end that is missing or lies before the start becomes
  // the start, giving a cue of no length. The rows with an empty result are refused as a whole,
  // not read in part.
  const Case cases[] = {
      {"the usual form", "00:00:01,000 --> 00:00:02,500", "1000-2500 a"},
      {"full stop before the fraction", "00:00:01.000 --> 00:00:02.000", "1000-2000 a"},
      {"colon before the fraction", "00:00:01:500 --> 00:00:02:250", "1500-2250 a"},
      {"no fraction", "00:00:02 --> 00:00:03", "2000-3000 a"},
      {"no hours", "01:02,500 --> 01:03,000", "62500-63000 a"},
      {"no hours and no fraction", "00:00 --> 00:01", "0-1000 a"},
      {"one-digit fields", "0:0:1,5 --> 0:0:2,25", "1500-2250 a"},
      {"three-digit seconds", "00:00:013,567 --> 00:00:014,901", "13567-14901 a"},
      {"three-digit hours", "100:00:00,000 --> 100:00:01,000", "360000000-360001000 a"},
      {"a fraction of four digits", "00:00:01,0004 --> 00:00:02,5009", "1000-2500 a"},
      {"mixed forms", "00:01:39 --> 00:01:41,04", "99000-101040 a"},
      {"no white space around the arrow", "00:00:01,000-->00:00:02,000", "1000-2000 a"},
      {"extra spaces and a long arrow", "  00:00:01,000   --->\t 00:00:02,000  ", "1000-2000 a"},
      {"position words", "00:02:04,08 --> 00:02:07,12 X1:40 X2:600 Y1:20 Y2:50", "124080-127120 a"},
      {"cue settings", "00:00:01,000 --> 00:00:02,000\tposition:10% align:start", "1000-2000 a"},
      {"no end time", "00:00:05,000 -->", "5000-5000 a"},
      {"end before start is read as the start", "00:00:05,000 --> 00:00:01,000", "5000-5000 a"},
      {"no start time", "--> 02:00:10,901", ""},
      {"something glued to the end time", "00:00:03,000 --> 00:00:04,000x", ""},
      {"four-digit seconds", "00:00:0130,000 --> 00:00:0140,000", ""},
      {"too many hour digits", "1234567890:00:00,000 --> 1234567890:00:01,000", ""},
      {"a separator without a fraction", "00:00:01, --> 00:00:02,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The tested line sits between two good cues, which shows that a refused line neither ends the
    // reading nor lets its text "a" slip into the cue before it. The last cue starts at 200 h,
    // later than the start in each row, so it stays last in order of time.
    const std::string bytes = std::string("1\n00:00:00,000 --> 00:00:00,500\nbefore\n\n2\n") +
                              c.line + "\na\n\n3\n200:00:00,000 --> 200:00:01,000\nb\n";
    std::vector<std::string> expected = {"0-500 before"};
    // For a refused line, just the two surrounding cues are expected.
    if (*c.expected != '\0') {
      expected.push_back(c.expected);
    }
    // 200 h are 200 × 3,600,000 = 720,000,000 ms.
    expected.push_back("720000000-720001000 b");
    EXPECT_EQ(describe(read_srt_cues(bytes)), expected);
  }
}

// A cue's text runs on to the next timing line, over blank lines, which are dropped. A line
// holding just a number is taken as a cue number when it stands right before a timing line, and as
// text elsewhere inside a cue, as with 2024 and 42. This is why the cue whose one line is 12
// counts as empty: a timing line follows it at once.
TEST(ReadSrtCues, CopesWithWhatPlatformsSend) {
  struct Case {
    const char* why;
    std::string bytes;
    // In order of start time; cues with equal starts keep the order of the file.
    std::vector<std::string> expected;
  };
  // Text is cleaned in steps whose order matters. Invalid bytes go first, so an arrow with a stray
  // \xFF in it is still an arrow. Tags go before entities are decoded, so "&lt;i&gt;" ends as a
  // visible <i>, and decoding happens once, so "&amp;lt;" ends as "&lt;". Unknown tags such as <y>
  // stay, and so does a brace not followed directly by a backslash. Numeric entities for zero, a
  // surrogate or a value above 0x10FFFF stay as written. The hexadecimal 6587 and the decimal
  // 25991 are the same character.
  const Case cases[] = {
      {"plain file",
       "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nworld\n",
       {"1000-2500 Hello", "3000-4000 world"}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "1\n00:00:01,000 --> 00:00:02,000\n你好\n",
       {"1000-2000 你好"}},
      {"CR LF line ends",
       "1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\nb\r\n\r\n",
       {"1000-2000 a|b"}},
      {"CR line ends", "1\r00:00:01,000 --> 00:00:02,000\ra\rb\r\r", {"1000-2000 a|b"}},
      {"no cue numbers",
       "00:00:01,000 --> 00:00:02,000\na\n\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b"}},
      {"wrong cue numbers",
       "7\n00:00:01,000 --> 00:00:02,000\na\n\n7\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b"}},
      {"blank lines inside a cue",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\n\nb\n\n2\n00:00:03,000 --> 00:00:04,000\nc\n",
       {"1000-2000 a|b", "3000-4000 c"}},
      {"number right before the timing line without a blank line",
       "00:00:01,000 --> 00:00:02,000\na\n 2 \n00:00:03,000 --> 00:00:04,000\nc\n",
       {"1000-2000 a", "3000-4000 c"}},
      {"a number line inside a cue is text",
       "00:00:01,000 --> 00:00:02,000\n2024\nyear\n\n00:00:03,000 --> 00:00:04,000\n42\n",
       {"1000-2000 2024|year", "3000-4000 42"}},
      {"out of order, equal starts keep their order",
       "00:00:05,000 --> 00:00:06,000\nc\n\n00:00:01,000 --> 00:00:02,000\na\n\n"
       "00:00:05,000 --> 00:00:07,000\nd\n\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b", "5000-6000 c", "5000-7000 d"}},
      {"HTML tags",
       "00:00:01,000 --> 00:00:02,000\n<i>a</i> <B>b</B> <u>c</u> "
       "<font color=\"#ff0000\" face=\"x\">d</font>\n",
       {"1000-2000 a b c d"}},
      {"text that only looks like a tag",
       "00:00:01,000 --> 00:00:02,000\n1 < 2 and x<y> <i\n",
       {"1000-2000 1 < 2 and x<y> <i"}},
      {"line breaks: a tag, ASS's \\N, a line separator",
       "00:00:01,000 --> 00:00:02,000\nHello<br/>world\\N你\u2028好\n",
       {"1000-2000 Hello|world|你|好"}},
      {"ASS hard spaces",
       "00:00:01,000 --> 00:00:02,000\na\\hb\\h\\hc \\n\n",
       {"1000-2000 a b c \\n"}},
      {"ASS overrides",
       "00:00:01,000 --> 00:00:02,000\n{\\an8}{\\i1}a{\\i0} {b} {\\ an 2}c { \\an2}\n",
       {"1000-2000 a {b} c { \\an2}"}},
      {"entities",
       "00:00:01,000 --> 00:00:02,000\n"
       "&amp; &lt; &gt; &quot; &apos; a&nbsp;b &#39; &#x4e2d;&#X6587;&#25991;\n",
       {"1000-2000 & < > \" ' a b ' 中文文"}},
      {"entities are decoded after the tags are gone",
       "00:00:01,000 --> 00:00:02,000\n&lt;i&gt;x&lt;/i&gt; &amp;lt;\n",
       {"1000-2000 <i>x</i> &lt;"}},
      {"what is not an entity stays",
       "00:00:01,000 --> 00:00:02,000\nAT&T &copy; &#0; &#xD800; &#x110000; &#; &amp\n",
       {"1000-2000 AT&T &copy; &#0; &#xD800; &#x110000; &#; &amp"}},
      {"invalid UTF-8 dropped",
       "00:00:01,000 --> 00:00:02,000\na\xFF"
       "b\xE4\xB8 \xC0\xAF"
       "c\n",
       {"1000-2000 ab c"}},
      {"invalid UTF-8 inside the timing line",
       "00:00:01,000 -\xFF-> 00:00:02,000\na\n",
       {"1000-2000 a"}},
      {"white space collapsed, control characters dropped",
       "00:00:01,000 --> 00:00:02,000\n  a \t\u3000 b\x01\x7F\u0085c  \n",
       {"1000-2000 a b|c"}},
      {"cues without text dropped",
       "00:00:01,000 --> 00:00:02,000\n<i></i>\n\n00:00:03,000 --> 00:00:04,000\n\n\n"
       "00:00:05,000 --> 00:00:06,000\n{\\an8} &nbsp;\n\n00:00:07,000 --> 00:00:08,000\n12\n"
       "00:00:09,000 --> 00:00:10,000\n",
       {}},
      {"empty input", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describe(read_srt_cues(c.bytes)), c.expected);
  }
}

// Shapes of files from public subtitle libraries, written small: what is read and what is left out.
TEST(ReadSrtCues, LeavesOutWhatNoTimingLineTimesAndCountsIt) {
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::string> expected;
    // Blocks of text that no readable timing line precedes; a number heading such a block belongs
    // to it and is not counted again.
    std::size_t untimed_blocks;
    // Numbers standing alone, with neither a timing line nor text after them.
    std::size_t lone_numbers;
  };
  // In the row with unreadable timing lines, the count of 3 comes from "fourth", from "fifth", and
  // from "and on", which a blank line separates from "fifth". Outside a cue a blank line thus ends
  // a block, while inside one it does not. A header such as WEBVTT counts as one block too.
  const Case cases[] = {
      {"a cue number at the end",
       "1\n00:00:00,000 --> 00:00:01,234\nfirst\n\n2\n00:00:02,345 --> 00:00:03,456\nsecond\n\n3\n",
       {"0-1234 first", "2345-3456 second"},
       0,
       1},
      {"a lone number between cues",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\n9\n\n2\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b"},
       0,
       1},
      {"a numbered block without its timing line",
       "1\n00:00:00,000 --> 00:00:01,234\nfirst\n\n2\nsecond\nmore of it\n\n"
       "3\n02:00:04,567 --> 02:00:08,901\nthird\n",
       {"0-1234 first", "7204567-7208901 third"},
       1,
       0},
      {"blocks after timing lines that cannot be read",
       "1\n00:00:00,000 --> 00:00:01,000\nfirst\n\n2\n             --> 02:00:10,901\nfourth\n\n"
       "3\n00:00:05,000 --> 00:00:06,000x\nfifth\n\nand on\n\n4\n00:00:07,000 --> 00:00:08,000\n"
       "last\n",
       {"0-1000 first", "7000-8000 last"},
       3,
       0},
      {"a first cue with a short timing line",
       "1\n00:00,000 --> 00:01,234\nfirst\n\n2\n00:00:02 --> 00:00:03\nsecond\nline\n",
       {"0-1234 first", "2000-3000 second|line"},
       0,
       0},
      {"no timing line at all", "1\nHello\n\n2\nworld\n", {}, 2, 0},
      {"text before the first timing line",
       "WEBVTT\n\n1\n00:00:01,000 --> 00:00:02,000\na\n",
       {"1000-2000 a"},
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SrtReader reader(c.bytes);
    std::vector<Cue> cues;
    // next fills in the cue and returns false at the end of the input. The counters are compared
    // after that, when the whole input has been gone through.
    for (Cue cue; reader.next(cue);) {
      cues.push_back(cue);
    }
    EXPECT_EQ(describe(cues), c.expected);
    EXPECT_EQ(reader.omissions().untimed_blocks, c.untimed_blocks);
    EXPECT_EQ(reader.omissions().lone_numbers, c.lone_numbers);
  }
}

// A reader that searches from every '<', '&' or '{' to the end of the line, or goes over the text
// gathered so far for each new line, takes time quadratic in these; on 2 MB it would run for
// minutes, so the ctest time-out is what fails here. A cue or a line of megabytes comes in pieces
// of a bounded size, all of its text kept.
TEST(ReadSrtCues, EndsQuicklyOnHostileText) {
  const std::string timing = "00:00:01,000 --> 00:00:02,000\n";
  struct Case {
    const char* why;
    std::string piece;
    // Zero means that the total is not checked, because the row repeats markup that is never
    // closed.
    std::size_t text_bytes;  // what the cues hold together, when every piece is text
  };
  const Case cases[] = {
      {"tags never closed", "<font ", 0},           {"entities never closed", "&amp", 0},
      {"overrides never closed", "{\\an8", 0},      {"one cue of many lines", "a\n", 2'000'000},
      {"one line of many words", "ab ", 2'000'000}, {"one line without a space", "字", 2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bytes = timing;
    // Stops at the first size of at least 2,000,000 bytes of text, so the input is too long by
    // less than one piece.
    while (bytes.size() < timing.size() + 2'000'000) {
      bytes += c.piece;
    }
    const std::vector<Cue> cues = read_srt_cues(bytes);
    std::size_t largest = 0;
    std::size_t total = 0;
    for (const Cue& cue : cues) {
      largest = std::max(largest, cue.text.size());
      // The added 1 stands for the line feed or space lost where one cue ends and the next begins.
      total += cue.text.size() + 1;
    }
    // With this bound of 32,768 bytes, a text of two million bytes has to arrive in more than 60
    // cues.
    EXPECT_LE(largest, 32u * 1024);
    if (c.text_bytes > 0) {
      // The leeway is 1 percent, or 20,000 bytes, which takes in the separators counted above and
      // the overshoot of the input.
      EXPECT_NEAR(static_cast<double>(total), static_cast<double>(c.text_bytes), 2'000'000 * 0.01);
    }
  }
}

}  // namespace
