/*
 * Runs the program once over the demo course served by a fake platform, then checks what the run
 * leaves behind. One CourseRun ties it together: the platform is filled and COURSE_URL is set
 * before run(), since the program needs both while it runs. The checks after it read that single
 * run's result, its folder and the requests the platform recorded. They go from the printed lines
 * to the set of files, then to the texts, two index entries and the cookies sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"
#include "run/course_index.hpp"
#include "support/demo_course.hpp"

TEST(FullCourse, RunsBothPhasesOverARealisticCourse) {
  CourseRun course;
  serve_demo_course(course.platform);
  // No course page is written into the folder here, so the run has to fetch it from this URL; that
  // gives the first two expected lines, the download and the save.
  const std::string course_url = course.platform.url(DEMO_COURSE_PATH) + "?" + DEMO_COURSE_QUERY;
  course.env["COURSE_URL"] = course_url;
  const std::string origin = course.platform.origin();

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The mid stands without quotes because this course gives it as a number; a text mid would be
  // printed in quotes.
  const std::string rich_2002 =
      "{'mid': 50012002, 'objectid': 'obj-2002', 'courseId': '256005147'}";
  // The attempts in the order they are made: both rich endpoints get the same three parameters,
  // the editor endpoint only the object id.
  const std::string tried_2002 = "[('" + origin + RICH_ALLSUBTITLE_PATH + "', " + rich_2002 +
                                 "), ('" + origin + RICH_SUBTITLE_PATH + "', " + rich_2002 +
                                 "), ('" + origin + EDITOR_SUBTITLE_PATH +
                                 "', {'objectid': 'obj-2002'})]";
  // Compared as a whole, so order counts. Lessons follow the course; the SRT lines follow the byte
  // order of the list names, which puts "学习方法与资源 (2)" before "学习方法与资源" because the space (0x20)
  // sorts before the dot (0x2E). Lesson 1002 has two videos and so two lists, and the second 课后练习
  // gets " (2)".
  const std::vector<std::string> expected = {
      "[INFO] 本地HTML不存在，自动下载课程页面: " + course_url,
      "[INFO] 已保存课程页面到 学生学习页面.html",
      "[INFO] Found 7 lessons",
      "[INFO] Loaded 2 cookies from environment",
      "[INFO] Processing 课程导论 (knowledge 1001)",
      "[INFO] Saved subtitle to subtitles/课程导论.txt",
      "[INFO] Processing 学习方法与资源 (knowledge 1002)",
      "[INFO] Saved subtitle to subtitles/学习方法与资源.txt",
      "[INFO] Saved subtitle to subtitles/学习方法与资源 (2).txt",
      "[INFO] Processing 需求获取：访谈与问卷 (knowledge 2001)",
      "[WARN] No video attachments found for 需求获取：访谈与问卷",
      "[INFO] Processing 用例建模 (knowledge 2002)",
      "[WARN] Subtitle download failed for object obj-2002. Tried: " + tried_2002,
      "[INFO] Processing 课后练习 (knowledge 2003)",
      "[INFO] Saved subtitle to subtitles/课后练习.txt",
      "[INFO] Processing 体系结构设计: C/S 与 B/S (knowledge 3001)",
      "[INFO] Saved subtitle to subtitles/体系结构设计_ C_S 与 B_S.txt",
      "[INFO] Processing 课后练习 (knowledge 3002)",
      "[INFO] Saved subtitle to subtitles/课后练习 (2).txt",
      "[INFO] Saved srt/体系结构设计_ C_S 与 B_S.srt",
      "[INFO] Saved srt/体系结构设计_ C_S 与 B_S.en.srt",
      "[INFO] Saved srt/学习方法与资源 (2).srt",
      "[INFO] Saved srt/学习方法与资源.srt",
      "[INFO] Saved srt/课后练习 (2).srt",
      "[INFO] Saved srt/课后练习.srt",
      "[INFO] Saved srt/课程导论.srt",
      "[INFO] Saved srt/课程导论.en.srt",
  };
  EXPECT_EQ(result.out_lines(), expected);

  // The recursive iterator yields folders too, which is why "subtitles" and "srt" are in the
  // expected set.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(course.folder.path())) {
    files.insert(std::filesystem::relative(entry.path(), course.folder.path()).generic_string());
  }
  // Equality of whole sets also catches extra files, such as a list for lesson 2001 or 2002 or a
  // temporary file left behind.
  EXPECT_EQ(files, (std::set<std::string>{
                       "学生学习页面.html",
                       "subtitles",
                       "subtitles/.coursesubs-index.json",
                       "subtitles/课程导论.txt",
                       "subtitles/学习方法与资源.txt",
                       "subtitles/学习方法与资源 (2).txt",
                       "subtitles/课后练习.txt",
                       "subtitles/课后练习 (2).txt",
                       "subtitles/体系结构设计_ C_S 与 B_S.txt",
                       "srt",
                       "srt/体系结构设计_ C_S 与 B_S.srt",
                       "srt/体系结构设计_ C_S 与 B_S.en.srt",
                       "srt/学习方法与资源 (2).srt",
                       "srt/学习方法与资源.srt",
                       "srt/课后练习 (2).srt",
                       "srt/课后练习.srt",
                       "srt/课程导论.srt",
                       "srt/课程导论.en.srt",
                   }));
  EXPECT_EQ(course.folder.read("学生学习页面.html"), demo_course_page());
  // Ties each file name to the track it must hold: two texts swapped between files would pass the
  // name check above and fail here.
  const struct {
    const char* file;
    const char* track;
  } texts[] = {
      {"srt/体系结构设计_ C_S 与 B_S.srt", "3001-zh"},
      {"srt/体系结构设计_ C_S 与 B_S.en.srt", "3001-en"},
      {"srt/学习方法与资源 (2).srt", "1002b-zh"},
      {"srt/学习方法与资源.srt", "1002a-zh"},
      {"srt/课后练习 (2).srt", "3002-zh"},
      {"srt/课后练习.srt", "2003-zh"},
      {"srt/课程导论.srt", "1001-zh"},
      {"srt/课程导论.en.srt", "1001-en"},
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.file);
    EXPECT_EQ(course.folder.read(text.file), demo_srt_text(text.track));
  }
  // The index says what each file holds: the lesson's video, the list's track, each with the
  // digest of its text.
  const nlohmann::json index =
      nlohmann::json::parse(course.folder.read("subtitles/.coursesubs-index.json"));
  // Entries are compared as whole objects, so their place in the array is free but a changed,
  // absent or additional member fails.
  EXPECT_NE(std::find(index["track_lists"].begin(), index["track_lists"].end(),
                      nlohmann::json{
                          {"file", "课后练习 (2).txt"},
                          {"knowledge_id", "3002"},
                          {"object_id", "obj-3002"},
                          {"digest", text_digest(course.folder.read("subtitles/课后练习 (2).txt"))},
                          {"checked", true}}),
            index["track_lists"].end())
      << index.dump();
  // The URL names the host "localhost", unlike the platform's origin; the cookie check at the end
  // tells the two hosts apart by it.
  EXPECT_NE(std::find(index["srt"].begin(), index["srt"].end(),
                      nlohmann::json{
                          {"file", "课程导论.en.srt"},
                          {"track_list", "课程导论.txt"},
                          {"track", 2},
                          {"url", course.platform.url("/subtitle-texts/1001-en.srt", "localhost")},
                          {"language", "en"},
                          {"default", false},
                          {"digest", text_digest(demo_srt_text("1001-en"))},
                          {"checked", true}}),
            index["srt"].end())
      << index.dump();
  EXPECT_NE(course.folder.read("subtitles/学习方法与资源 (2).txt").find("1002b-zh.srt"),
            std::string::npos)
      << "the second video's list came from the second endpoint";

  // Cookies go to the platform, never to the host of the track texts.
  for (const RecordedRequest& request : course.platform.requests()) {
    SCOPED_TRACE(request.path);
    // One equality covers both directions: a request to "localhost" must have an empty cookie, and
    // a request to another host must have one.
    EXPECT_EQ(request.cookie.empty(), request.host == "localhost");
  }
}
