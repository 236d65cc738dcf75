/*
 * Checks the HTML page made from a course title, its lessons and optional chapters. Two tests
 * compare the whole body with exact text, so a changed tag, line break or note fails them. The
 * last one feeds markup and broken bytes in as titles and cue text, and searches the page for
 * their escaped form and for signs of outside resources. The head is checked in a few places, and
 * its style is not compared.
 */
#include "transcript/course_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// What follows the page's head and its style: the same document as course.md.
std::string body_of(const std::string& page) {
  // A page without the marker is returned whole, so that a failed comparison shows what was
  // rendered instead.
  const std::size_t body = page.find("<body>\n");
  return body == std::string::npos ? page : page.substr(body);
}

// The link back to the contents that follows each lesson's heading.
const std::string BACK = "<p class=\"back\"><a href=\"#contents\">↑ 目录</a></p>\n";

TEST(RenderCourseHtml, ShowsTheDocumentAsOnePage) {
  // One lesson with cues, one without a video, and one in the text state but with no cues. The
  // third counts as having no text, so the summary says 1 of 3 and names the other two.
  const std::vector<LessonTranscript> lessons = {
      {"第1课 导论",
       LessonState::text,
       {{milliseconds(0), "大家好。"}, {milliseconds(3'725'000), "Next."}}},
      {"第2课 练习", LessonState::no_video, {}},
      {"第3课 空白", LessonState::text, {}},
  };
  const std::string page = render_course_html("数据结构", lessons);
  EXPECT_TRUE(
      page.starts_with("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n"));
  EXPECT_NE(page.find("<title>数据结构</title>"), std::string::npos);
  // The second cue starts at 3,725,000 ms, which is 3,725 s or 1 h 2 min 5 s, and shows as
  // [1:02:05]; a time below one hour has minutes and seconds alone, as in [00:00]. Lessons without
  // text keep their place in the contents, marked with the class "none", and their section holds a
  // note in place of cues.
  EXPECT_EQ(body_of(page),
            "<body>\n"
            "<h1>数据结构</h1>\n"
            "<p>共 3 节课时，1 节有字幕文字；没有文字的课时：第2课 练习、第3课 空白。</p>\n"
            "<nav id=\"contents\">\n<h2>目录</h2>\n<ul>\n"
            "<li><a href=\"#lesson-1\">第1课 导论</a></li>\n"
            "<li class=\"none\"><a href=\"#lesson-2\">第2课 练习</a></li>\n"
            "<li class=\"none\"><a href=\"#lesson-3\">第3课 空白</a></li>\n"
            "</ul>\n</nav>\n"
            "<section id=\"lesson-1\">\n<h2>第1课 导论</h2>\n" +
                BACK +
                "<p><span class=\"t\">[00:00]</span> 大家好。</p>\n"
                "<p><span class=\"t\">[1:02:05]</span> Next.</p>\n"
                "</section>\n"
                "<section id=\"lesson-2\">\n<h2>第2课 练习</h2>\n" +
                BACK +
                "<p class=\"none\">（本课时没有视频）</p>\n"
                "</section>\n"
                "<section id=\"lesson-3\">\n<h2>第3课 空白</h2>\n" +
                BACK +
                "<p class=\"none\">（本课时的字幕没有文字）</p>\n"
                "</section>\n"
                "</body>\n</html>\n");
  // With no lessons, the contents list is left out along with the sections.
  EXPECT_EQ(body_of(render_course_html("C", {})),
            "<body>\n<h1>C</h1>\n<p>本课程没有课时。</p>\n</body>\n</html>\n");
}

// The course page's chapters head their lessons in the contents and the text; a lesson is numbered
// by its own title alone, however many lessons come before it.
TEST(RenderCourseHtml, HeadsEachChaptersLessonsWithIt) {
  const std::vector<LessonTranscript> lessons = {
      {"导言", LessonState::text, {{milliseconds(0), "a"}}},
      {"4.1 课程简介", LessonState::text, {{milliseconds(0), "b"}}},
      {"4.2 <练习>", LessonState::no_video, {}},
  };
  // The number is the index, from 0, of the lesson that the chapter stands before. With 1, the
  // first lesson comes ahead of the chapters and belongs to none; 3 equals the number of lessons,
  // so the second chapter stands last and holds none.
  const std::vector<ChapterHeading> chapters = {{"第四章 总结 & 复习", 1},
                                                {"第五章 （未开放）", 3}};
  // When there are chapters, lesson headings in the text go down from h2 to h3 and the chapters
  // take h2. The list in the contents is closed before each chapter heading, and a chapter without
  // lessons opens no new list. The ids of lessons and chapters are counted separately, each from
  // 1.
  EXPECT_EQ(body_of(render_course_html("C", lessons, chapters)),
            "<body>\n<h1>C</h1>\n"
            "<p>共 3 节课时，2 节有字幕文字；没有文字的课时：4.2 &lt;练习&gt;。</p>\n"
            "<nav id=\"contents\">\n<h2>目录</h2>\n<ul>\n"
            "<li><a href=\"#lesson-1\">导言</a></li>\n"
            "</ul>\n<h3><a href=\"#chapter-1\">第四章 总结 &amp; 复习</a></h3>\n<ul>\n"
            "<li><a href=\"#lesson-2\">4.1 课程简介</a></li>\n"
            "<li class=\"none\"><a href=\"#lesson-3\">4.2 &lt;练习&gt;</a></li>\n"
            "</ul>\n<h3><a href=\"#chapter-2\">第五章 （未开放）</a></h3>\n"
            "</nav>\n"
            "<section id=\"lesson-1\">\n<h3>导言</h3>\n" +
                BACK +
                "<p><span class=\"t\">[00:00]</span> a</p>\n</section>\n"
                "<h2 class=\"chapter\" id=\"chapter-1\">第四章 总结 &amp; 复习</h2>\n"
                "<section id=\"lesson-2\">\n<h3>4.1 课程简介</h3>\n" +
                BACK +
                "<p><span class=\"t\">[00:00]</span> b</p>\n</section>\n"
                "<section id=\"lesson-3\">\n<h3>4.2 &lt;练习&gt;</h3>\n" +
                BACK +
                "<p class=\"none\">（本课时没有视频）</p>\n</section>\n"
                "<h2 class=\"chapter\" id=\"chapter-2\">第五章 （未开放）</h2>\n"
                "</body>\n</html>\n");
}

TEST(RenderCourseHtml, EscapesEveryTextFromOutsideAndFetchesNothing) {
  // Tries to close the title element, then adds a script, an image with an event handler, an
  // ampersand and both kinds of quotes.
  const std::string hostile = "</title><script>alert(1)</script><img src=x onerror=y> & \"'";
  // The second title mixes a line feed, a control character and a byte that is not valid UTF-8.
  // Its literal is split after \x01 because the c that follows would otherwise be read as one more
  // hexadecimal digit.
  const std::string page =
      render_course_html(hostile, {{hostile, LessonState::text, {{milliseconds(0), hostile}}},
                                   {"a\nb\x01"
                                    "c\xFF",
                                    LessonState::failed,
                                    {}}});
  const std::string escaped =
      "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=y&gt; &amp; "
      "&quot;&#39;";
  // The same text must come out escaped in the three places checked here: the page title, the
  // lesson's heading and the cue.
  EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h2>" + escaped + "</h2>"), std::string::npos);
  EXPECT_NE(page.find("</span> " + escaped + "</p>"), std::string::npos);
  // The line feed and the control character each become a space, and the invalid byte disappears.
  EXPECT_NE(page.find("<h2>a b c</h2>"), std::string::npos) << "one line, valid UTF-8";
  // The escaped text still contains the characters src=x, so the search for that attribute
  // includes the opening quote. The tag names are searched with their "<", which the escaped text
  // no longer has.
  for (const char* outside : {"<script", "<img", "<link", "src=\"", "url(", "@import", "http"}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(page.find(outside), std::string::npos);
  }
}

}  // namespace
