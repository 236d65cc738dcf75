#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "coursesubs_version.hpp"
#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"
#include "util/files.hpp"

namespace {

const std::string COURSE_PAGE = "学生学习页面.html";

// A table row about a proxy setting, run against the Windows program: that follows the system's
// proxy settings and leaves http_proxy unused, so the row has nothing to show there.
bool proxy_row_on_windows(std::string_view why) {
  return program_under_test().windows && why.find("proxy") != std::string_view::npos;
}

// A course of one lesson whose cards answer 404, so a run that gets past start-up ends quickly.
const std::string ONE_LESSON_PAGE = course_page_html({{"333", "Intro"}});

const std::vector<std::string> AFTER_START_UP = {
    "[INFO] Loaded 2 cookies from environment",
    "[INFO] Processing Intro (knowledge 333)",
    "[WARN] Failed to load cards for knowledge 333: HTTP 404",
};

// Every byte that is not printable ASCII, and "=", as =XX; lines broken softly, as browsers write.
std::string quoted_printable(const std::string& bytes) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  std::size_t line = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x20 && byte < 0x7F && c != '=';
    if (line >= 70) {
      out += "=\r\n";
      line = 0;
    }
    if (plain) {
      out.push_back(c);
      ++line;
    } else {
      out += {'=', HEX[byte >> 4], HEX[byte & 0xF]};
      line += 3;
    }
  }
  return out;
}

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
    EXPECT_TRUE(result.err.starts_with("学生学习页面.html not found, 且未配置 COURSE_URL\n"))
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(course.platform.requests().empty());
  }
}

// The stop's own line first, as ever; then where the program looked, as the student knows the
// folder (-C's as typed, else the whole path of where it started), and what to do.
TEST(Startup, EveryStopSaysWhereItLookedAndWhatToDo) {
  struct Case {
    const char* why;
    std::function<void(CourseRun&)> arrange;
    std::vector<std::string> args;
    const char* stop;
    const char* note;  // the start of the note, before the folder
    const char* then;  // what follows the folder
  };
  const Case cases[] = {
      {"no page, no COURSE_URL",
       [](CourseRun&) {},
       {},
       "学生学习页面.html not found, 且未配置 COURSE_URL",
       "在文件夹 ",
       " 里没有找到学习页面 学生学习页面.html：请在浏览器里打开这门课的学习页面，按 Ctrl+S "
       "另存到这个文件夹，文件名用 学生学习页面.html；或者在这个文件夹的 .env 里写上 "
       "COURSE_URL=学习页面的网址"},
      {"-C: the folder as typed",
       [](CourseRun& c) { c.folder.write("课程 一/a", ""); },
       {"-C", "课程 一"},
       "学生学习页面.html not found, 且未配置 COURSE_URL",
       "在文件夹 ",
       " 里没有找到学习页面"},
      {"the download refused",
       [](CourseRun& c) {
         c.platform.route("/course", Reply{403, "forbidden"});
         c.env["COURSE_URL"] = c.platform.url("/course");
       },
       {},
       "下载课程页面失败: HTTP 403",
       "文件夹 ",
       " 里没有学习页面，按 COURSE_URL 下载又被学习通拒绝了：请在浏览器里重新登录，重新复制 Cookie "
       "写进 .env；或者把学习页面按 Ctrl+S 另存到这个文件夹，文件名用 学生学习页面.html"},
      {"the download not found: the address before the cookie",
       [](CourseRun& c) {
         c.platform.route("/course", Reply{404, "not found"});
         c.env["COURSE_URL"] = c.platform.url("/course");
       },
       {},
       "下载课程页面失败: HTTP 404",
       "文件夹 ",
       " 里没有学习页面，学习通又找不到 COURSE_URL 指的页面（HTTP 404），多半是网址不对：请在浏览器"
       "里打开这门课的任意一个课时，从地址栏重新复制整个网址写进 .env 的 COURSE_URL；或者把学习页面"
       "按 Ctrl+S 另存到这个文件夹，文件名用 学生学习页面.html"},
      {"a saved page without lessons",
       [](CourseRun& c) { c.folder.write(COURSE_PAGE, "<html>no lessons here</html>"); },
       {},
       "No knowledge entries found in saved HTML",
       "文件夹 ",
       " 里的 学生学习页面.html 不是课程的学习页面（可能是登录页面或课程首页）：请登录后打开任意"
       "一个课时，在左边有章节目录的学习页面上按 Ctrl+S 重新保存"},
      {"a saved page with catalogue rows that name no lesson",
       [](CourseRun& c) {
         c.folder.write(COURSE_PAGE,
                        "<div class=\"posCatalog_select firstLayer\">"
                        "<span class=\"posCatalog_title\">第一章</span></div><div "
                        "class=\"posCatalog_select\" id=\"row1\"><span "
                        "class=\"posCatalog_name\">1.1</span></div>");
       },
       {},
       "No knowledge entries found in saved HTML",
       "文件夹 ",
       " 里的 学生学习页面.html 是课程的学习页面，有 2 行章节目录，但没有一行带着课时的编号"
       "（onclick=\"getTeacherAjax(…)\" 或 id=\"cur…\"），读不出课时：请在浏览器里打开任意一个"
       "课时，在左边有章节目录的学习页面上按 Ctrl+S，保存类型选“网页，全部”，文件名用 "
       "学生学习页面.html，替换这个文件后再运行"},
      {"a downloaded page without lessons",
       [](CourseRun& c) {
         c.platform.route("/course", Reply{200, "<html><title>用户登录</title></html>"});
         c.env["COURSE_URL"] = c.platform.url("/course");
       },
       {},
       "No knowledge entries found in saved HTML",
       "按 COURSE_URL 下载到文件夹 ",
       " 的页面不是学习页面：请在浏览器里重新登录，重新复制 Cookie 写进 .env 后再运行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    c.arrange(course);
    const ProcessResult result = course.run(c.args);
    EXPECT_EQ(result.exit_status, 1);
    const std::size_t first_end = result.err.find('\n');
    ASSERT_NE(first_end, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(0, first_end), c.stop);
    const std::string note = result.err.substr(first_end + 1);
    EXPECT_TRUE(note.starts_with(c.note)) << note;
    const std::size_t then = note.find(c.then);
    ASSERT_NE(then, std::string::npos) << note;
    const std::string folder =
        note.substr(std::string(c.note).size(), then - std::string(c.note).size());
    if (c.args.empty()) {
      // The whole path, which under Wine is the Windows one ("Z:\\tmp\\...").
      EXPECT_TRUE(folder.ends_with(path_to_utf8(course.folder.path().filename()))) << folder;
      EXPECT_GT(folder.size(), path_to_utf8(course.folder.path().filename()).size()) << folder;
    } else {
      EXPECT_EQ(folder, c.args.back());
    }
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
    EXPECT_TRUE(result.err.starts_with(list ? warning + stop : stop)) << result.err;
    EXPECT_NE(result.err.find("\n这个文件夹里的 .env.txt 这次没有读取（程序只读名为 .env 的文件）："
                              "请先把它改名为 .env，它里面的 COURSE_URL 才会用上\n"),
              std::string::npos)
        << result.err;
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
  EXPECT_EQ(written_text(course.folder.read(COURSE_PAGE)), ONE_LESSON_PAGE);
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
    EXPECT_TRUE(result.err.starts_with(c.expected_error)) << result.err;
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
  EXPECT_EQ(written_text(course.folder.read(COURSE_PAGE)), ONE_LESSON_PAGE);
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
    EXPECT_TRUE(result.err.starts_with("No knowledge entries found in saved HTML\n")) << result.err;
    EXPECT_NE(result.err.find("\n下载到的页面里没有课时（多半是登录页面: Cookie 可能已过期）"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("已改存为 学生学习页面.no-lessons.html，下次运行会重新下载"),
              std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(course.folder.exists(COURSE_PAGE));
  EXPECT_EQ(written_text(course.folder.read("学生学习页面.no-lessons.html")), login_page);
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
  EXPECT_TRUE(result.err.starts_with("No knowledge entries found in saved HTML\n")) << result.err;
  EXPECT_TRUE(course.folder.exists(COURSE_PAGE));
}

// An unrelated page in the folder (a Downloads folder holds many) was once suggested for renaming.
TEST(Startup, NamesAPageSavedUnderAnotherNameOnlyWhenItHoldsLessons) {
  const std::string suggestion =
      "文件夹里有 学习进度页面.html：如果它就是课程的学习页面，请把它改名为 学生学习页面.html "
      "后再运行\n";
  for (const bool lessons : {true, false}) {
    SCOPED_TRACE(lessons ? "a page with lessons" : "without");
    CourseRun course;
    course.folder.write("发票预览.html", "<html><body>发票</body></html>");
    course.folder.write("学习进度页面.html",
                        lessons ? ONE_LESSON_PAGE : "<html><body>进度</body></html>");
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.err.starts_with("学生学习页面.html not found, 且未配置 COURSE_URL\n"))
        << result.err;
    EXPECT_EQ(result.err.ends_with(suggestion), lessons) << result.err;
    EXPECT_EQ(result.err.find("发票预览"), std::string::npos) << result.err;
  }
}

// Extensions hidden, Windows' "网页，单个文件": the page under every name a browser gives it is
// read, with a line saying which, and none is downloaded over it.
TEST(Startup, ReadsThePageUnderTheNamesABrowserGivesIt) {
  // "课程" in GBK, as an older browser's web archive holds it.
  const std::string gbk_page = course_page_html({{"333", "\xBF\xCE\xB3\xCC"}});
  const std::string utf8_page = course_page_html({{"333", "课程"}});
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"学生学习页面.htm", utf8_page},
      {"学生学习页面.html.html", utf8_page},
      {"学生学习页面.mhtml",
       "From: <Saved by Blink>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n"
       "\ttype=\"text/html\";\r\n\tboundary=\"----B--\"\r\n\r\n\r\n------B--\r\n"
       "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           quoted_printable(utf8_page) + "\r\n------B----\r\n"},
      {"学生学习页面.mht",
       "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n--b\n"
       "Content-Type: text/html; charset=\"gb2312\"\nContent-Transfer-Encoding: "
       "quoted-printable\n\n" +
           quoted_printable(gbk_page) + "\n--b--\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CourseRun course;
    course.platform.route("/course", Reply{200, ONE_LESSON_PAGE});
    course.env["COURSE_URL"] = course.platform.url("/course");
    course.folder.write(c.name, c.content);
    const ProcessResult result = course.run({"--list"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "333\t课程\n");
    EXPECT_EQ(result.err, std::string("没有 学生学习页面.html，读取的学习页面是 ") + c.name +
                              "\n[INFO] Found 1 lessons\n");
    EXPECT_TRUE(course.platform.requests().empty()) << "nothing downloaded";
  }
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
      {"course URL of another scheme",
       [](CourseRun& c) { c.env["COURSE_URL"] = "file:///etc/passwd"; },
       "coursesubs: COURSE_URL 没有以 https:// 开头"},
      {"origin that is not http(s)",
       [](CourseRun& c) {
         c.env["CHAOXING_ORIGIN"] = "ftp://127.0.0.1";
         c.env["COURSE_URL"] = c.platform.url("/course");
       },
       "CHAOXING_ORIGIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (proxy_row_on_windows(c.why)) {
      continue;
    }
    CourseRun course;
    c.arrange(course);
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(c.expected_in_error), std::string::npos) << result.err;
    EXPECT_TRUE(is_one_diagnostic_line(result.err));
    EXPECT_TRUE(course.platform.requests().empty());
  }
}

// Every stop a student meets: the line the run has always ended with, then one Chinese line on
// what happened and what to do; a setting refused at start-up is that line itself. (A refused
// certificate has its row in Faults.VerifiesThePlatformsCertificate, which makes one.)
TEST(Startup, EveryStopHasALineInChineseOnWhatToDo) {
  struct Case {
    const char* why;
    std::function<void(CourseRun&)> arrange;
    std::string first;                 // the start of the first line
    std::vector<std::string> chinese;  // the lines after it, whole
  };
  const Case cases[] = {
      {"COURSE_URL without its scheme, as an address bar may show it",
       [](CourseRun& c) {
         c.env["COURSE_URL"] = "mooc1.chaoxing.com/mycourse/studentstudy?courseId=1&clazzid=2";
       },
       "coursesubs: COURSE_URL 没有以 https:// 开头：请在网址前面加上 https://（或者从浏览器地址栏"
       "重新复制整个网址），例如 COURSE_URL='https://mooc1.chaoxing.com/mycourse/studentstudy?"
       "chapterId=1&courseId=2&clazzid=3&cpi=4'",
       {}},
      {"the example's cookie",
       [](CourseRun& c) {
         c.env["COURSE_URL"] = c.platform.url("/course");
         c.folder.write(".env",
                        "CHAOXING_COOKIE='把复制的 Cookie 粘贴在这里 / paste the cookie here'\n");
         c.env.erase("CHAOXING_COOKIE");
       },
       "coursesubs: CHAOXING_COOKIE 还是样例里的占位文字：请在浏览器里登录学习通，打开这门课的学习"
       "页面，从开发者工具复制请求里的整个 Cookie（见使用指南“从开发者工具里复制 Cookie”），粘贴在 "
       ".env 里 CHAOXING_COOKIE= 后面的单引号中，替换掉占位文字",
       {}},
      {"a host that cannot be reached",
       [](CourseRun& c) { c.env["COURSE_URL"] = "http://127.0.0.1:1/course"; },
       "coursesubs: GET http://127.0.0.1:1/course: ",
       {"连不上服务器: 请确认电脑已经联网、在浏览器里能打开学习通 (校园网可能要先登录), 再运行"}},
      {"a proxy that cannot be reached",
       [](CourseRun& c) {
         c.env["COURSE_URL"] = "http://course.test/course";
         c.env["http_proxy"] = "http://127.0.0.1:1";
       },
       "coursesubs: GET http://course.test/course: ",
       {"代理服务器连不上或拒绝了请求: 请检查代理设置 (https_proxy、http_proxy、all_proxy), "
        "或者不用代理再运行"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (proxy_row_on_windows(c.why)) {
      continue;
    }
    CourseRun course;
    c.arrange(course);
    const ProcessResult result = course.run();
    EXPECT_EQ(result.exit_status, 2);
    std::vector<std::string> err;
    for (std::size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
         start = end + 1) {
      err.push_back(result.err.substr(start, end - start));
    }
    ASSERT_EQ(err.size(), 1 + c.chinese.size()) << result.err;
    EXPECT_TRUE(err[0].starts_with(c.first)) << err[0];
    EXPECT_EQ(std::vector<std::string>(err.begin() + 1, err.end()), c.chinese);
    EXPECT_TRUE(course.platform.requests().empty()) << "the platform was never asked";
  }
}

// A request that outlasts its limit: slow, for the 10 seconds the cards request may wait.
TEST(StartupSlow, ARequestThatTimesOutEndsTheRunWithItsChineseLine) {
  CourseRun course;
  course.folder.write(COURSE_PAGE, ONE_LESSON_PAGE);
  Reply stalled{200, "never"};
  stalled.stall = true;
  course.platform.route(CARDS_PATH, stalled);
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(
      result.err.ends_with("\n服务器太久没有回答 (超时): 网络可能很慢或不稳定: 请稍后再运行\n"))
      << result.err;
}

// A name in .env close to a setting is named, with the setting it means, in the run's log.
TEST(Startup, NamesAMisspeltSetting) {
  CourseRun course;
  course.folder.write(COURSE_PAGE, ONE_LESSON_PAGE);
  course.folder.write(".env", "COURSESUBS_TRANSCRIPTS=1\ncoursesubs_skip_existing=1\nOTHER=1\n");
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> out = result.out_lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 2),
            (std::vector<std::string>{
                "[WARN] .env 里的 COURSESUBS_TRANSCRIPTS 不是 coursesubs 的设置, 没有用上: "
                "应该写成 COURSESUBS_TRANSCRIPT",
                "[WARN] .env 里的 coursesubs_skip_existing 不是 coursesubs 的设置, 没有用上: "
                "应该写成 COURSESUBS_SKIP_EXISTING"}));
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
