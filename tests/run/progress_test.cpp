#include "run/progress.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The built-in course, asked for by a page of the same course.
const Course COURSE = make_course(Settings{});
const CoursePage SAME_COURSE{{}, "256005147", "129437493", "441843723", ""};

TEST(Progress, SummaryCountsEveryOutcome) {
  Progress progress(true);
  const KnowledgeEntry lesson{"1", "Intro"};
  for (std::size_t i = 1; i <= 5; ++i) {
    progress.lesson_started(i, 5, lesson);
  }
  progress.track_list_saved();
  progress.track_list_saved();
  progress.track_list_kept();
  progress.video_without_track_list();
  progress.lesson_without_video();
  progress.lesson_without_data(false);
  progress.srt_saved();
  progress.srt_kept();
  progress.srt_failed();
  progress.track_list_empty();
  const std::vector<std::string> lines = progress.summary(COURSE, SAME_COURSE);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "小结: 处理课时 5 节, 保存字幕列表 2 个 (另保留 1 个), 无字幕列表的视频 1 个, "
            "无视频的课时 1 节, 无数据的课时 1 节");
  EXPECT_TRUE(lines[1].starts_with(
      "      保存 SRT 文件 1 个 (另保留 1 个), 失败 1 个, 空字幕列表 1 个, 用时 "))
      << lines[1];
}

TEST(Progress, HintsNameTheCauseTheRunShows) {
  struct Case {
    const char* why;
    std::function<void(Progress&)> run;
    CoursePage page;  // the course the study page names
    bool session_has_cookies;
    std::vector<std::string> hints;  // the starts of the hint lines, in order
  };
  const KnowledgeEntry lesson{"1", "Intro"};
  const Case cases[] = {
      {"a good run has none",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.track_list_saved();
       },
       SAME_COURSE,
       true,
       {}},
      {"sign-in pages: the cookie",
       [&](Progress& p) {
         p.lesson_started(1, 2, lesson);
         p.lesson_without_data(true);
         p.lesson_started(2, 2, lesson);
         p.lesson_without_data(true);
       },
       SAME_COURSE,
       true,
       {"提示: 平台有 2 次返回了登录页面, Cookie 可能已过期"}},
      {"sign-in pages without a cookie: no word of expiry",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(true);
       },
       SAME_COURSE,
       false,
       {"提示: 这次运行没有发送任何 Cookie: 请在 .env 中设置 CHAOXING_COOKIE"}},
      {"no data at all: cookie and course settings",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       SAME_COURSE,
       true,
       {"提示: 没有一节课时取得数据: 请检查 Cookie 和课程设置; "
        "最简单的办法是把浏览器地址栏里学习页面"
        "的网址写进 .env: COURSE_URL=网址"}},
      {"the page names another course",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       {{}, "111", "222", "333", ""},
       true,
       {"提示: 课程页面属于 courseid=111 clazzid=222 cpi=333, 而请求使用的是 courseid=256005147 "
        "clazzid=129437493 cpi=441843723: 最简单的办法是把浏览器地址栏里学习页面的网址写进 .env: "
        "COURSE_URL=网址; 或者设置 CHAOXING_COURSEID=111 CHAOXING_CLAZZID=222 CHAOXING_CPI=333"}},
      {"a page without cpi: the hint says where to find it",
       [&](Progress& p) { p.lesson_started(1, 1, lesson); },
       {{}, "111", "222", "", ""},
       true,
       {"提示: 课程页面属于 courseid=111 clazzid=222, 而请求使用的是 courseid=256005147 "
        "clazzid=129437493 cpi=441843723: 最简单的办法是把浏览器地址栏里学习页面的网址写进 .env: "
        "COURSE_URL=网址; 或者设置 CHAOXING_COURSEID=111 CHAOXING_CLAZZID=222 和 CHAOXING_CPI "
        "(学习页面网址中 cpi= 后的数字)"}},
      {"the saved cards page served several lessons",
       [&](Progress& p) {
         p.lesson_started(1, 2, lesson);
         p.saved_cards_used();
         p.track_list_saved();
         p.lesson_started(2, 2, lesson);
         p.saved_cards_used();
         p.track_list_saved();
       },
       SAME_COURSE,
       true,
       {"提示: 已保存的 学生学习页面_files/cards.html 只属于一节课时, 却被用于 2 节课时"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Progress progress(true);
    progress.set_session_has_cookies(c.session_has_cookies);
    c.run(progress);
    const std::vector<std::string> lines = progress.summary(COURSE, c.page);
    ASSERT_EQ(lines.size(), 2 + c.hints.size());
    for (std::size_t i = 0; i < c.hints.size(); ++i) {
      EXPECT_TRUE(lines[2 + i].starts_with(c.hints[i])) << lines[2 + i];
    }
  }
  Progress hidden(false);
  hidden.lesson_without_data(true);
  EXPECT_TRUE(hidden.summary(COURSE, SAME_COURSE).empty()) << "nothing when not shown";
}

}  // namespace
