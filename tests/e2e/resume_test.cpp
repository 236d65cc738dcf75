// Runs that build on an earlier one (--skip-existing) or only look at the course (--list).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"
#include "support/demo_course.hpp"

namespace {

// Turns requests into short labels in arrival order, such as "cards 1001", so that a whole run can
// be compared with a list. Cards are told apart by lesson, everything else by video.
std::vector<std::string> paths_of(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> paths;
  for (const RecordedRequest& request : requests) {
    paths.push_back(request.path == CARDS_PATH ? "cards " + request.param("knowledgeid")
                                               : request.path + " " + request.param("objectid"));
  }
  return paths;
}

// The base is built first, so the platform already exists when the demo course is put on it and
// its address can go into the program's environment.
struct DemoRun : CourseRun {
  DemoRun() {
    serve_demo_course(platform);
    env["COURSE_URL"] = platform.url(DEMO_COURSE_PATH) + "?" + DEMO_COURSE_QUERY;
  }
};

// Three runs in one folder: a full one, one that must repair the damage done below, and one that
// finds nothing left to repair.
TEST(SkipExistingSlow, RequestsOnlyWhatAnEarlierRunDidNotSave) {
  DemoRun course;
  ASSERT_EQ(course.run().exit_status, 0);
  const std::string kept_srt = written_text(course.folder.read("srt/课程导论.srt"));
  // What an interrupted or damaged earlier run leaves: a missing track, a cut-off list, an empty
  // subtitle file.
  std::filesystem::remove(course.folder.path() / "srt/课程导论.en.srt");
  // The text stops in the middle of the JSON, so the file exists but can't be read as a list.
  // Existence alone must not be enough to keep it.
  course.folder.write("subtitles/课后练习.txt", "[{\"url\":");
  course.folder.write("srt/课后练习 (2).srt", "");
  // The platform goes on recording across runs. The count taken here marks where the second run's
  // requests begin, and the first run's are erased up to it.
  const std::size_t before = course.platform.requests().size();

  const ProcessResult result = course.run({"--skip-existing"});

  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<RecordedRequest> requests = course.platform.requests();
  requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
  std::vector<std::string> paths = paths_of(requests);
  // Order matters here. All seven lessons have their cards requested again, even those whose files
  // are kept; track lists are requested only for the two videos without a usable one. obj-2002
  // goes through three endpoints, obj-2003 gets its answer from the first.
  const std::vector<std::string> expected = {
      "cards 1001",
      "cards 1002",
      "cards 2001",
      "cards 2002",
      std::string(RICH_ALLSUBTITLE_PATH) + " obj-2002",  // never had a track list
      std::string(RICH_SUBTITLE_PATH) + " obj-2002",
      std::string(EDITOR_SUBTITLE_PATH) + " obj-2002",
      "cards 2003",
      std::string(RICH_ALLSUBTITLE_PATH) + " obj-2003",  // its list was cut off
      "cards 3001",
      "cards 3002",
  };
  // Must stop the test on failure: the next check copies expected.size() elements from the front
  // of paths and would read past the end of a shorter vector.
  ASSERT_GE(paths.size(), expected.size()) << result.out;
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + expected.size()), expected);
  // Then the SRT phase fetches the deleted and the emptied text, and no other: the refreshed
  // list's text is still there.
  EXPECT_EQ(paths.size(), expected.size() + 2) << result.out;

  const std::vector<std::string> lines = result.out_lines();
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(shown_path("[INFO] Kept subtitles/课程导论.txt"))) << result.out;
  EXPECT_TRUE(has(shown_path("[INFO] Kept subtitles/学习方法与资源 (2).txt"))) << result.out;
  EXPECT_TRUE(has(shown_path("[INFO] Saved subtitle to subtitles/课后练习.txt"))) << result.out;
  EXPECT_TRUE(has(shown_path("[INFO] Kept srt/课程导论.srt"))) << result.out;
  EXPECT_TRUE(has(shown_path("[INFO] Saved srt/课程导论.en.srt"))) << result.out;
  EXPECT_TRUE(has(shown_path("[INFO] Kept srt/课后练习.srt"))) << result.out;
  EXPECT_TRUE(has(shown_path("[INFO] Saved srt/课后练习 (2).srt"))) << result.out;
  // Compared with the copy taken before the damage, so a file reported as kept must also be
  // unchanged.
  EXPECT_EQ(written_text(course.folder.read("srt/课程导论.srt")), kept_srt);
  EXPECT_EQ(written_text(course.folder.read("srt/课程导论.en.srt")), demo_srt_text("1001-en"));
  EXPECT_EQ(written_text(course.folder.read("srt/课后练习 (2).srt")), demo_srt_text("3002-zh"));

  // Over an unchanged course: one cards request per lesson, and only the video that never had a
  // track list is asked for again.
  const std::size_t third = course.platform.requests().size();
  const ProcessResult again = course.run({"--skip-existing"});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  requests = course.platform.requests();
  requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(third));
  paths = paths_of(requests);
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                          [](const std::string& p) { return p.starts_with("cards "); }),
            7);
  // Seven cards requests plus the three endpoints tried for obj-2002, as in the second run. No
  // subtitle text is fetched, since nothing was damaged in between.
  EXPECT_EQ(paths.size(), 7u + 3u) << again.out;
  EXPECT_EQ(again.out.find("[INFO] Saved"), std::string::npos) << again.out;
}

TEST(List, PrintsTheLessonsAndStops) {
  struct Case {
    const char* why;
    bool page_saved;
    bool course_url;
    int status;
    // Counts everything the platform receives, so downloading the course page is the single
    // request in the second case.
    std::size_t requests;
  };
  const Case cases[] = {
      {"saved page: no request", true, true, 0, 0},
      {"missing page is downloaded first", false, true, 0, 1},
      {"missing page and no URL: the start-up stop", false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DemoRun course;
    if (c.page_saved) {
      course.folder.write("学生学习页面.html", demo_course_page());
    }
    if (!c.course_url) {
      // DemoRun's constructor has set the address, so the case without one has to take it out
      // again.
      course.env.erase("COURSE_URL");
    }
    const ProcessResult result = course.run({"--list"});
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_EQ(course.platform.requests().size(), c.requests);
    // Neither output folder may appear, whether the listing succeeds or stops at the start.
    EXPECT_FALSE(course.folder.exists("subtitles"));
    EXPECT_FALSE(course.folder.exists("srt"));
    if (c.status != 0) {
      // The reason for stopping must not show up on standard output, which carries the lessons;
      // there are then no lesson lines left to check.
      EXPECT_EQ(result.out, "");
      continue;
    }
    const std::vector<std::string> lines = result.out_lines();
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines.front(), "1001\t课程导论");
    EXPECT_EQ(lines.back(), "3002\t课后练习");
    // Compares two truths: the notice about the saved page appears exactly when the page had to be
    // downloaded. It goes to standard error, so the seven lines above hold lessons only.
    EXPECT_EQ(result.err.find("[INFO] 已保存课程页面到") != std::string::npos, !c.page_saved)
        << result.err;
  }
}

}  // namespace

namespace {

// Names once went by the order in which lessons succeeded, and a resume kept files by name: the
// first of two lessons titled alike, failing in the first run, was then given the second's file.
TEST(SkipExistingSlow, KeepsAFileOnlyForWhatItHolds) {
  CourseRun course;
  // Pairs of lesson id and title. Lessons 1 and 2 compete for "T", while lessons 3 and 4 compete
  // for "1.2.srt".
  course.write_course_page({{"1", "T"}, {"2", "T"}, {"3", "1"}, {"4", "1.2"}});
  std::atomic<bool> first_fails{true};  // read by the platform's thread
  course.platform.route(CARDS_PATH, [&first_fails](const RecordedRequest& request) {
    const std::string id = request.param("knowledgeid");
    if (id == "1" && first_fails) {
      return Reply{500, "busy"};
    }
    return Reply{200,
                 cards_page_html(
                     {{"attachments", {{{"type", "video"}, {"objectId", "o" + id}, {"mid", 1}}}}})};
  });
  // Lesson "1" has two tracks, so its second is "1.2.srt", the name lesson "1.2"'s first track
  // would have; the first run fails that track, so lesson "1" gets the name.
  const std::string srt_url = course.platform.url("/t.srt");
  // Every track address carries the video's id and a letter: o3 gets t=o3a and t=o3b, the others
  // only their "a" track.
  course.platform.route(RICH_ALLSUBTITLE_PATH, [srt_url](const RecordedRequest& request) {
    const std::string o = request.param("objectid");
    std::string list = R"([{"url":")" + srt_url + "?t=" + o + "a" + R"("})";
    if (o == "o3") {
      list += R"(,{"url":")" + srt_url + "?t=" + o + "b" + R"("})";
    }
    return Reply{200, list + "]", "application/json"};
  });
  course.platform.route("/t.srt", [&first_fails](const RecordedRequest& request) {
    if (request.param("t") == "o4a" && first_fails) {
      return Reply{404, ""};
    }
    // The text repeats the tag from its address, so the content of a saved file tells which track
    // it came from, whatever its name.
    return Reply{200, "1\n00:00:00,000 --> 00:00:01,000\n" + request.param("t") + "\n"};
  });

  // The failed lesson and the failed track do not change the exit status; the run goes on past
  // both.
  ASSERT_EQ(course.run().exit_status, 0);
  EXPECT_NE(written_text(course.folder.read("subtitles/T.txt")).find("t=o2a"), std::string::npos)
      << "the second lesson got the first free name";
  // From here lesson 1's cards and track o4a are answered, so the second run meets both rivals for
  // names that are already taken.
  first_fails = false;
  const ProcessResult resumed = course.run({"--skip-existing"});
  ASSERT_EQ(resumed.exit_status, 0) << resumed.err;

  // Lesson 1 now succeeds and comes first in the course, yet "T" must stay with lesson 2, whose
  // list the file holds.
  EXPECT_NE(written_text(course.folder.read("subtitles/T.txt")).find("t=o2a"), std::string::npos);
  EXPECT_NE(written_text(course.folder.read("subtitles/T (2).txt")).find("t=o1a"),
            std::string::npos)
      << "the first lesson's video gets a name of its own";
  EXPECT_EQ(written_text(course.folder.read("srt/T (2).srt")),
            "1\n00:00:00,000 --> 00:00:01,000\no1a\n");
  EXPECT_EQ(written_text(course.folder.read("srt/1.2.srt")),
            "1\n00:00:00,000 --> 00:00:01,000\no3b\n");
  EXPECT_EQ(written_text(course.folder.read("srt/1.2 (2).srt")),
            "1\n00:00:00,000 --> 00:00:01,000\no4a\n")
      << "lesson 1.2's first track is not lesson 1's second";
  std::vector<std::string> requested;
  for (const RecordedRequest& request : course.platform.requests_to("/t.srt")) {
    requested.push_back(request.param("t"));
  }
  // The record covers both runs, so a count of one means that the first run fetched o2a and the
  // resumed run did not.
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "o2a"), 1) << "kept, not fetched again";
}

}  // namespace

namespace {

// A run started by a double click has no command line: the settings file switches the options on,
// and an option on the command line, yes or no, wins over it.
TEST(OptionsInTheSettingsSlow, SwitchOnWhatTheCommandLineLeavesUnsaid) {
  CourseRun course;
  course.write_course_page({{"1", "第一课"}});
  course.platform.route(
      CARDS_PATH,
      Reply{200, cards_page_html(
                     {{"attachments", {{{"type", "video"}, {"objectId", "o1"}, {"mid", 1}}}}})});
  const std::string srt_url = course.platform.url("/t.srt");
  course.platform.route(RICH_ALLSUBTITLE_PATH,
                        Reply{200, R"([{"url":")" + srt_url + R"("}])", "application/json"});
  course.platform.route("/t.srt", Reply{200, "1\n00:00:00,000 --> 00:00:01,000\n你好\n"});
  // Gives the cases something to keep. They share this folder, so each one starts from the files
  // the runs before it left.
  ASSERT_EQ(course.run().exit_status, 0);

  struct Case {
    const char* why;
    std::string dotenv;
    std::vector<std::string> args;
    // Whether the existing track list is kept; otherwise it must be reported as saved again.
    bool kept;
    bool transcript;
  };
  const Case cases[] = {
      {"both set in .env",
       "COURSESUBS_SKIP_EXISTING=1\r\nCOURSESUBS_TRANSCRIPT=1\r\n",
       {},
       true,
       true},
      {"the command line says no",
       "COURSESUBS_SKIP_EXISTING=1\nCOURSESUBS_TRANSCRIPT=1\n",
       {"--no-skip-existing", "--no-transcript"},
       false,
       false},
      {"the command line says yes over 0",
       "COURSESUBS_SKIP_EXISTING=0\n",
       {"--skip-existing"},
       true,
       false},
      {"unset", "", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Written even for the "unset" case, whose empty text replaces the settings of the case
    // before.
    course.folder.write(".env", c.dotenv);
    // Without this, the transcript made by the first case would still be there when later cases
    // expect none.
    std::filesystem::remove_all(course.folder.path() / "transcript");
    const ProcessResult result = course.run(c.args);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::string> lines = result.out_lines();
    const auto has = [&lines](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The two checks together ask for exactly one of the messages, so a run that printed both or
    // neither fails.
    EXPECT_EQ(has(shown_path("[INFO] Kept subtitles/第一课.txt")), c.kept) << result.out;
    EXPECT_EQ(has(shown_path("[INFO] Saved subtitle to subtitles/第一课.txt")), !c.kept)
        << result.out;
    EXPECT_EQ(course.folder.exists("transcript/course.md"), c.transcript) << result.out;
  }
}

}  // namespace
