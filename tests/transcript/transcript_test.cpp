#include "transcript/transcript.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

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

TEST(MakeParagraphs, JoinsTextsAndDropsRollingRepeats) {
  struct Case {
    const char* why;
    std::vector<std::string> texts;
    std::string expected;
  };
  const Case cases[] = {
      {"Latin words with a space", {"Hello", "world"}, "Hello world"},
      {"Han without", {"我们今天", "学习排序"}, "我们今天学习排序"},
      {"CJK punctuation without", {"你好，", "世界", "。"}, "你好，世界。"},
      {"kana and full-width forms without",
       {"これは", "ペン（ＡＢ）", "です"},
       "これはペン（ＡＢ）です"},
      {"CJK next to Latin with", {"我们用", "Python", "写程序"}, "我们用 Python 写程序"},
      {"Hangul with: Korean spaces its words", {"안녕하세요", "여러분"}, "안녕하세요 여러분"},
      {"repeat dropped, also when only white space differs",
       {"Hello", " Hello ", "world"},
       "Hello world"},
      {"rolling Latin keeps the new part",
       {"Hello", "Hello world", "Hello world, how", "Hello world, how are you"},
       "Hello world, how are you"},
      {"rolling CJK keeps the new part",
       {"大家好", "大家好我们今天", "大家好我们今天学习排序"},
       "大家好我们今天学习排序"},
      {"a prefix inside a word is no repeat", {"I", "It is"}, "I It is"},
      {"an older text may come again", {"yes", "no", "yes"}, "yes no yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describe(make_paragraphs(back_to_back(c.texts))),
              std::vector<std::string>{"0 " + c.expected});
  }
}

TEST(MakeParagraphs, EndsAParagraphAtAPauseOrAfterASentence) {
  // Texts of 60 code points, each different so that none is dropped as a repeat.
  const auto sentences = [](int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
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
  struct Case {
    const char* why;
    std::vector<Cue> cues;
    std::vector<long> expected_starts;
  };
  const Case cases[] = {
      {"a gap just short of 2 s",
       {{milliseconds(0), milliseconds(1000), "a"}, {milliseconds(2999), milliseconds(4000), "b"}},
       {0}},
      {"a gap of 2 s",
       {{milliseconds(0), milliseconds(1000), "a"}, {milliseconds(3000), milliseconds(4000), "b"}},
       {0, 3000}},
      {"an earlier long cue still showing",
       {{milliseconds(0), milliseconds(9000), "a"},
        {milliseconds(1000), milliseconds(2000), "b"},
        {milliseconds(5000), milliseconds(6000), "c"}},
       {0}},
      {"a dropped repeat fills the gap",
       {{milliseconds(0), milliseconds(1000), "hi"},
        {milliseconds(1000), milliseconds(3000), "hi"},
        {milliseconds(4000), milliseconds(5000), "there"}},
       {0}},
      {"under 300 code points", back_to_back(sentences(4)), {0}},
      {"a sentence end past 300 code points", back_to_back(sentences(6)), {0, 5000}},
      {"waits past 300 for a sentence end", back_to_back(with(sentences(7), 4, clause)), {0, 6000}},
      {"a sentence end before closing marks",
       back_to_back(with(sentences(6), 4, clause + "!”)")),
       {0, 5000}},
      {"code points, not bytes, are counted", back_to_back(chinese), {0, 5000}},
      {"1,000 code points end a paragraph without punctuation",
       back_to_back(unpunctuated),
       {0, 17000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(starts(make_paragraphs(c.cues)), c.expected_starts);
  }
}

TEST(FormatTimestamp, ShowsHoursFromOneHourOn) {
  EXPECT_EQ(format_timestamp(milliseconds(0)), "[00:00]");
  EXPECT_EQ(format_timestamp(milliseconds(-5)), "[00:00]");
  EXPECT_EQ(format_timestamp(milliseconds(61'999)), "[01:01]");
  EXPECT_EQ(format_timestamp(milliseconds(3'599'999)), "[59:59]");
  EXPECT_EQ(format_timestamp(milliseconds(3'600'000)), "[1:00:00]");
  EXPECT_EQ(format_timestamp(milliseconds(3'661'000)), "[1:01:01]");
  EXPECT_EQ(format_timestamp(milliseconds(360'000'000)), "[100:00:00]");
}

TEST(RenderTranscriptText, OneLinePerParagraphWithBlankLinesBetween) {
  EXPECT_EQ(render_transcript_text({}), "");
  EXPECT_EQ(render_transcript_text(
                {{milliseconds(1500), "大家好。"}, {milliseconds(3'725'000), "two\nlines"}}),
            "[00:01] 大家好。\n\n[1:02:05] two lines\n");
}

}  // namespace
