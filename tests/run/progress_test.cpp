#include "run/progress.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The built-in course, asked for by a page of the same course.
const Course COURSE = make_course(Settings{});
const CoursePage SAME_COURSE{{{"1", "Intro", "256005147", "129437493"}}, "441843723", ""};
// A page of another course, with and without its cpi.
const CoursePage OTHER_COURSE{{{"1", "Intro", "111", "222"}}, "333", ""};
const CoursePage OTHER_COURSE_WITHOUT_CPI{{{"1", "Intro", "111", "222"}}, "", ""};
// Another course's page as a browser's single-file save keeps it: no handler calls, its address.
const CoursePage OTHER_COURSE_SAVED_WITHOUT_HANDLERS{
    {{"1", "Intro"}}, "", "", "https://x/study?courseId=111&clazzid=222&cpi=333"};

// The course a run makes from COURSE_URL, the identifier settings and the page.
Course course_from(const char* course_url, const char* courseid, const CoursePage& page) {
  Settings settings;
  settings.course_url = course_url;
  settings.courseid = courseid;
  return make_course(settings, page.cpi, page.address);
}
const char DEMO_COURSE_URL[] = "https://x/study?courseId=256005147&clazzid=129437493&cpi=441843723";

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
  progress.track_list_empty("Intro");
  const std::vector<std::string> lines = progress.summary(COURSE, SAME_COURSE);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "小结: 处理课时 5 节, 保存字幕列表 2 个 (另保留 1 个), 无字幕列表的视频 1 个, "
            "无视频的课时 1 节, 无数据的课时 1 节");
  EXPECT_TRUE(lines[1].starts_with(
      "      保存 SRT 文件 1 个 (另保留 1 个), 失败 1 个, 空字幕列表 1 个 (Intro), 用时 "))
      << lines[1];
}

TEST(Progress, SummaryNamesTheFirstEmptyTrackLists) {
  Progress progress(true);
  for (const char* name : {"A", "B", "C", "D"}) {
    progress.track_list_empty(name);
  }
  const std::vector<std::string> lines = progress.summary(COURSE, SAME_COURSE);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(", 空字幕列表 4 个 (A, B, C 等), "), std::string::npos) << lines[1];
}

TEST(Progress, HintsNameTheCauseTheRunShows) {
  struct Case {
    const char* why;
    std::function<void(Progress&)> run;
    Course course;    // the course the settings and COURSE_URL name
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
       COURSE,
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
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 平台有 2 次返回了登录页面, Cookie 可能已过期"}},
      {"sign-in pages without a cookie: no word of expiry",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(true);
       },
       COURSE,
       SAME_COURSE,
       false,
       {"提示: 这次运行没有发送任何 Cookie: 请在 .env 中设置 CHAOXING_COOKIE"}},
      {"no data at all: cookie and course settings",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 没有一节课时取得数据: 请检查 Cookie 和课程设置; "
        "最简单的办法是把浏览器地址栏里学习页面"
        "的网址写进 .env: COURSE_URL=网址"}},
      {"a page of another course without COURSE_URL: its own course is asked for",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       course_from("", "", OTHER_COURSE),
       OTHER_COURSE,
       true,
       {"提示: 没有一节课时取得数据"}},
      {"COURSE_URL names another course than the page",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       course_from(DEMO_COURSE_URL, "", OTHER_COURSE),
       OTHER_COURSE,
       true,
       {"提示: 课程页面属于 courseid=111 clazzid=222 cpi=333, 而请求使用的是 courseid=256005147 "
        "clazzid=129437493 cpi=441843723 (来自 COURSE_URL): 请改正或删去 .env 里的 COURSE_URL "
        "(课程编号就会从课程页面读取); 或者设置 CHAOXING_COURSEID=111 CHAOXING_CLAZZID=222 "
        "CHAOXING_CPI=333"}},
      {"a setting names another course than a page without cpi: the hint says where to find it",
       [&](Progress& p) { p.lesson_started(1, 1, lesson); },
       course_from("", "8", OTHER_COURSE_WITHOUT_CPI),
       OTHER_COURSE_WITHOUT_CPI,
       true,
       {"提示: 课程页面属于 courseid=111 clazzid=222, 而请求使用的是 courseid=8 clazzid=222 "
        "cpi=441843723 (来自 CHAOXING_COURSEID): 请改正或删去 .env 里的 CHAOXING_COURSEID "
        "(课程编号就会从课程页面读取); 或者设置 CHAOXING_COURSEID=111 CHAOXING_CLAZZID=222 和 "
        "CHAOXING_CPI (学习页面网址中 cpi= 后的数字)"}},
      {"the saved cards page served several lessons",
       [&](Progress& p) {
         p.lesson_started(1, 2, lesson);
         p.saved_cards_used();
         p.track_list_saved();
         p.lesson_started(2, 2, lesson);
         p.saved_cards_used();
         p.track_list_saved();
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 已保存的 学生学习页面_files/cards.html 只属于一节课时, 却被用于 2 节课时"}},
      {"some lessons without mArg: why, and how to go on with a double click too",
       [&](Progress& p) {
         p.lesson_started(1, 2, lesson);
         p.lesson_without_marg();
         p.lesson_without_data(false);
         p.lesson_started(2, 2, lesson);
         p.track_list_saved();
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 1 节课时的回答里没有课时数据 (Could not locate mArg JSON): 多半是这些章节还没有开放 "
        "(比如要先学完前面的课时), 也可能是 Cookie 已过期; 在浏览器里能看到这些课时的视频后, 用 "
        "--skip-existing 再运行 (双击运行时: 在 .env 里写一行 COURSESUBS_SKIP_EXISTING=1), "
        "已保存的文件会保留"}},
      {"every lesson without mArg: the warning named, the cause left to the hint before",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.lesson_without_marg();
         p.lesson_without_data(false);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 没有一节课时取得数据", "提示: [WARN] Could not locate mArg JSON 是说"}},
      {"failed track-list downloads",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.video_without_track_list();
         p.track_list_failed();
         p.video_without_track_list();
         p.track_list_failed();
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 2 个视频没有取到字幕列表 (Subtitle download failed): 多半是这些视频本来就没有字幕"}},
      {"sign-in pages in the SRT phase: the cookie expired during the run",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.track_list_saved();
         p.srt_failed();
         p.srt_sign_in_page();
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 下载字幕文字时学习通有 1 次返回了登录页面 (Failed to fetch SRT): Cookie "
        "在运行中过期了; "
        "请在浏览器中登录后重新复制 Cookie (CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE), 用 "
        "--skip-existing 再运行 (双击运行时: 在 .env 里写一行 COURSESUBS_SKIP_EXISTING=1)"}},
      {"a settings file under another name: said first, the hints after it mean that file",
       [&](Progress& p) {
         Settings settings;
         settings.misnamed_dotenv = ".env.txt";
         p.settings_read(settings);
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       COURSE,
       SAME_COURSE,
       false,
       {"提示: 这次没有读取 .env.txt (程序只读名为 .env 的文件), 它里面的设置都没有用上: "
        "请把它改名为 "
        ".env 后再运行",
        "提示: 这次运行没有发送任何 Cookie"}},
      {"a cookies file in JSON: that, not the bare advice to set what is set",
       [&](Progress& p) {
         Settings settings;
         settings.cookie_file = "cookies.txt";
         settings.cookie_file_format = CookieFileFormat::json;
         p.settings_read(settings);
         p.lesson_started(1, 1, lesson);
         p.lesson_without_data(false);
       },
       COURSE,
       SAME_COURSE,
       false,
       {"提示: cookies.txt 不是 Netscape 格式的 cookies.txt (是 JSON 格式的导出), 其中的 Cookie "
        "一个也没有读到: 请在浏览器扩展里选 Netscape (或 cookies.txt) 格式重新导出, 或者改用 "
        "CHAOXING_COOKIE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Progress progress(true);
    progress.set_session_has_cookies(c.session_has_cookies);
    c.run(progress);
    const std::vector<std::string> lines = progress.summary(c.course, c.page);
    ASSERT_EQ(lines.size(), 2 + c.hints.size());
    for (std::size_t i = 0; i < c.hints.size(); ++i) {
      EXPECT_TRUE(lines[2 + i].starts_with(c.hints[i])) << lines[2 + i];
    }
  }
  Progress hidden(false);
  hidden.lesson_without_data(true);
  EXPECT_TRUE(hidden.summary(COURSE, SAME_COURSE).empty()) << "nothing when not shown";
}

TEST(OtherCourseWarning, NamesBothCoursesAndWhatTheRequestsUse) {
  struct Case {
    const char* why;
    Course course;
    CoursePage page;
    const char* expected;  // nullptr: no warning
  };
  const Case cases[] = {
      {"the page's own course", course_from("", "", OTHER_COURSE), OTHER_COURSE, nullptr},
      {"COURSE_URL of the page's course", course_from(DEMO_COURSE_URL, "", SAME_COURSE),
       SAME_COURSE, nullptr},
      {"COURSE_URL of another course", course_from(DEMO_COURSE_URL, "", OTHER_COURSE), OTHER_COURSE,
       "课程页面里的课时属于 courseid=111 clazzid=222, 而 COURSE_URL 指的是另一门课: 请求使用 "
       "courseid=256005147 (COURSE_URL) clazzid=129437493 (COURSE_URL); 要用课程页面的课程, "
       "请改正或删去 .env 里的 COURSE_URL"},
      {"a setting of another course, the class from the page", course_from("", "8", OTHER_COURSE),
       OTHER_COURSE,
       "课程页面里的课时属于 courseid=111 clazzid=222, 而 CHAOXING_COURSEID 指的是另一门课: "
       "请求使用 courseid=8 (CHAOXING_COURSEID) clazzid=222 (课程页面); 要用课程页面的课程, "
       "请改正或删去 .env 里的 CHAOXING_COURSEID"},
      {"only the cpi differs: the same course", course_from("https://x/s?cpi=9", "", OTHER_COURSE),
       OTHER_COURSE, nullptr},
      {"a page without lessons", course_from(DEMO_COURSE_URL, "", CoursePage{}), CoursePage{},
       nullptr},
      {"a page saved without handlers: its address names its course",
       course_from("", "", OTHER_COURSE_SAVED_WITHOUT_HANDLERS),
       OTHER_COURSE_SAVED_WITHOUT_HANDLERS, nullptr},
      {"COURSE_URL of another course than the page's address",
       course_from(DEMO_COURSE_URL, "", OTHER_COURSE_SAVED_WITHOUT_HANDLERS),
       OTHER_COURSE_SAVED_WITHOUT_HANDLERS,
       "课程页面的网址属于 courseid=111 clazzid=222, 而 COURSE_URL 指的是另一门课: 请求使用 "
       "courseid=256005147 (COURSE_URL) clazzid=129437493 (COURSE_URL); 要用课程页面的课程, "
       "请改正或删去 .env 里的 COURSE_URL"},
      {"a setting of another course, the class from the page's address",
       course_from("", "8", OTHER_COURSE_SAVED_WITHOUT_HANDLERS),
       OTHER_COURSE_SAVED_WITHOUT_HANDLERS,
       "课程页面的网址属于 courseid=111 clazzid=222, 而 CHAOXING_COURSEID 指的是另一门课: "
       "请求使用 courseid=8 (CHAOXING_COURSEID) clazzid=222 (课程页面的网址); 要用课程页面的课程, "
       "请改正或删去 .env 里的 CHAOXING_COURSEID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(other_course_warning(c.course, c.page),
              c.expected == nullptr ? std::nullopt : std::optional<std::string>(c.expected));
  }
}

}  // namespace
