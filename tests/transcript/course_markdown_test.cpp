/*
 * Checks the Markdown document made from a course title, its lessons and optional chapters, by
 * comparing the whole text. The first tests cover the summary line, the note for each kind of
 * lesson without text, and the heading levels with and without chapters. The last runs a table of
 * titles through the renderer, to fix which characters get a backslash and which stay as written.
 */
#include "transcript/course_markdown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using State = LessonState;

TEST(RenderCourseMarkdown, ListsEveryLessonInTheGivenOrder) {
  // The fifth lesson is in the text state but has no cues. It gets the same note as the no_text
  // lesson after it, and both are listed as without text, which leaves 1 of 6. The cue at 65,000
  // ms shows as 01:05.
  const std::vector<LessonTranscript> lessons = {
      {"第1课 导论", State::text, {{milliseconds(0), "大家好。"}, {milliseconds(65'000), "Next."}}},
      {"第2课 练习", State::no_video, {}},
      {"第3课 实验", State::no_subtitles, {}},
      {"第4课 复习", State::failed, {}},
      {"第5课 空白", State::text, {}},
      {"第6课 无字", State::no_text, {}},
  };
  EXPECT_EQ(render_course_markdown("数据结构", lessons),
            "# 数据结构\n"
            "\n"
            "共 6 节课时，1 节有字幕文字；没有文字的课时：第2课 练习、第3课 实验、第4课 复习、"
            "第5课 空白、第6课 无字。\n"
            "\n"
            "## 第1课 导论\n"
            "\n"
            "[00:00] 大家好。\n"
            "\n"
            "[01:05] Next.\n"
            "\n"
            "## 第2课 练习\n"
            "\n"
            "（本课时没有视频）\n"
            "\n"
            "## 第3课 实验\n"
            "\n"
            "（本课时没有字幕）\n"
            "\n"
            "## 第4课 复习\n"
            "\n"
            "（本课时的字幕未能下载）\n"
            "\n"
            "## 第5课 空白\n"
            "\n"
            "（本课时的字幕没有文字）\n"
            "\n"
            "## 第6课 无字\n"
            "\n"
            "（本课时的字幕没有文字）\n");
}

TEST(RenderCourseMarkdown, SaysSoWhenEveryLessonHasText) {
  // With no lesson to list, the summary takes another wording instead of ending in an empty list.
  EXPECT_EQ(render_course_markdown("C", {{"a", State::text, {{milliseconds(0), "x"}}},
                                         {"b", State::text, {{milliseconds(0), "y"}}}}),
            "# C\n\n全部 2 节课时都有字幕文字。\n\n## a\n\n[00:00] x\n\n## b\n\n[00:00] y\n");
  EXPECT_EQ(render_course_markdown("C", {}), "# C\n\n本课程没有课时。\n");
}

TEST(RenderCourseMarkdown, HeadsEachChaptersLessonsWithIt) {
  // Lesson headings go down to ### so that chapters can take ##. The second chapter's index, 2,
  // equals the number of lessons, so its heading ends the document with nothing below it.
  EXPECT_EQ(
      render_course_markdown(
          "C", {{"导言", State::text, {{milliseconds(0), "x"}}}, {"1.1 a", State::no_video, {}}},
          {{"第一章", 1}, {"第二章", 2}}),
      "# C\n\n共 2 节课时，1 节有字幕文字；没有文字的课时：1.1 a。\n\n### 导言\n\n[00:00] x\n"
      "\n## 第一章\n\n### 1.1 a\n\n（本课时没有视频）\n\n## 第二章\n");
}

TEST(RenderCourseMarkdown, KeepsTitlesOnOneLineAndFreeOfMarkup) {
  struct Case {
    const char* why;
    std::string title;
    std::string heading;
  };
  // Line breaks and control characters turn into one space each and are not merged, so CR LF
  // leaves two. A backslash goes in just where Markdown would see markup: the star in "2 * 3"
  // stays, the one in "*args" does not. For a link, escaping the bracket before "(" is enough. In
  // "Lesson ##" the first # is escaped, as it would otherwise close the heading, while "C#" has no
  // space before it and stays. Literals are split after \x1B and \xFF so that the next letter is
  // not read as a hexadecimal digit.
  const Case cases[] = {
      {"Chinese punctuation left alone", "第1章：排序（上）——《算法》#1",
       "第1章：排序（上）——《算法》#1"},
      {"line breaks and control characters",
       "a\nb\r\nc\td\x1B"
       "e\u2028f",
       "a b  c d e f"},
      {"white space at the ends", "\u3000 title \n", "title"},
      {"nothing left", " \n ", "（无标题）"},
      {"markup characters", "__init__ *args [link](x) <b> `code` ~x~ a\\*b",
       "\\_\\_init\\_\\_ \\*args [link\\](x) \\<b> \\`code\\` \\~x\\~ a\\\\\\*b"},
      {"what Markdown reads as text stays as written, for a plain-text reader",
       "snake_case 2 * 3 [补充] a_b_c C:\\Users\\x <= 1 ~约 `单个",
       "snake_case 2 * 3 [补充] a_b_c C:\\Users\\x <= 1 ~约 `单个"},
      {"emphasis beside Chinese text and punctuation", "第*一*章 （_注_）",
       "第\\*一\\*章 （\\_注\\_）"},
      {"leading block markup stays inside the heading", "# > - + 1. =", "# > - + 1. ="},
      {"an entity but not a lone ampersand", "A&B &amp; & &#35; &#x23; &x",
       "A&B \\&amp; & \\&#35; \\&#x23; &x"},
      {"a closing sequence of #", "Lesson ##", "Lesson \\##"},
      {"only #", "###", "\\###"},
      {"# ending a word", "C#", "C#"},
      {"invalid UTF-8 dropped",
       "a\xFF"
       "b",
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The title serves as both the course's and the lesson's name, so one case checks it in three
    // places: the top heading, the summary and the lesson's heading.
    EXPECT_EQ(render_course_markdown(c.title, {{c.title, State::failed, {}}}),
              "# " + c.heading + "\n\n共 1 节课时，0 节有字幕文字；没有文字的课时：" + c.heading +
                  "。\n\n## " + c.heading + "\n\n（本课时的字幕未能下载）\n");
  }
}

}  // namespace
