/*
 * Checks the texts a run shows its user: two summary lines, the hints after them, the message on
 * an interrupt and the warning about a wrong course. A Progress object is driven by hand as a run
 * would drive it: cookies and settings are reported, lessons started and counters added. Its
 * summary is then asked for with two views of the course, the one the requests use and the one the
 * page names. Hints follow from the pattern of the counts and from a difference between those
 * views. Expected texts are compared whole or by their start, so new wording has to be entered
 * here as well.
 */
#include "run/progress.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/course_folder.hpp"
#include "util/files.hpp"

namespace {

// The built-in course, asked for by a page of the same course.
const Course COURSE = make_course(Settings{});
// A lesson entry holds id, title, course id and class id; after the lessons come the page's cpi
// and its address. The numbers have to agree with the built-in course, or the tests that pass this
// page would also get the hint about another course.
const CoursePage SAME_COURSE{{{"1", "Intro", "256005147", "129437493"}}, "441843723", ""};
// A page of another course, with and without its cpi.
const CoursePage OTHER_COURSE{{{"1", "Intro", "111", "222"}}, "333", ""};
// With neither a cpi nor an address to read, the course made from this page keeps the built-in
// cpi: the hint expected for it further down names 441843723.
const CoursePage OTHER_COURSE_WITHOUT_CPI{{{"1", "Intro", "111", "222"}}, "", ""};
// Another course's page as a browser's single-file save keeps it: no handler calls, its address.
const CoursePage OTHER_COURSE_SAVED_WITHOUT_HANDLERS{
    {{"1", "Intro"}}, "", "", "https://x/study?courseId=111&clazzid=222&cpi=333"};

// The course a run makes from COURSE_URL, the identifier settings and the page.
Course course_from(const char* course_url, const char* courseid, const CoursePage& page) {
  // An empty string stands for a setting that is not set. Of the page, only its cpi and address go
  // into make_course. The ids on its lessons reach the checks through the page itself, which is
  // why summary and other_course_warning take both a course and a page.
  Settings settings;
  settings.course_url = course_url;
  settings.courseid = courseid;
  return make_course(settings, page.cpi, page.address);
}
// The three numbers are those of SAME_COURSE, so this address agrees with that page and differs
// from OTHER_COURSE in all three.
const char DEMO_COURSE_URL[] = "https://x/study?courseId=256005147&clazzid=129437493&cpi=441843723";

TEST(Progress, SummaryCountsEveryOutcome) {
  // The argument turns the output on. With false, summary returns no lines at all, as the end of
  // the hints test checks.
  Progress progress(true);
  const KnowledgeEntry lesson{"1", "Intro"};
  // Five starts make the 5 lessons of the summary; the outcomes below are added separately and
  // need not match them one to one.
  for (std::size_t i = 1; i <= 5; ++i) {
    progress.lesson_started(i, 5, lesson);
  }
  progress.add(Counter::track_lists_saved);
  progress.add(Counter::track_lists_saved);
  progress.add(Counter::track_lists_kept);
  progress.add(Counter::videos_without_track_list);
  progress.add(Counter::lessons_without_video);
  progress.add(Counter::lessons_without_data);
  progress.add(Counter::srt_saved);
  progress.add(Counter::srt_kept);
  progress.add(Counter::srt_failed);
  // An empty list is reported by name and not through add, because the summary prints the name
  // beside the count.
  progress.track_list_empty("Intro");
  const std::vector<std::string> lines = progress.summary(COURSE, SAME_COURSE);
  // Exactly two lines means no hint. One lesson of five without data, one video without a list and
  // one failed SRT file bring none as long as no sign-in page and no failed list download is
  // counted.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "小结: 处理课时 5 节, 保存字幕列表 2 个 (另保留 1 个), 无字幕列表的视频 1 个, "
            "无视频的课时 1 节, 无数据的课时 1 节");
  // Only the start is compared, because the line goes on with the elapsed time.
  EXPECT_TRUE(lines[1].starts_with(
      "      保存 SRT 文件 1 个 (另保留 1 个), 失败 1 个, 空字幕列表 1 个 (Intro), 用时 "))
      << lines[1];
}

TEST(Progress, SummaryNamesTheFirstEmptyTrackLists) {
  Progress progress(true);
  // One name more than the summary prints: A, B and C appear, while D shows only in the count of
  // 4.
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
    // Plays the events of one run on a new Progress, in the order given.
    std::function<void(Progress&)> run;
    Course course;    // the course the settings and COURSE_URL name
    CoursePage page;  // the course the study page names
    bool session_has_cookies;
    std::vector<std::string> hints;  // the starts of the hint lines, in order
  };
  // The lambdas below capture this by reference, so it must live until the loop has run them.
  const KnowledgeEntry lesson{"1", "Intro"};
  // The number of hints is part of each check, so a row that lists one hint also shows that no
  // other one is added. Where two causes would fit, the row fixes which of them is named.
  const Case cases[] = {
      {"a good run has none",
       [&](Progress& p) {
         p.lesson_started(1, 1, lesson);
         p.add(Counter::track_lists_saved);
       },
       COURSE,
       SAME_COURSE,
       true,
       {}},
      {"sign-in pages: the cookie",
       [&](Progress& p) {
         // Both lessons end without data, which would bring the general hint by itself. The two
         // sign-in pages explain it, so only the cookie is named.
         p.lesson_started(1, 2, lesson);
         p.add(Counter::lessons_without_data);
         p.add(Counter::sign_in_pages);
         p.lesson_started(2, 2, lesson);
         p.add(Counter::lessons_without_data);
         p.add(Counter::sign_in_pages);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 平台有 2 次返回了登录页面, Cookie 可能已过期"}},
      {"sign-in pages without a cookie: no word of expiry",
       [&](Progress& p) {
         // With no cookie sent, a sign-in page says nothing about expiry, so the hint asks for a
         // cookie to be set.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_data);
         p.add(Counter::sign_in_pages);
       },
       COURSE,
       SAME_COURSE,
       false,
       {"提示: 这次运行没有发送任何 Cookie: 请在 .env 中设置 CHAOXING_COOKIE"}},
      {"no data at all: cookie and course settings",
       [&](Progress& p) {
         // Neither a sign-in page nor a difference between the courses explains the missing data,
         // so the general hint is what remains.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_data);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 没有一节课时取得数据: 请检查 Cookie 和课程设置; "
        "最简单的办法是把浏览器地址栏里学习页面"
        "的网址写进 .env: COURSE_URL=网址"}},
      {"a page of another course without COURSE_URL: its own course is asked for",
       [&](Progress& p) {
         // The counts are those of the row before. The page's course is not the built-in one, but
         // with empty settings the page's ids are used, so there is no difference to report.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_data);
       },
       course_from("", "", OTHER_COURSE),
       OTHER_COURSE,
       true,
       {"提示: 没有一节课时取得数据"}},
      {"COURSE_URL names another course than the page",
       [&](Progress& p) {
         // The general hint would fit here too, but the wrong course is the closer cause and takes
         // its place. The text gives both ways out: drop COURSE_URL, or set the three ids of the
         // page.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_data);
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
         // One use of the saved page would be right for one lesson. The second use brings the
         // hint, even though both lessons saved a list.
         p.lesson_started(1, 2, lesson);
         p.add(Counter::saved_cards_uses);
         p.add(Counter::track_lists_saved);
         p.lesson_started(2, 2, lesson);
         p.add(Counter::saved_cards_uses);
         p.add(Counter::track_lists_saved);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 已保存的 " + display_path(path_from_utf8(SAVED_PAGE_FOLDER) / SAVED_CARDS_FILE) +
        " 只属于一节课时, 却被用于 2 节课时"}},
      {"some lessons without mArg: why, and how to go on with a double click too",
       [&](Progress& p) {
         // One lesson lacks its data and the other one works, so the settings are not to blame and
         // the hint points to a chapter that is not open yet.
         p.lesson_started(1, 2, lesson);
         p.add(Counter::lessons_without_marg);
         p.add(Counter::lessons_without_data);
         p.lesson_started(2, 2, lesson);
         p.add(Counter::track_lists_saved);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 1 节课时的回答里没有课时数据 (Could not locate mArg JSON): 多半是这些章节还没有开放 "
        "(比如要先学完前面的课时), 也可能是 Cookie 已过期; 在浏览器里能看到这些课时的视频后, 用 "
        "coursesubs --skip-existing 再运行, 已保存的文件会保留"}},
      {"every lesson without mArg: the warning named, the cause left to the hint before",
       [&](Progress& p) {
         // Here no lesson works, so the general hint comes first and the second only explains the
         // warning.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_marg);
         p.add(Counter::lessons_without_data);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 没有一节课时取得数据", "提示: [WARN] Could not locate mArg JSON 是说"}},
      {"failed track-list downloads",
       [&](Progress& p) {
         // Each failed download is counted twice, as a video without a list and as a failure. The
         // failures bring this hint; the summary test has a video without a list and gets none.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::videos_without_track_list);
         p.add(Counter::track_lists_failed);
         p.add(Counter::videos_without_track_list);
         p.add(Counter::track_lists_failed);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 2 个视频没有取到字幕列表 (Subtitle download failed): 多半是这些视频本来就没有字幕"}},
      {"sign-in pages in the SRT phase: the cookie expired during the run",
       [&](Progress& p) {
         // Sign-in pages of the SRT phase have a counter of their own. Since a list was saved
         // before, the cookie worked at first, and the hint can say that it expired during the
         // run.
         p.lesson_started(1, 1, lesson);
         p.add(Counter::track_lists_saved);
         p.add(Counter::srt_failed);
         p.add(Counter::srt_sign_in_pages);
       },
       COURSE,
       SAME_COURSE,
       true,
       {"提示: 下载字幕文字时学习通有 1 次返回了登录页面 (Failed to fetch SRT): Cookie "
        "在运行中过期了; "
        "请在浏览器中登录后重新复制 Cookie (CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE), 用 "
        "coursesubs --skip-existing 再运行, 已保存的文件会保留"}},
      {"a settings file under another name: said first, the hints after it mean that file",
       [&](Progress& p) {
         Settings settings;
         // The file was seen but not read, which also explains the missing cookie. This hint must
         // come first, because the next one tells the user to edit .env.
         settings.misnamed_dotenv = ".env.txt";
         p.settings_read(hint_settings(settings, SystemShell::posix));
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_data);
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
         // A cookie file is set, so advice to set one would mislead. The hint names the file and
         // its wrong format, and stands alone.
         settings.cookie_file_format = CookieFileFormat::json;
         p.settings_read(hint_settings(settings, SystemShell::posix));
         p.lesson_started(1, 1, lesson);
         p.add(Counter::lessons_without_data);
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
    // Set apart from the counters, since the same counts lead to different advice with and without
    // a cookie.
    progress.set_session_has_cookies(c.session_has_cookies);
    c.run(progress);
    const std::vector<std::string> lines = progress.summary(c.course, c.page);
    ASSERT_EQ(lines.size(), 2 + c.hints.size());
    for (std::size_t i = 0; i < c.hints.size(); ++i) {
      EXPECT_TRUE(lines[2 + i].starts_with(c.hints[i])) << lines[2 + i];
    }
  }
  // These counts would bring a hint on a visible Progress, so the empty result comes from the
  // switch alone.
  Progress hidden(false);
  hidden.add(Counter::lessons_without_data);
  hidden.add(Counter::sign_in_pages);
  EXPECT_TRUE(hidden.summary(COURSE, SAME_COURSE).empty()) << "nothing when not shown";
}

// Each hint says only what the settings in force lack, and names the command as the system runs
// the program: PowerShell and a double click on Windows, a shell on Linux.
TEST(Progress, HintsAskOnlyForWhatIsNotSetAndNameTheSystemsCommand) {
  struct Case {
    const char* why;
    SystemShell shell;
    std::function<void(Settings&)> set;
    Counter counter;  // the one count the run shows, besides one lesson
    // Given by hand, because no session is opened; a cookie string in the settings does not change
    // it.
    bool session_has_cookies;
    std::string hint;  // the last hint line, whole
  };
  // The opening shared by the first four rows. What follows it depends on the shell and on
  // skip_existing.
  const std::string some_without_marg =
      "提示: 1 节课时的回答里没有课时数据 (Could not locate mArg JSON): 多半是这些章节还没有开放 "
      "(比如要先学完前面的课时), 也可能是 Cookie 已过期; 在浏览器里能看到这些课时的视频后, ";
  // Marks .env as found. The rows about a missing .env leave this out and expect the advice to
  // write one.
  const auto with_dotenv = [](Settings& s) { s.dotenv_found = true; };
  const Case cases[] = {
      {"Linux: the command alone, no double click", SystemShell::posix, with_dotenv,
       Counter::lessons_without_marg, true,
       some_without_marg + "用 coursesubs --skip-existing 再运行, 已保存的文件会保留"},
      {"Windows: PowerShell's command, and the .env line for a double click", SystemShell::windows,
       with_dotenv, Counter::lessons_without_marg, true,
       some_without_marg +
           "在 PowerShell 里用 .\\coursesubs.exe --skip-existing 再运行 (双击运行时: 在 .env 里写"
           "一行 COURSESUBS_SKIP_EXISTING=1), 已保存的文件会保留"},
      {"Linux, COURSESUBS_SKIP_EXISTING=1 set: run again", SystemShell::posix,
       [](Settings& s) {
         s.dotenv_found = true;
         // With skipping already on, the command is given without --skip-existing, and the text
         // says that the setting is in force.
         s.skip_existing = true;
       },
       Counter::lessons_without_marg, true,
       some_without_marg +
           "再运行 coursesubs, 已保存的文件会保留 (COURSESUBS_SKIP_EXISTING=1 已设置)"},
      {"Windows, COURSESUBS_SKIP_EXISTING=1 set: double-click again", SystemShell::windows,
       [](Settings& s) {
         s.dotenv_found = true;
         s.skip_existing = true;
       },
       Counter::lessons_without_marg, true,
       some_without_marg +
           "再双击运行 (或在 PowerShell 里运行 .\\coursesubs.exe), 已保存的文件会保留 "
           "(COURSESUBS_SKIP_EXISTING=1 已设置)"},
      {"no data, COURSE_URL not set: write it", SystemShell::posix, with_dotenv,
       Counter::lessons_without_data, true,
       "提示: 没有一节课时取得数据: 请检查 Cookie 和课程设置; 最简单的办法是把浏览器地址栏里学习"
       "页面的网址写进 .env: COURSE_URL=网址"},
      {"no data, COURSE_URL set: check it, never write it", SystemShell::posix,
       [](Settings& s) {
         s.dotenv_found = true;
         // A non-empty value is what turns the advice from writing COURSE_URL into checking it;
         // nothing is fetched from the address.
         s.course_url = "https://mooc1.chaoxing.com/mycourse/studentstudy?courseId=1";
       },
       Counter::lessons_without_data, true,
       "提示: 没有一节课时取得数据: 请检查 Cookie 是否过期, 以及 COURSE_URL 是不是这门课学习页面的"
       "网址"},
      {"no .env and no cookie: write a .env, with COURSE_URL when it is not set",
       SystemShell::windows, [](Settings&) {}, Counter::lessons_without_data, false,
       "提示: 文件夹里没有 .env, 这次运行没有设置 Cookie: 请照 env.example 在课程文件夹里写一个 "
       ".env, 写上 CHAOXING_COOKIE='从浏览器复制的 Cookie' 和 COURSE_URL='学习页面的网址' "
       "后再运行"},
      {"no .env, COURSE_URL from the environment: the cookie alone", SystemShell::posix,
       [](Settings& s) { s.course_url = "https://x/s"; }, Counter::lessons_without_data, false,
       "提示: 文件夹里没有 .env, 这次运行没有设置 Cookie: 请照 env.example 在课程文件夹里写一个 "
       ".env, 写上 CHAOXING_COOKIE='从浏览器复制的 Cookie' 后再运行"},
      {"a cookie set that gave none: copy it again, not set it", SystemShell::posix,
       [](Settings& s) {
         s.dotenv_found = true;
         // Because a text is set, the advice is to copy the cookie again. That it yields no cookie
         // is told by the false in this row and is not worked out from the text.
         s.cookie_string = "not a cookie";
       },
       Counter::lessons_without_data, false,
       "提示: 这次运行没有发送任何 Cookie: 设置里的 CHAOXING_COOKIE (或 CHAOXING_COOKIE_FILE) "
       "没有一个能用的 Cookie: 请在浏览器中登录后重新复制整个 Cookie 后再运行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Settings settings;
    // Must run before hint_settings below, which is given the settings as they stand at that call.
    c.set(settings);
    Progress progress(true);
    progress.settings_read(hint_settings(settings, c.shell));
    progress.set_session_has_cookies(c.session_has_cookies);
    progress.lesson_started(1, 1, KnowledgeEntry{"1", "Intro"});
    progress.add(c.counter);
    // One lesson out of one without mArg would count as every lesson and bring a different hint. A
    // second lesson without that count makes it 1 of 2, which these rows expect.
    if (c.counter == Counter::lessons_without_marg) {
      progress.lesson_started(2, 2, KnowledgeEntry{"2", "Next"});
    }
    const std::vector<std::string> lines = progress.summary(COURSE, SAME_COURSE);
    // Makes sure that back() is a hint and not the second summary line. Hints before the last one
    // are not compared.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines.back(), c.hint);
  }
}

TEST(InterruptHint, SaysHowToGoOnAsTheSettingsAndTheSystemNeedIt) {
  struct Case {
    SystemShell shell;
    bool skip_existing_set;
    const char* expected;
  };
  // Two shells, each with skipping set and not set, give the four texts. Unlike a hint line, this
  // message carries its own line break at the end.
  const Case cases[] = {
      {SystemShell::posix, false,
       "已中断: 已保存的文件都是完整的; 再次运行 coursesubs --skip-existing 可接着下载\n"},
      {SystemShell::windows, false,
       "已中断: 已保存的文件都是完整的; 在 PowerShell 里再次运行 .\\coursesubs.exe "
       "--skip-existing 可接着下载 (双击运行时: 在 .env 里写一行 COURSESUBS_SKIP_EXISTING=1 "
       "再双击)\n"},
      {SystemShell::posix, true,
       "已中断: 已保存的文件都是完整的; 再次运行 coursesubs 可接着下载 "
       "(COURSESUBS_SKIP_EXISTING=1 已设置)\n"},
      {SystemShell::windows, true,
       "已中断: 已保存的文件都是完整的; 再次双击 (或在 PowerShell 里运行 .\\coursesubs.exe) "
       "可接着下载 (COURSESUBS_SKIP_EXISTING=1 已设置)\n"},
  };
  for (const Case& c : cases) {
    // Filled directly and not through hint_settings, as the rows vary only these two fields; the
    // others keep their defaults.
    HintSettings settings;
    settings.shell = c.shell;
    settings.skip_existing_set = c.skip_existing_set;
    EXPECT_EQ(interrupt_hint_text(settings), c.expected);
  }
}

TEST(OtherCourseWarning, NamesBothCoursesAndWhatTheRequestsUse) {
  struct Case {
    const char* why;
    Course course;
    CoursePage page;
    const char* expected;  // nullptr: no warning
  };
  // The course and class ids decide, and the text gives the source of each in brackets. A cpi of 9
  // against the page's 333 is still the same course. A page with neither lessons nor an address
  // names no course, so there is nothing to compare. Where the lessons carry no ids, the page's
  // address is used, and the text says so.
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
    // The null pointer has to become nullopt before a string is made, since building a std::string
    // from null is undefined. A row with nullptr then fails if a warning comes back.
    EXPECT_EQ(other_course_warning(c.course, c.page),
              c.expected == nullptr ? std::nullopt : std::optional<std::string>(c.expected));
  }
}

}  // namespace
