// --transcript: readable text of every subtitle text and of the whole course, made in the run that
// downloads them or afterwards from what an earlier run saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

std::string cue(int n, const char* start, const char* end, const char* text) {
  return std::to_string(n) + "\n" + start + " --> " + end + "\n" + text + "\n\n";
}

// Five lessons: two tracks, no video, no list, a list whose track does not come, a track without
// a cue. The page's title is the course's, or with `course_title` empty, none.
struct TranscriptCourse : CourseRun {
  explicit TranscriptCourse(const std::string& course_title = "软件工程导论") {
    std::string page = course_page_html({{"1", "第1讲 导论"},
                                         {"2", "第2讲 实验"},
                                         {"3", "第3讲 练习"},
                                         {"4", "第4讲 总结"},
                                         {"5", "第5讲 答疑"}});
    page.replace(page.find("<title>学习页面</title>"), 27, "<title>" + course_title + "</title>");
    folder.write("学生学习页面.html", page);
    route_cards(platform, {{"1", one_video("o1")},
                           {"2", {{"attachments", nlohmann::json::array()}}},
                           {"3", one_video("o3")},
                           {"4", one_video("o4")},
                           {"5", one_video("o5")}});
    const std::string base = platform.url("/srt/");
    platform.route(RICH_ALLSUBTITLE_PATH, [base](const RecordedRequest& request) {
      const std::string o = request.param("objectid");
      if (o == "o1") {
        return Reply{200,
                     R"([{"language":"zh","url":")" + base + R"(zh"},{"language":"en","url":")" +
                         base + R"(en"}])",
                     "application/json"};
      }
      if (o == "o4") {
        return Reply{200, R"([{"url":")" + base + R"(gone"}])", "application/json"};
      }
      if (o == "o5") {
        return Reply{200, R"([{"url":")" + base + R"(untimed"}])", "application/json"};
      }
      return Reply{404, ""};
    });
    platform.route("/srt/zh",
                   Reply{200, "\xEF\xBB\xBF" + cue(1, "00:00:01,000", "00:00:02,000", "大家好，") +
                                  cue(2, "00:00:02,000", "00:00:03,500", "<i>今天</i>讲需求。") +
                                  cue(3, "00:00:06,000", "00:00:07,000", "下面开始。")});
    platform.route("/srt/en", Reply{200, cue(1, "00:00:01,000", "00:00:02,000", "Hello.")});
    platform.route("/srt/untimed", Reply{200, "1\n--> 00:00:02,000\n没有时间\n\n2\n"});
  }
};

const char COURSE_MD[] =
    "# 软件工程导论\n"
    "\n"
    "共 5 节课时，1 节有字幕文字；没有文字的课时：第2讲 实验、第3讲 练习、第4讲 总结、第5讲 "
    "答疑。\n"
    "\n"
    "## 第一章\n"
    "\n"
    "### 第1讲 导论\n"
    "\n"
    "[00:01] 大家好，今天讲需求。\n"
    "\n"
    "[00:06] 下面开始。\n"
    "\n"
    "### 第2讲 实验\n"
    "\n"
    "（本课时没有视频）\n"
    "\n"
    "### 第3讲 练习\n"
    "\n"
    "（本课时没有字幕）\n"
    "\n"
    "### 第4讲 总结\n"
    "\n"
    "（本课时的字幕未能下载）\n"
    "\n"
    "### 第5讲 答疑\n"
    "\n"
    "（本课时的字幕没有文字）\n";

TEST(TranscriptSlow, MakesReadableTextOfEveryTrackAndOfTheWholeCourse) {
  TranscriptCourse course;
  const ProcessResult plain = course.run();
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_FALSE(course.folder.exists("transcript")) << "nothing changes without the option";

  const ProcessResult result = course.run({"--transcript"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = result.out_lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                shown_path("[INFO] Saved transcript/第1讲 导论.en.txt"),
                shown_path("[INFO] Saved transcript/第1讲 导论.txt"),
                shown_path(
                    "[WARN] srt/第5讲 答疑.srt: no subtitle cue in it, left out of the transcript"),
                shown_path("[INFO] Saved transcript/course.md"),
                shown_path("[INFO] Saved transcript/course.html")}));
  EXPECT_EQ(written_text(course.folder.read("transcript/第1讲 导论.txt")),
            "[00:01] 大家好，今天讲需求。\n\n[00:06] 下面开始。\n");
  EXPECT_EQ(written_text(course.folder.read("transcript/第1讲 导论.en.txt")), "[00:01] Hello.\n");
  EXPECT_EQ(written_text(course.folder.read("transcript/course.md")), COURSE_MD);

  // After the fact, from the files an earlier run saved: the same document.
  std::filesystem::remove_all(course.folder.path() / "transcript");
  const std::size_t before = course.platform.requests().size();
  const ProcessResult again = course.run({"--skip-existing", "--transcript"});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(written_text(course.folder.read("transcript/course.md")), COURSE_MD);
  std::vector<std::string> paths;
  for (std::size_t i = before; i < course.platform.requests().size(); ++i) {
    paths.push_back(course.platform.requests()[i].path);
  }
  EXPECT_EQ(std::count(paths.begin(), paths.end(), CARDS_PATH), 5) << "one cards request a lesson";
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/srt/zh"), 0) << "kept, not fetched again";
}

// The page in a real browser, offline: the chapter and every lesson in order, each with its link
// back to the contents, under the course folder's own name
// when the course page gives no title (on Windows as well: there the folder made absolute keeps no
// trailing ".").
TEST(TranscriptSlow, ShowsTheCourseAsAPageInABrowser) {
  TranscriptCourse course("");
  const ProcessResult result = course.run({"--transcript"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string folder_name = course.folder.path().filename().string();
  const std::string markdown = written_text(course.folder.read("transcript/course.md"));
  EXPECT_TRUE(markdown.starts_with("# " + folder_name + "\n")) << markdown.substr(0, 80);

  const std::filesystem::path chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) {
    GTEST_SKIP() << "no /usr/bin/chromium: install Debian's chromium (scripts/setup test)";
  }
  const TempDir profile;
  // As root (in containers) Chromium's sandbox cannot start; the host rules keep it off the
  // network, so that a page needing anything from outside would show it.
  const ProcessResult browser = run_program(
      chromium,
      {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
       "--host-resolver-rules=MAP * ~NOTFOUND", "--user-data-dir=" + profile.path().string(),
       "--dump-dom", "file://" + (course.folder.path() / "transcript/course.html").string()},
      profile.path(), {{"HOME", profile.path().string()}}, std::chrono::seconds(120));
  ASSERT_EQ(browser.exit_status, 0) << browser.err;
  const std::string& dom = browser.out;
  EXPECT_NE(dom.find("<h1>" + folder_name + "</h1>"), std::string::npos) << dom;
  std::size_t at = 0;
  for (const char* expected :
       {"<nav id=\"contents\">", "<h2>目录</h2>", "<h3><a href=\"#chapter-1\">第一章</a></h3>",
        "href=\"#lesson-5\">第5讲 答疑</a>", "<h2 class=\"chapter\" id=\"chapter-1\">第一章</h2>",
        "<h3>第1讲 导论</h3>", "<a href=\"#contents\">↑ 目录</a>",
        "<span class=\"t\">[00:01]</span> 大家好，今天讲需求。", "<h3>第2讲 实验</h3>",
        "（本课时没有视频）", "<h3>第3讲 练习</h3>", "<h3>第4讲 总结</h3>", "<h3>第5讲 答疑</h3>",
        "（本课时的字幕没有文字）", "</body>"}) {
    SCOPED_TRACE(expected);
    const std::size_t found = dom.find(expected, at);
    ASSERT_NE(found, std::string::npos) << dom;
    at = found;
  }
}

}  // namespace
