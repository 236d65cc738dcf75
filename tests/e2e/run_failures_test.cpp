// Failures that end the run: the exit status and the one diagnostic line only the whole program
// gives, and the SRT phase left unstarted. What each phase prints up to its failure is in the
// phases' unit tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

TEST(RunFailuresSlow, EndTheRunWithStatusTwoAndOneDiagnosticLine) {
  struct Case {
    const char* why;
    std::function<void(CourseRun&)> arrange;  // lesson 1 "Intro" and lesson 2 "Next" are there
    const char* in_error;
    const char* last_line;  // of standard output
    bool intro_saved;
    const char* srt_file;  // what a file named "srt" holds after the run
    const char* chinese;   // the line after the diagnostic, for a request; nullptr: none
  };
  const Case cases[] = {
      {"a cards object of the wrong shape",
       [](CourseRun& c) {
         route_cards(c.platform, {{"1", one_video("o1")}, {"2", {{"attachments", 5}}}});
       },
       "cards object of the wrong shape", "[INFO] Processing Next (knowledge 2)", true, "",
       nullptr},
      {"a cards answer that breaks off",
       [](CourseRun& c) {
         c.platform.route(CARDS_PATH,
                          Reply{200, cards_page_html(one_video("o1")), "text/html", {}, 40});
       },
       CARDS_PATH, "[INFO] Processing Intro (knowledge 1)", false, "",
       "请求没有得到可用的回答 (原因见上一行): 请稍后再运行"},
      {"a file named subtitles",
       [](CourseRun& c) {
         route_cards(c.platform, {{"1", one_video("o1")}});
         c.folder.write("subtitles", "a file where the folder should be");
       },
       "subtitles", "[INFO] Loaded 2 cookies from environment", false, "", nullptr},
      {"a file named srt",
       [](CourseRun& c) {
         route_cards(c.platform, {{"1", one_video("o1")}});
         c.folder.write("srt", "not a folder");
       },
       "srt", "[WARN] Failed to load cards for knowledge 2: HTTP 404", true, "not a folder",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    course.write_course_page({{"1", "Intro"}, {"2", "Next"}});
    course.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, TRACK_LIST, "application/json"});
    c.arrange(course);

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 2);
    const std::size_t first_end = result.err.find('\n');
    EXPECT_TRUE(is_one_diagnostic_line(result.err.substr(0, first_end + 1)));
    EXPECT_EQ(result.err.substr(first_end + 1),
              c.chinese == nullptr ? std::string() : c.chinese + std::string("\n"));
    EXPECT_NE(result.err.find(c.in_error), std::string::npos) << result.err;
    ASSERT_FALSE(result.out_lines().empty());
    EXPECT_EQ(result.out_lines().back(), c.last_line);
    EXPECT_EQ(written_text(course.folder.read("subtitles/Intro.txt")),
              c.intro_saved ? TRACK_LIST : "");
    EXPECT_FALSE(std::filesystem::is_directory(course.folder.path() / "srt"))
        << "the SRT phase never starts, or cannot make its folder";
    EXPECT_EQ(written_text(course.folder.read("srt")), c.srt_file);
  }
}

// --help once exited 0 with nothing written when standard output was closed.
TEST(RunFailures, HelpAndVersionFailOnAClosedOutput) {
  const TempDir folder;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    close(output[0]);  // nobody reads
    RunningProgram program =
        start_program({option}, folder.path(), {}, ChildStreams{.out = output[1]});
    close(output[1]);
    const ProcessResult result = program.finish();
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "coursesubs: standard output closed\n");
  }
}

TEST(RunFailures, ShowWhatComesFromOutsideAsOneSafeLine) {
  CourseRun course;
  course.write_course_page({{"1", "Intro"}});
  route_cards(course.platform, {{"1", one_video("o1")}});
  const std::string track =
      "http://student:topsecret@127.0.0.1:" + std::to_string(course.platform.port()) + "/gone.srt";
  course.platform.route(RICH_ALLSUBTITLE_PATH,
                        Reply{200, R"([{"url":")" + track + R"("}])", "application/json"});
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.find("topsecret"), std::string::npos) << result.out;
  EXPECT_EQ(result.out_lines().back(),
            "[WARN] Failed to fetch SRT from http://student:***@127.0.0.1:" +
                std::to_string(course.platform.port()) + "/gone.srt");

  const ProcessResult newline = course.run({"-C", "a\nb"});
  EXPECT_EQ(newline.exit_status, 2);
  EXPECT_TRUE(newline.err.starts_with("coursesubs: cannot work in folder 'a\\nb': "))
      << newline.err;
}

}  // namespace
