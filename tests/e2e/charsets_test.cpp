// Answers that name no charset or name one, read by the program's own transport on each build
// (libcurl, or WinHTTP under Wine): what the saved files hold, the one warning for each guess and
// for each text that is not what its charset says.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

const std::string CUE = "1\n00:00:01,000 --> 00:00:02,000\n";
// "课程导论" and "学习页面" as an older Chinese Windows tool saves them.
const std::string GBK_TITLE = "\xBF\xCE\xB3\xCC\xB5\xBC\xC2\xDB";
const std::string GBK_PAGE_TITLE = "\xD1\xA7\xCF\xB0\xD2\xB3\xC3\xE6";

}  // namespace

TEST(Charsets, ReadsTextThatNamesNoCharsetAndSaysWhatItGuessed) {
  CourseRun course;
  // The study page, downloaded: GBK, named by its <meta> alone.
  std::string page = course_page_html({{"1001", GBK_TITLE}});
  page.replace(page.find("utf-8"), 5, "gbk");
  page.replace(page.find("学习页面"), std::string("学习页面").size(), GBK_PAGE_TITLE);
  course.platform.route("/course", Reply{200, page, "text/html"});
  course.env["COURSE_URL"] = course.platform.url("/course");
  route_cards(course.platform,
              {{"1001", {{"attachments", {{{"type", "video"}, {"objectId", "o1"}, {"mid", 1}}}}}}});

  struct Track {
    const char* language;
    std::string body;
    std::string saved;
    const char* guessed;
    const char* type = "text/plain";
    const char* not_as_declared = nullptr;  // the charset it was read in, with U+FFFD
  };
  const Track tracks[] = {
      {"zh", CUE + "大家好\n", CUE + "大家好\n", nullptr},
      {"gbk", CUE + "\xB4\xF3\xBC\xD2\xBA\xC3\n", CUE + "大家好\n", "GB18030"},
      {"fr", CUE + "caf\xE9 \x93ol\xE9\x94\n", CUE + "café “olé”\n", "windows-1252"},
      {"le", std::string("\xFF\xFE\x31\x00\x0A\x00\x27\x59\x7D\x59", 10), "1\n大好", nullptr},
      {"be", std::string("\xFE\xFF\x00\x31\x00\x0A\x59\x27\x59\x7D", 10), "1\n大好", nullptr},
      // 镕 is beyond GB2312, but browsers read the label as GB18030.
      {"gb", CUE + "\xE9\x46\n", CUE + "镕\n", nullptr, "text/plain; charset=gb2312"},
      {"bad", CUE + "caf\xFF\n", CUE + "caf\uFFFD\n", nullptr, "text/plain; charset=UTF-8",
       "UTF-8"},
  };
  nlohmann::json list = nlohmann::json::array();
  for (const Track& track : tracks) {
    const std::string path = std::string("/srt/") + track.language;
    list.push_back({{"language", track.language}, {"url", course.platform.url(path)}});
    course.platform.route(path, Reply{200, track.body, track.type});
  }
  course.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, list.dump(), "application/json"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> expected = {
      "[INFO] 本地HTML不存在，自动下载课程页面: " + course.platform.url("/course"),
      "[INFO] 已保存课程页面到 学生学习页面.html",
      "[INFO] Found 1 lessons",
      "[INFO] Loaded 2 cookies from environment",
      "[INFO] Processing 课程导论 (knowledge 1001)",
      shown_path("[INFO] Saved subtitle to subtitles/课程导论.txt"),
  };
  for (std::size_t i = 0; i < std::size(tracks); ++i) {
    const Track& track = tracks[i];
    // The first track keeps the list's name, the others get their language.
    const std::string file =
        "srt/课程导论" + (i == 0 ? std::string() : "." + std::string(track.language)) + ".srt";
    SCOPED_TRACE(file);
    EXPECT_EQ(written_text(course.folder.read(file)), track.saved);
    expected.push_back(shown_path("[INFO] Saved " + file));
    if (track.guessed != nullptr) {
      expected.push_back(
          shown_path("[WARN] " + file + ": no charset declared and not UTF-8, decoded as ") +
          track.guessed);
    }
    if (track.not_as_declared != nullptr) {
      expected.push_back(shown_path("[WARN] " + file) + ": some bytes are no characters of " +
                         track.not_as_declared + ", the charset its answer declared; each " +
                         "became U+FFFD");
    }
  }
  std::vector<std::string> lines = result.out_lines();
  // Wine 8 has no GB18030 and reads the same Chinese as GBK; Windows 10 and 11 have it.
  for (std::string& line : lines) {
    if (line.ends_with("decoded as GBK")) {
      line.replace(line.size() - 3, 3, "GB18030");
    }
  }
  EXPECT_EQ(lines, expected);
  EXPECT_NE(written_text(course.folder.read("学生学习页面.html")).find("<title>学习页面</title>"),
            std::string::npos)
      << "the page is saved as UTF-8";
}
