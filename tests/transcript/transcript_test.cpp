/*
 * Checks how timed caption cues become paragraphs, and how paragraphs become timestamps and plain
 * text. Small helpers build the cues and reduce the resulting paragraphs to texts or start times,
 * so the case tables can hold plain values. The cases on joining and repeats use short cues
 * without gaps and expect a single paragraph from 0; the cases on splitting compare only where
 * paragraphs start.
 */
#include "transcript/transcript.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Repeats whole strings, so a character of several bytes, such as 字, stays intact.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

// Cues of one second each, one right after the other from 0.
std::vector<Cue> back_to_back(const std::vector<std::string>& texts) {
  std::vector<Cue> cues;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const milliseconds start(static_cast<long>(i) * 1000);
    cues.push_back(Cue{start, start + milliseconds(1000), texts[i]});
  }
  return cues;
}

Cue timed(double start_seconds, double end_seconds, std::string text) {
  return Cue{milliseconds(static_cast<long>(start_seconds * 1000)),
             milliseconds(static_cast<long>(end_seconds * 1000)), std::move(text)};
}

// Puts the start in milliseconds before the text, as in "0 Hello world", so one comparison checks
// the number of paragraphs, their starts and their texts.
std::vector<std::string> describe(const std::vector<Paragraph>& paragraphs) {
  std::vector<std::string> out;
  for (const Paragraph& paragraph : paragraphs) {
    out.push_back(std::to_string(paragraph.start.count()) + " " + paragraph.text);
  }
  return out;
}

std::vector<long> starts(const std::vector<Paragraph>& paragraphs) {
  std::vector<long> out;
  for (const Paragraph& paragraph : paragraphs) {
    out.push_back(static_cast<long>(paragraph.start.count()));
  }
  return out;
}

TEST(MakeParagraphs, JoinsLinesAndCues) {
  struct Case {
    const char* why;
    std::vector<std::string> texts;
    std::string expected;
  };
  // The separator depends on the characters that meet. Han or kana on both sides get U+3000, Latin
  // or Hangul words get a space, and full-width punctuation on either side takes none. Lines
  // within a cue differ in one way: 我们今天 and 学习， join with nothing, where a cue boundary would
  // give U+3000.
  const Case cases[] = {
      {"Latin words with a space", {"Hello", "world"}, "Hello world"},
      {"cues of Han without punctuation with a full-width space",
       {"我们今天", "学习排序"},
       "我们今天\u3000学习排序"},
      {"CJK punctuation without", {"你好，", "世界", "。"}, "你好，世界。"},
      {"kana and full-width forms",
       {"これは", "ペン（ＡＢ）", "です"},
       "これは\u3000ペン（ＡＢ）です"},
      {"CJK next to Latin with a space", {"我们用", "Python", "写程序"}, "我们用 Python 写程序"},
      {"Hangul with a space: Korean spaces its words",
       {"안녕하세요", "여러분"},
       "안녕하세요 여러분"},
      {"full-width punctuation next to Latin without",
       {"比较 C/S 和 B/S。", "C/S 是客户端", "（client）", "and", "「B/S」"},
       "比较 C/S 和 B/S。C/S 是客户端（client）and「B/S」"},
      {"the lines of a cue as before",
       {"我们今天\n学习，\n「排序」", "we use\nPython"},
       "我们今天学习，「排序」we use Python"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describe(make_paragraphs(back_to_back(c.texts))),
              std::vector<std::string>{"0 " + c.expected});
  }
}

// Shapes of captions as platforms make them, each with the text a student should read.
TEST(MakeParagraphs, KeepsRollingCaptionsOnce) {
  struct Case {
    const char* why;
    std::vector<std::string> texts;
    std::string expected;
  };
  // Only what was shown just before counts as a repeat. After "so today we will\nlook at limits",
  // the cue "look at limits\nof sequences" adds just "of sequences". 对 growing to 对对对 gives three
  // characters, not four, but "I" before "It is" stays, as that match would end inside a word.
  const Case cases[] = {
      {"growing, Latin",
       {"Hello", "Hello world", "Hello world, how", "Hello world, how are you"},
       "Hello world, how are you"},
      {"growing, Chinese",
       {"大家好", "大家好我们今天", "大家好我们今天学习排序"},
       "大家好我们今天学习排序"},
      {"two-line rolling, Chinese",
       {"我们来看\n这个函数的导数", "这个函数的导数\n它等于 f 撇 x", "它等于 f 撇 x\n对吧"},
       "我们来看这个函数的导数\u3000它等于 f 撇 x 对吧"},
      {"two-line rolling, Latin",
       {"so today we will", "so today we will\nlook at limits", "look at limits\nof sequences",
        "of sequences\nand their"},
       "so today we will look at limits of sequences and their"},
      {"a line held alone adds nothing", {"a b\nc d", "c d", "c d\ne f"}, "a b c d e f"},
      {"the same again, white space apart", {"Hello", " Hello ", "world"}, "Hello world"},
      {"repeated for emphasis on the next line",
       {"重要的事情说三遍", "重要的事情说三遍\n重要的事情说三遍"},
       "重要的事情说三遍\u3000重要的事情说三遍"},
      {"repeated for emphasis in a cue", {"对", "对对对"}, "对对对"},
      {"repeated words that are no whole line",
       {"very very", "very important"},
       "very very very important"},
      {"a last line that only begins the next cue's line",
       {"我们说\n好", "好的继续"},
       "我们说好\u3000好的继续"},
      {"a prefix inside a word is no repeat", {"I", "It is"}, "I It is"},
      {"an older text may come again", {"yes", "no", "yes"}, "yes no yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describe(make_paragraphs(back_to_back(c.texts))),
              std::vector<std::string>{"0 " + c.expected});
  }
}

TEST(MakeParagraphs, EndsAParagraphAtAPauseASentenceOrItsLimits) {
  // Texts of 60 code points, each different so that none is dropped as a repeat.
  const auto sentences = [](int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
      // Three of these texts make 182 code points with their two spaces, under 200. Four make 243,
      // so the paragraph ends after the fourth and the next starts at 4000 ms.
      texts.push_back(std::string(59, static_cast<char>('a' + i)) + ".");
    }
    return texts;
  };
  const auto with = [](std::vector<std::string> texts, std::size_t i, const std::string& text) {
    texts.at(i) = text;
    return texts;
  };
  const std::string clause = std::string(59, 'x') + ",";
  std::vector<std::string> chinese;  // 180 bytes each
  for (const char* c : {"字", "词", "句", "段", "篇", "章"}) {
    chinese.push_back(repeat(c, 59) + "。");
  }
  std::vector<std::string> unpunctuated;
  for (int i = 0; i < 20; ++i) {
    unpunctuated.push_back(std::string(60, static_cast<char>('a' + i)));
  }
  // Ten characters of Chinese every `seconds`, without punctuation, `count` times.
  const auto lecture = [](double seconds, int count) {
    std::vector<Cue> cues;
    for (int i = 0; i < count; ++i) {
      // Each numeral takes three bytes in UTF-8, so the offset moves in threes. The changing last
      // character keeps neighbouring cues from being dropped as repeats.
      const std::string numerals = "一二三四五六七八九十";
      cues.push_back(timed(i * seconds, (i + 1) * seconds,
                           repeat("讲", 9) + numerals.substr(3 * (i % 10), 3)));
    }
    return cues;
  };
  // This last cue starts 2 s short of the minute and ends 8 s past it, so it opens the next
  // paragraph. The one from 56 to 63 s starts 4 s short and ends 3 s past, so it stays.
  std::vector<Cue> long_cue_at_58_s = lecture(2, 29);
  long_cue_at_58_s.push_back(timed(58, 68, "最后"));
  std::vector<Cue> long_cue_at_56_s = lecture(7, 8);
  long_cue_at_56_s.push_back(timed(56, 63, "最后"));
  struct Case {
    const char* why;
    std::vector<Cue> cues;
    std::vector<long> expected_starts;
  };
  // For the length limit, seven unpunctuated texts of 60 letters make 426 code points with spaces
  // and six make 365, so the break comes after the seventh. Adding 100 letters to 390 would go
  // much further past 400, so there it comes before the second cue.
  const Case cases[] = {
      {"a gap just short of 2 s", {timed(0, 1, "a"), timed(2.999, 4, "b")}, {0}},
      {"a gap of 2 s", {timed(0, 1, "a"), timed(3, 4, "b")}, {0, 3000}},
      {"an earlier long cue still showing",
       {timed(0, 9, "a"), timed(1, 2, "b"), timed(5, 6, "c")},
       {0}},
      {"a dropped repeat fills the gap",
       {timed(0, 1, "hi"), timed(1, 3, "hi"), timed(4, 5, "there")},
       {0}},
      {"under 200 code points", back_to_back(sentences(3)), {0}},
      {"a sentence end past 200 code points", back_to_back(sentences(5)), {0, 4000}},
      {"waits past 200 for a sentence end", back_to_back(with(sentences(6), 3, clause)), {0, 5000}},
      {"a sentence end before closing marks",
       back_to_back(with(sentences(5), 3, clause + "!”)")),
       {0, 4000}},
      {"code points, not bytes, are counted", back_to_back(chinese), {0, 4000}},
      {"about 400 code points without punctuation", back_to_back(unpunctuated), {0, 7000, 14000}},
      {"a long cue past 400 starts the next paragraph",
       back_to_back({std::string(390, 'a'), std::string(100, 'b')}),
       {0, 1000}},
      {"a minute of talk without punctuation", lecture(3, 30), {0, 60000}},
      {"a cue that ends nearer a minute than it starts stays", long_cue_at_56_s, {0}},
      {"a cue that starts nearer a minute goes to the next", long_cue_at_58_s, {0, 58000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(starts(make_paragraphs(c.cues)), c.expected_starts);
  }
}

// Twelve minutes of automatic captions without punctuation and a few pauses: a time mark at least
// every minute, and paragraphs of a readable length.
TEST(MakeParagraphs, GivesALectureWithoutPunctuationAMarkEveryMinute) {
  std::vector<Cue> cues;
  double at = 0;
  for (int i = 0; at < 12 * 60; ++i) {
    const double length = 2 + (i * 7 % 5) * 0.5;  // 2 to 4 s
    cues.push_back(timed(at, at + length, repeat("数列的极限", 2) + std::to_string(i)));
    // Every fiftieth cue is followed by 3 s of silence, enough to end a paragraph; the 0.1 s after
    // the others is not.
    at += length + (i % 50 == 49 ? 3 : 0.1);
  }
  const std::vector<Paragraph> paragraphs = make_paragraphs(cues);
  ASSERT_GE(paragraphs.size(), 12u);
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    SCOPED_TRACE(i);
    // The last paragraph has no successor, so the end of the talk takes its place. The bound below
    // is a minute plus the longest cue, 4 s.
    const milliseconds next = i + 1 < paragraphs.size()
                                  ? paragraphs[i + 1].start
                                  : milliseconds(static_cast<long>(at * 1000));
    EXPECT_LE(next - paragraphs[i].start, milliseconds(64'000));
    EXPECT_LE(paragraphs[i].text.size(), 440u * 3);
  }
}

TEST(FormatTimestamp, ShowsHoursFromOneHourOn) {
  // A negative time shows as zero. Fractions of a second are cut off, not rounded, so 61.999 s
  // gives 01:01, and hours take as many digits as they need.
  EXPECT_EQ(format_timestamp(milliseconds(0)), "[00:00]");
  EXPECT_EQ(format_timestamp(milliseconds(-5)), "[00:00]");
  EXPECT_EQ(format_timestamp(milliseconds(61'999)), "[01:01]");
  EXPECT_EQ(format_timestamp(milliseconds(3'599'999)), "[59:59]");
  EXPECT_EQ(format_timestamp(milliseconds(3'600'000)), "[1:00:00]");
  EXPECT_EQ(format_timestamp(milliseconds(3'661'000)), "[1:01:01]");
  EXPECT_EQ(format_timestamp(milliseconds(360'000'000)), "[100:00:00]");
}

TEST(RenderTranscriptText, OneLinePerParagraphWithBlankLinesBetween) {
  // No paragraphs give an empty text, without even a line end. A line feed inside a paragraph
  // becomes a space, which keeps each paragraph on one line.
  EXPECT_EQ(render_transcript_text({}), "");
  EXPECT_EQ(render_transcript_text(
                {{milliseconds(1500), "大家好。"}, {milliseconds(3'725'000), "two\nlines"}}),
            "[00:01] 大家好。\n\n[1:02:05] two lines\n");
}

}  // namespace
