// A student's first run with an expired cookie, as the guide leads there: the study page saved
// with its parts (a cards page of the one lesson that was open), the platform answering with its
// sign-in page. Nothing may be saved under another lesson's name, nothing saved as subtitles that
// is none, and a run after the cookie is fixed gets everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

const std::string SIGN_IN_PAGE = "<!DOCTYPE html><html><title>用户登录</title></html>";

nlohmann::json lesson_cards(const std::string& knowledge_id) {
  return {{"defaults", {{"knowledgeid", knowledge_id}}},
          {"attachments", {{{"type", "video"}, {"objectId", "o" + knowledge_id}, {"mid", 1}}}}};
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FirstRunSlow, AnExpiredCookieSavesNoLessonUnderAnothersNameAndNoSignInPageAsText) {
  CourseRun course;
  course.write_course_page({{"1", "第一课"}, {"2", "第二课"}, {"3", "第三课"}});
  course.folder.write("学生学习页面_files/cards.html",
                      "<script>mArg = " + lesson_cards("1").dump() + ";</script>");
  std::atomic<bool> cookie_fixed{false};  // read by the platform's thread
  course.platform.route(CARDS_PATH, [&cookie_fixed](const RecordedRequest& request) {
    return cookie_fixed ? Reply{200, cards_page_html(lesson_cards(request.param("knowledgeid")))}
                        : Reply{200, SIGN_IN_PAGE};
  });
  const std::string srt_url = course.platform.url("/track.srt");
  course.platform.route(RICH_ALLSUBTITLE_PATH, [srt_url](const RecordedRequest& request) {
    return Reply{200, R"([{"url":")" + srt_url + "?o=" + request.param("objectid") + R"("}])",
                 "application/json"};
  });
  course.platform.route("/track.srt", [&cookie_fixed](const RecordedRequest& request) {
    return cookie_fixed
               ? Reply{200, "1\n00:00:00,000 --> 00:00:01,000\n" + request.param("o") + "\n"}
               : Reply{200, SIGN_IN_PAGE};
  });

  const ProcessResult first = course.run();
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const std::vector<std::string> lines = first.out_lines();
  EXPECT_TRUE(has_line(lines, shown_path("[INFO] Saved subtitle to subtitles/第一课.txt")))
      << first.out;
  EXPECT_TRUE(has_line(lines, "[WARN] Could not locate mArg JSON for knowledge 2")) << first.out;
  EXPECT_TRUE(has_line(lines, "[WARN] Could not locate mArg JSON for knowledge 3")) << first.out;
  EXPECT_TRUE(has_line(lines, "[WARN] Failed to fetch SRT from " + srt_url + "?o=o1")) << first.out;
  EXPECT_FALSE(course.folder.exists("subtitles/第二课.txt"));
  EXPECT_FALSE(course.folder.exists("subtitles/第三课.txt"));
  EXPECT_FALSE(course.folder.exists("srt/第一课.srt")) << "a sign-in page is no subtitle text";

  cookie_fixed = true;
  const ProcessResult second = course.run({"--skip-existing"});
  ASSERT_EQ(second.exit_status, 0) << second.err;
  EXPECT_TRUE(has_line(second.out_lines(), shown_path("[INFO] Kept subtitles/第一课.txt")))
      << second.out;
  for (const char* id : {"1", "2", "3"}) {
    SCOPED_TRACE(id);
    const std::string title = std::string("第") +
                              (id[0] == '1'   ? "一"
                               : id[0] == '2' ? "二"
                                              : "三") +
                              "课";
    EXPECT_EQ(written_text(course.folder.read("srt/" + title + ".srt")),
              std::string("1\n00:00:00,000 --> 00:00:01,000\no") + id + "\n");
  }
}

}  // namespace
