#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "coursesubs_version.hpp"
#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

const std::string COURSE_PAGE = "学生学习页面.html";

// A course of one lesson whose cards answer 404, so a run that gets past start-up ends quickly.
const std::string ONE_LESSON_PAGE = course_page_html({{"333", "Intro"}});

const std::vector<std::string> AFTER_START_UP = {
    "[INFO] Loaded 2 cookies from environment",
    "[INFO] Processing Intro (knowledge 333)",
    "[WARN] Failed to load cards for knowledge 333: HTTP 404",
};

std::vector<std::string> lines(std::vector<std::string> head,
                               const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

TEST(Startup, StopsWhenThereIsNoCoursePageAndNoUrl) {
  for (const char* course_url : {"", " \t\u3000"}) {
    SCOPED_TRACE(course_url);
    CourseRun course;
    course.env["COURSE_URL"] = course_url;
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "学生学习页面.html not found, 且未配置 COURSE_URL\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(course.platform.requests().empty());
  }
}

// Notepad's ".env.txt" holds the COURSE_URL that would have found the page: the stop must not
// come without a word about it. With --list, standard output holds only lessons.
TEST(Startup, TellsOfADotenvSavedAsTextBeforeItStops) {
  const std::string warning =
      "[WARN] 没有找到 .env, 但有 .env.txt: Windows 可能把扩展名藏起来了, 请把它改名为 .env "
      "(它的设置这次没有读取)\n";
  const std::string stop = "学生学习页面.html not found, 且未配置 COURSE_URL\n";
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "--list" : "a run");
    CourseRun course;
    course.env.erase("COURSE_URL");
    course.folder.write(".env.txt", "COURSE_URL=" + course.platform.url("/course") + "\n");
    const ProcessResult result =
        course.run(list ? std::vector<std::string>{"--list"} : std::vector<std::string>{});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, list ? "" : warning);
    EXPECT_EQ(result.err, list ? warning + stop : stop);
    EXPECT_TRUE(course.platform.requests().empty());
  }
}

TEST(Startup, DownloadsTheCoursePageAndReadsTheCatalogueFromTheFile) {
  CourseRun course;
  course.platform.route("/course", Reply{200, ONE_LESSON_PAGE});
  const std::string course_url =
      course.platform.url("/course?courseid=265608653&clazzid=151187867");  // the page's course
  course.env["COURSE_URL"] = "  " + course_url + " ";

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines(),
            lines({"[INFO] 本地HTML不存在，自动下载课程页面: " + course_url,
                   "[INFO] 已保存课程页面到 学生学习页面.html", "[INFO] Found 1 lessons"},
                  AFTER_START_UP));
  EXPECT_EQ(course.folder.read(COURSE_PAGE), ONE_LESSON_PAGE);
  const RecordedRequest download = course.platform.requests_to("/course").at(0);
  EXPECT_EQ(download.query, "courseid=265608653&clazzid=151187867");
  EXPECT_EQ(download.referer, course_url);
  EXPECT_NE(download.user_agent.find("Chrome/127.0"), std::string::npos);
  EXPECT_NE(download.cookie.find("token=secret"), std::string::npos);
}

TEST(Startup, StopsWhenTheDownloadGivesNoPage) {
  struct Case {
    Reply reply;
    const char* expected_error;
  };
  const Case cases[] = {
      {Reply{200, ""}, "下载课程页面失败: HTTP 200\n"},
      {Reply{403, "forbidden"}, "下载课程页面失败: HTTP 403\n"},
      {Reply{404, "<html>missing</html>"}, "下载课程页面失败: HTTP 404\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_error);
    CourseRun course;
    course.platform.route("/course", c.reply);
    course.env["COURSE_URL"] = course.platform.url("/course");
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.expected_error);
    EXPECT_FALSE(course.folder.exists(COURSE_PAGE));
  }
}

TEST(Startup, FollowsARedirectWithoutTakingCookiesToAForeignHost) {
  CourseRun course;
  course.platform.route(
      "/course",
      Reply{302, "", "text/plain", {{"Location", course.platform.url("/moved", "localhost")}}});
  course.platform.route("/moved", Reply{200, ONE_LESSON_PAGE});
  course.env["COURSE_URL"] = course.platform.url("/course");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.folder.read(COURSE_PAGE), ONE_LESSON_PAGE);
  EXPECT_NE(course.platform.requests_to("/course").at(0).cookie, "");
  EXPECT_EQ(course.platform.requests_to("/moved").at(0).cookie, "");
}

TEST(Startup, SendsCookiesToTheCourseUrlsHostOutsideThePlatform) {
  CourseRun course;
  course.platform.route("/course", Reply{200, ONE_LESSON_PAGE});
  course.env["COURSE_URL"] = course.platform.url("/course", "localhost");
  course.env["CHAOXING_ORIGIN"] = course.platform.url("", "127.0.0.1");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const RecordedRequest download = course.platform.requests_to("/course").at(0);
  EXPECT_EQ(download.host, "localhost");
  EXPECT_NE(download.cookie.find("uid=42"), std::string::npos);
}

TEST(Startup, UsesAnExistingCoursePageUnchanged) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  course.env["COURSE_URL"] = course.platform.url("/course");
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines(), lines({"[INFO] Found 1 lessons"}, AFTER_START_UP));
  EXPECT_TRUE(course.platform.requests_to("/course").empty());
}

// A downloaded sign-in page once stuck as the course page: every later run stopped the same way.
TEST(Startup, SetsADownloadedPageWithoutLessonsAsideAndDownloadsAgain) {
  CourseRun course;
  const std::string login_page = "<!DOCTYPE html><html><title>用户登录</title></html>";
  course.platform.route("/course", Reply{200, login_page});
  course.env["COURSE_URL"] = course.platform.url("/course");

  for (int run = 0; run < 2; ++run) {
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(
        result.err.starts_with("No knowledge entries found in saved HTML\n下载到的页面里没"
                               "有课时"))
        << result.err;
    EXPECT_NE(result.err.find("已改存为 学生学习页面.no-lessons.html，下次运行会重新下载"),
              std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(course.folder.exists(COURSE_PAGE));
  EXPECT_EQ(course.folder.read("学生学习页面.no-lessons.html"), login_page);
  EXPECT_EQ(course.platform.requests_to("/course").size(), 2u) << "downloaded again";

  course.platform.route("/course", Reply{200, ONE_LESSON_PAGE});
  EXPECT_EQ(course.run().exit_status, 0) << "the page comes once the cookie is right";
  EXPECT_TRUE(course.folder.exists(COURSE_PAGE));
}

TEST(Startup, AStudyPageTheStudentSavedStaysEvenWithoutLessons) {
  CourseRun course;
  course.folder.write(COURSE_PAGE, "<html>no lessons here</html>");
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "No knowledge entries found in saved HTML\n");
  EXPECT_TRUE(course.folder.exists(COURSE_PAGE));
}

TEST(Startup, NamesAPageSavedUnderAnotherName) {
  CourseRun course;
  course.folder.write("学习进度页面.html", ONE_LESSON_PAGE);
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "学生学习页面.html not found, 且未配置 COURSE_URL\n"
            "文件夹里有 学习进度页面.html：如果它就是课程的学习页面，请把它改名为 "
            "学生学习页面.html 后再运行\n");
}

TEST(Startup, ReadsSettingsFromTheDotenvFileButTheEnvironmentWins) {
  CourseRun course;
  course.platform.route("/course", Reply{200, ONE_LESSON_PAGE});
  course.env.erase("CHAOXING_COOKIE");
  course.folder.write(
      ".env",
      "\xEF\xBB\xBF# course settings\r\nexport COURSE_URL=\"" + course.platform.url("/course") +
          "\"\r\nCHAOXING_COOKIE='a=1; b=2; c=3'\r\nCHAOXING_ORIGIN=http://ignored.invalid\r\n");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(course.folder.exists(COURSE_PAGE));
  const std::vector<std::string> out = result.out_lines();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[3], "[INFO] Loaded 3 cookies from environment");
}

TEST(Startup, EndsWithADiagnosticOnFailuresItCannotHandle) {
  struct Case {
    const char* why;
    std::function<void(CourseRun&)> arrange;
    const char* expected_in_error;
  };
  const Case cases[] = {
      {"course page not UTF-8",
       [](CourseRun& c) {
         c.folder.write(COURSE_PAGE, "<span class=\"posCatalog_name\">\xFF</span>");
       },
       "UTF-8"},
      {"course page is a folder",
       [](CourseRun& c) { std::filesystem::create_directory(c.folder.path() / COURSE_PAGE); },
       COURSE_PAGE.c_str()},
      {".env is a folder",
       [](CourseRun& c) { std::filesystem::create_directory(c.folder.path() / ".env"); }, ".env"},
      {"download without a response",
       [](CourseRun& c) { c.env["COURSE_URL"] = "http://127.0.0.1:1/course"; }, "127.0.0.1:1"},
      {"course URL of another scheme",
       [](CourseRun& c) { c.env["COURSE_URL"] = "file:///etc/passwd"; }, "file:///etc/passwd"},
      {"origin that is not http(s)",
       [](CourseRun& c) {
         c.env["CHAOXING_ORIGIN"] = "ftp://127.0.0.1";
         c.env["COURSE_URL"] = c.platform.url("/course");
       },
       "CHAOXING_ORIGIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    c.arrange(course);
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(c.expected_in_error), std::string::npos) << result.err;
    EXPECT_TRUE(is_one_diagnostic_line(result.err));
    EXPECT_TRUE(course.platform.requests().empty());
  }
}

TEST(CommandLine, AnswersHelpAndVersionAndRefusesWhatItDoesNotKnow) {
  const std::string version_line = std::string("coursesubs ") + COURSESUBS_VERSION + "\n";
  struct Case {
    std::vector<std::string> args;
    int expected_status;
    const char* expected_out_start;
    const char* expected_err_start;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: coursesubs", ""},
      {{"-h"}, 0, "Usage: coursesubs", ""},
      {{"--version"}, 0, version_line.c_str(), ""},
      {{"--verbose"}, 2, "", "coursesubs: unknown option '--verbose' (see coursesubs --help)\n"},
      {{"--help", "extra"},
       2,
       "",
       "coursesubs: unexpected argument 'extra' (see coursesubs --help)\n"},
      {{"."}, 2, "", "coursesubs: unexpected argument '.' (see coursesubs --help)\n"},
      {{"-C"}, 2, "", "coursesubs: missing folder after '-C' (see coursesubs --help)\n"},
      {{"-C", "no-such-folder"}, 2, "", "coursesubs: cannot work in folder 'no-such-folder': "},
      {{"--directory", "a-file"}, 2, "", "coursesubs: cannot work in folder 'a-file': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    CourseRun course;
    course.folder.write("a-file", "");
    course.platform.route("/course", Reply{200, ONE_LESSON_PAGE});
    course.env["COURSE_URL"] = course.platform.url("/course");
    const ProcessResult result = course.run(c.args);
    EXPECT_EQ(result.exit_status, c.expected_status);
    if (c.expected_status != 0) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_TRUE(result.out.starts_with(c.expected_out_start)) << result.out;
    EXPECT_TRUE(result.err.starts_with(c.expected_err_start)) << result.err;
    EXPECT_EQ(result.out.empty(), std::string(c.expected_out_start).empty());
    EXPECT_EQ(result.err.empty(), std::string(c.expected_err_start).empty());
    EXPECT_TRUE(course.platform.requests().empty()) << "no run is started";
    EXPECT_FALSE(course.folder.exists(COURSE_PAGE));
  }
}

TEST(CommandLine, HelpSpeaksTheLocalesLanguage) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> env;
    const char* expected_out_start;
  };
  const Case cases[] = {
      {"a Chinese LANG", {{"LANG", "zh_CN.UTF-8"}}, "用法：coursesubs"},
      {"LC_ALL wins over LANG", {{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, "Usage: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    course.env.insert(c.env.begin(), c.env.end());
    const ProcessResult result = course.run({"--help"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(result.out.starts_with(c.expected_out_start)) << result.out;
  }
}

// The course a saved page's lessons name is the one the requests carry, unless COURSE_URL (or a
// setting) names another; then the run says so, naming both, before it asks for anything.
TEST(CourseIdentifiers, ComeFromThePageUnlessCourseUrlNamesAnother) {
  struct Case {
    const char* why;
    const char* course_url_query;  // nullptr: no COURSE_URL
    const char* cards_query;       // the course part of the cards request
    const char* course_id;         // courseId of the track-list request
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a page of another course, no COURSE_URL",
       nullptr,
       "clazzid=151187867&courseid=265608653&num=0&ut=s&cpi=777",
       "265608653",
       {}},
      {"COURSE_URL of the built-in course",
       "courseId=256005147&clazzid=129437493",
       "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=777",
       "256005147",
       {"[WARN] 课程页面里的课时属于 courseid=265608653 clazzid=151187867, 而 COURSE_URL 指的是"
        "另一门课: 请求使用 courseid=256005147 (COURSE_URL) clazzid=129437493 (COURSE_URL); "
        "要用课程页面的课程, 请改正或删去 .env 里的 COURSE_URL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    // The page course_page_html makes, with its cpi in a link as the platform's pages have it.
    std::string page = course_page_html({{"333", "Intro"}});
    page.insert(page.find("<body>") + 6, "<a href=\"/mycourse/stu?courseId=265608653&cpi=777\">");
    course.folder.write(COURSE_PAGE, page);
    if (c.course_url_query != nullptr) {
      course.env["COURSE_URL"] = course.platform.url("/study?") + c.course_url_query;
    }
    route_cards(
        course.platform,
        {{"333", {{"attachments", {{{"type", "video"}, {"objectId", "o1"}, {"mid", 1}}}}}}});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::vector<std::string> head = {"[INFO] Found 1 lessons"};
    head.insert(head.end(), c.warnings.begin(), c.warnings.end());
    const std::vector<std::string> out = result.out_lines();
    EXPECT_EQ(
        std::vector<std::string>(out.begin(), out.begin() + std::min(out.size(), head.size())),
        head);
    const RecordedRequest cards = course.platform.requests_to(CARDS_PATH).at(0);
    EXPECT_TRUE(cards.query.starts_with(c.cards_query)) << cards.query;
    EXPECT_EQ(course.platform.requests_to(RICH_ALLSUBTITLE_PATH).at(0).param("courseId"),
              c.course_id);
  }
}
