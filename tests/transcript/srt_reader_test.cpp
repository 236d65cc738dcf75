#include "transcript/srt_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "start-end text" in milliseconds, one string per cue, so a failure shows the whole result.
std::vector<std::string> describe(const std::vector<Cue>& cues) {
  std::vector<std::string> out;
  for (const Cue& cue : cues) {
    out.push_back(std::to_string(cue.start.count()) + "-" + std::to_string(cue.end.count()) + " " +
                  cue.text);
  }
  return out;
}

TEST(ReadSrtCues, CopesWithWhatPlatformsSend) {
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::string> expected;
  };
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
       {"1000-2000 a b"}},
      {"CR line ends", "1\r00:00:01,000 --> 00:00:02,000\ra\rb\r\r", {"1000-2000 a b"}},
      {"no cue numbers",
       "00:00:01,000 --> 00:00:02,000\na\n\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b"}},
      {"wrong cue numbers",
       "7\n00:00:01,000 --> 00:00:02,000\na\n\n7\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b"}},
      {"one-digit and three-digit hours",
       "0:00:01,000 --> 0:00:02,000\na\n\n100:00:00,000 --> 100:00:01,000\nb\n",
       {"1000-2000 a", "360000000-360001000 b"}},
      {"no hours", "01:02,500 --> 01:03,000\na\n", {"62500-63000 a"}},
      {"full stop before the milliseconds", "00:00:01.000 --> 00:00:02.000\na\n", {"1000-2000 a"}},
      {"short fraction is a decimal fraction", "00:00:01,5 --> 00:00:02,25\na\n", {"1500-2250 a"}},
      {"no white space around the arrow", "00:00:01,000-->00:00:02,000\na\n", {"1000-2000 a"}},
      {"box coordinates after the end time",
       "00:00:01,000 --> 00:00:02,000 X1:100 X2:600 Y1:20 Y2:50\na\n",
       {"1000-2000 a"}},
      {"cue settings after the end time",
       "00:00:01,000 --> 00:00:02,000\tposition:10% align:start\na\n",
       {"1000-2000 a"}},
      {"end before start is read as the start",
       "00:00:05,000 --> 00:00:01,000\na\n",
       {"5000-5000 a"}},
      {"blank lines inside a cue",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\n\nb\n\n2\n00:00:03,000 --> 00:00:04,000\nc\n",
       {"1000-2000 a b", "3000-4000 c"}},
      {"number right before the timing line without a blank line",
       "00:00:01,000 --> 00:00:02,000\na\n 2 \n00:00:03,000 --> 00:00:04,000\nc\n",
       {"1000-2000 a", "3000-4000 c"}},
      {"a number line elsewhere is text",
       "00:00:01,000 --> 00:00:02,000\n2024\nyear\n\n00:00:03,000 --> 00:00:04,000\n42\n",
       {"1000-2000 2024 year", "3000-4000 42"}},
      {"out of order, equal starts keep their order",
       "00:00:05,000 --> 00:00:06,000\nc\n\n00:00:01,000 --> 00:00:02,000\na\n\n"
       "00:00:05,000 --> 00:00:07,000\nd\n\n00:00:03,000 --> 00:00:04,000\nb\n",
       {"1000-2000 a", "3000-4000 b", "5000-6000 c", "5000-7000 d"}},
      {"text before the first timing line",
       "WEBVTT\n\nNOTE x\n\n1\n00:00:01,000 --> 00:00:02,000\na\n",
       {"1000-2000 a"}},
      {"HTML tags",
       "00:00:01,000 --> 00:00:02,000\n<i>a</i> <B>b</B> <u>c</u> "
       "<font color=\"#ff0000\" face=\"x\">d</font>\n",
       {"1000-2000 a b c d"}},
      {"text that only looks like a tag",
       "00:00:01,000 --> 00:00:02,000\n1 < 2 and x<y> <i\n",
       {"1000-2000 1 < 2 and x<y> <i"}},
      {"a line break tag",
       "00:00:01,000 --> 00:00:02,000\nHello<br/>world<br>你<br>好\n",
       {"1000-2000 Hello world 你好"}},
      {"ASS overrides",
       "00:00:01,000 --> 00:00:02,000\n{\\an8}{\\i1}a{\\i0} {b}\n",
       {"1000-2000 a {b}"}},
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
       {"1000-2000 a b c"}},
      {"lines joined without a space between CJK characters",
       "00:00:01,000 --> 00:00:02,000\n我们今天\n学习，\n「排序」\nです\n",
       {"1000-2000 我们今天学习，「排序」です"}},
      {"lines joined with a space elsewhere",
       "00:00:01,000 --> 00:00:02,000\n我们用\nPython\n写\n한국어\n문장\n",
       {"1000-2000 我们用 Python 写 한국어 문장"}},
      {"cues without text dropped",
       "00:00:01,000 --> 00:00:02,000\n<i></i>\n\n00:00:03,000 --> 00:00:04,000\n\n\n"
       "00:00:05,000 --> 00:00:06,000\n{\\an8} &nbsp;\n\n00:00:07,000 --> 00:00:08,000\n12\n"
       "00:00:09,000 --> 00:00:10,000\n",
       {}},
      {"lines that are not timing lines",
       "00:00:01,000 --> 00:00:02,000\n"
       "00:00:03,000 -> 00:00:04,000\n"
       "00:00:03,000 --> 00:00:04,0000\n"
       "00:00:03,000 --> 00:00:04,000x\n"
       "00:00:03 --> 00:00:04\n"
       "1234567890:00:00,000 --> 1234567890:00:01,000\n",
       {"1000-2000 00:00:03,000 -> 00:00:04,000 00:00:03,000 --> 00:00:04,0000 "
        "00:00:03,000 --> 00:00:04,000x 00:00:03 --> 00:00:04 "
        "1234567890:00:00,000 --> 1234567890:00:01,000"}},
      {"empty input", "", {}},
      {"no timing line at all", "1\nHello\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describe(read_srt_cues(c.bytes)), c.expected);
  }
}

// A reader that searches from every '<', '&' or '{' to the end of the line, or goes over the text
// gathered so far for each new line, takes time quadratic in these; on 2 MB it would run for
// minutes, so the ctest time-out is what fails here.
TEST(ReadSrtCues, EndsQuicklyOnHostileText) {
  const std::string timing = "00:00:01,000 --> 00:00:02,000\n";
  struct Case {
    const char* why;
    std::string piece;
  };
  const Case cases[] = {
      {"tags never closed", "<font "},
      {"entities never closed", "&amp"},
      {"overrides never closed", "{\\an8"},
      {"one cue of many lines", "a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bytes = timing;
    while (bytes.size() < 2'000'000) {
      bytes += c.piece;
    }
    EXPECT_LE(read_srt_cues(bytes).size(), 1u);
  }
}

}  // namespace
