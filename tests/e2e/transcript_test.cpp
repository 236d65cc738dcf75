// --transcript: readable text of every subtitle text and of the whole course, made in the run that
// downloads them or afterwards from what an earlier run saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

nlohmann::json video_cards(const std::string& object_id) {
  return {{"attachments", {{{"type", "video"}, {"objectId", object_id}, {"mid", 1}}}}};
}

std::string cue(int n, const char* start, const char* end, const char* text) {
  return std::to_string(n) + "\n" + start + " --> " + end + "\n" + text + "\n\n";
}

// Four lessons: two tracks, no video, no list, a list whose track does not come.
struct TranscriptCourse : CourseRun {
  TranscriptCourse() {
    std::string page = course_page_html(
        {{"1", "第1讲 导论"}, {"2", "第2讲 实验"}, {"3", "第3讲 练习"}, {"4", "第4讲 总结"}});
    page.replace(page.find("<title>学习页面</title>"), 27, "<title>软件工程导论</title>");
    folder.write("学生学习页面.html", page);
    route_cards(platform, {{"1", video_cards("o1")},
                           {"2", {{"attachments", nlohmann::json::array()}}},
                           {"3", video_cards("o3")},
                           {"4", video_cards("o4")}});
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
      return Reply{404, ""};
    });
    platform.route("/srt/zh",
                   Reply{200, "\xEF\xBB\xBF" + cue(1, "00:00:01,000", "00:00:02,000", "大家好，") +
                                  cue(2, "00:00:02,000", "00:00:03,500", "<i>今天</i>讲需求。") +
                                  cue(3, "00:00:06,000", "00:00:07,000", "下面开始。")});
    platform.route("/srt/en", Reply{200, cue(1, "00:00:01,000", "00:00:02,000", "Hello.")});
  }
};

const char COURSE_MD[] =
    "# 软件工程导论\n"
    "\n"
    "共 4 节课时，1 节有字幕文字；没有文字的课时：第2讲 实验、第3讲 练习、第4讲 总结。\n"
    "\n"
    "## 第1讲 导论\n"
    "\n"
    "[00:01] 大家好，今天讲需求。\n"
    "\n"
    "[00:06] 下面开始。\n"
    "\n"
    "## 第2讲 实验\n"
    "\n"
    "（本课时没有视频）\n"
    "\n"
    "## 第3讲 练习\n"
    "\n"
    "（本课时没有字幕）\n"
    "\n"
    "## 第4讲 总结\n"
    "\n"
    "（本课时的字幕未能下载）\n";

TEST(Transcript, MakesReadableTextOfEveryTrackAndOfTheWholeCourse) {
  TranscriptCourse course;
  const ProcessResult plain = course.run();
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_FALSE(course.folder.exists("transcript")) << "nothing changes without the option";

  const ProcessResult result = course.run({"--transcript"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = result.out_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"[INFO] Saved transcript/第1讲 导论.en.txt",
                                      "[INFO] Saved transcript/第1讲 导论.txt",
                                      "[INFO] Saved transcript/course.md"}));
  EXPECT_EQ(course.folder.read("transcript/第1讲 导论.txt"),
            "[00:01] 大家好，今天讲需求。\n\n[00:06] 下面开始。\n");
  EXPECT_EQ(course.folder.read("transcript/第1讲 导论.en.txt"), "[00:01] Hello.\n");
  EXPECT_EQ(course.folder.read("transcript/course.md"), COURSE_MD);

  // After the fact, from the files an earlier run saved: the same document.
  std::filesystem::remove_all(course.folder.path() / "transcript");
  const std::size_t before = course.platform.requests().size();
  const ProcessResult again = course.run({"--skip-existing", "--transcript"});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(course.folder.read("transcript/course.md"), COURSE_MD);
  std::vector<std::string> paths;
  for (std::size_t i = before; i < course.platform.requests().size(); ++i) {
    paths.push_back(course.platform.requests()[i].path);
  }
  EXPECT_EQ(std::count(paths.begin(), paths.end(), CARDS_PATH), 4) << "one cards request a lesson";
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/srt/zh"), 0) << "kept, not fetched again";
}

}  // namespace
