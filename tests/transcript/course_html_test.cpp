#include "transcript/course_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// What follows the page's head and its style: the same document as course.md.
std::string body_of(const std::string& page) {
  const std::size_t body = page.find("<body>\n");
  return body == std::string::npos ? page : page.substr(body);
}

TEST(RenderCourseHtml, ShowsTheDocumentAsOnePage) {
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
  EXPECT_EQ(body_of(page),
            "<body>\n"
            "<h1>数据结构</h1>\n"
            "<p>共 3 节课时，1 节有字幕文字；没有文字的课时：第2课 练习、第3课 空白。</p>\n"
            "<nav>\n<h2>目录</h2>\n<ol>\n"
            "<li><a href=\"#lesson-1\">第1课 导论</a></li>\n"
            "<li class=\"none\"><a href=\"#lesson-2\">第2课 练习</a></li>\n"
            "<li class=\"none\"><a href=\"#lesson-3\">第3课 空白</a></li>\n"
            "</ol>\n</nav>\n"
            "<section id=\"lesson-1\">\n<h2>第1课 导论</h2>\n"
            "<p><span class=\"t\">[00:00]</span> 大家好。</p>\n"
            "<p><span class=\"t\">[1:02:05]</span> Next.</p>\n"
            "</section>\n"
            "<section id=\"lesson-2\">\n<h2>第2课 练习</h2>\n"
            "<p class=\"none\">（本课时没有视频）</p>\n"
            "</section>\n"
            "<section id=\"lesson-3\">\n<h2>第3课 空白</h2>\n"
            "<p class=\"none\">（本课时的字幕没有文字）</p>\n"
            "</section>\n"
            "</body>\n</html>\n");
  EXPECT_EQ(body_of(render_course_html("C", {})),
            "<body>\n<h1>C</h1>\n<p>本课程没有课时。</p>\n</body>\n</html>\n");
}

TEST(RenderCourseHtml, EscapesEveryTextFromOutsideAndFetchesNothing) {
  const std::string hostile = "</title><script>alert(1)</script><img src=x onerror=y> & \"'";
  const std::string page =
      render_course_html(hostile, {{hostile, LessonState::text, {{milliseconds(0), hostile}}},
                                   {"a\nb\x01"
                                    "c\xFF",
                                    LessonState::failed,
                                    {}}});
  const std::string escaped =
      "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=y&gt; &amp; "
      "&quot;&#39;";
  EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h2>" + escaped + "</h2>"), std::string::npos);
  EXPECT_NE(page.find("</span> " + escaped + "</p>"), std::string::npos);
  EXPECT_NE(page.find("<h2>a b c</h2>"), std::string::npos) << "one line, valid UTF-8";
  for (const char* outside : {"<script", "<img", "<link", "src=\"", "url(", "@import", "http"}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(page.find(outside), std::string::npos);
  }
}

}  // namespace
