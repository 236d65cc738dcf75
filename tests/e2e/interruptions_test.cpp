// A run cut short from outside: a signal, a reader of standard output that goes away, and the
// temporary files a killed run leaves for the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "e2e/course_run.hpp"

namespace {

// Lesson 1's cards answer is `cards_1`, lesson 2's `cards_2`; both have a track list to save.
void arrange_two_lessons(CourseRun& course, FakePlatform::Route cards_1, Reply cards_2) {
  course.write_course_page({{"1", "First"}, {"2", "Second"}});
  course.platform.route("/mooc-ans/knowledge/cards",
                        [cards_1, cards_2](const RecordedRequest& request) {
                          return request.param("knowledgeid") == "1" ? cards_1(request) : cards_2;
                        });
  course.platform.route("/mooc-ans/richvideo/allsubtitle",
                        Reply{200, TRACK_LIST, "application/json"});
}

std::vector<std::string> temporary_files(const TempDir& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".coursesubs-") && name.ends_with(".tmp")) {  // not the course index
      found.push_back(entry.path().string());
    }
  }
  return found;
}

bool has_request_for_lesson(const CourseRun& course, const std::string& knowledge_id) {
  for (const RecordedRequest& request : course.platform.requests_to("/mooc-ans/knowledge/cards")) {
    if (request.param("knowledgeid") == knowledge_id) {
      return true;
    }
  }
  return false;
}

std::string stale_name(const std::string& pid) {
  return ".coursesubs-" + pid + "-1.tmp";
}

}  // namespace

TEST(InterruptionsSlow, ASignalMidRunEndsItByThatSignalLeavingWholeFilesOnly) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    CourseRun course;
    const std::string page_1 = cards_page_html(one_video("o1"));
    Reply stalled{200, cards_page_html(one_video("o2"))};
    stalled.stall = true;
    arrange_two_lessons(
        course,
        [page_1](const RecordedRequest&) {
          return Reply{200, page_1};
        },
        stalled);

    RunningProgram program = start_program({}, course.folder.path(), course.env);
    for (int poll = 0; poll < 6000 && !has_request_for_lesson(course, "2"); ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(program.pid(), signal_number);
    const ProcessResult result = program.finish();

    EXPECT_EQ(result.exit_status, 128 + signal_number) << result.err;
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out_lines().back(), "[INFO] Processing Second (knowledge 2)");
    EXPECT_EQ(written_text(course.folder.read("subtitles/First.txt")), TRACK_LIST);
    EXPECT_EQ(temporary_files(course.folder), std::vector<std::string>{});
  }
}

TEST(Interruptions, ASignalInTheSrtPhaseLeavesWholeSubtitleTextsOnly) {
  CourseRun course;
  course.write_course_page({{"1", "First"}});  // its cards answer 404: the SRT phase comes next
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(20000, 'x') + "\n";
  course.platform.route("/s/t.srt", Reply{200, srt, "application/x-subrip"});
  Reply stalled{200, srt, "application/x-subrip"};
  stalled.stall = true;
  course.platform.route("/s/stalled.srt", stalled);
  // The last list's track stalls; the files of the others are saved, some perhaps still on their
  // way to the disk when the signal comes.
  constexpr int LISTS = 40;
  for (int i = 10; i < 10 + LISTS; ++i) {
    const std::string path =
        i + 1 == 10 + LISTS ? "/s/stalled.srt" : "/s/t.srt?n=" + std::to_string(i);
    course.write_track_list("L" + std::to_string(i).append(".txt"),
                            "[{\"url\":\"" + course.platform.url(path) + "\"}]");
  }

  RunningProgram program(COURSESUBS_BINARY, {}, course.folder.path(), course.env);
  for (int poll = 0; poll < 6000 && course.platform.requests_to("/s/stalled.srt").empty(); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(program.pid(), SIGINT);
  const ProcessResult result = program.finish();

  EXPECT_EQ(result.exit_status, 128 + SIGINT) << result.err;
  EXPECT_EQ(temporary_files(course.folder), std::vector<std::string>{});
  // A file is in place before its line is printed, not always printed once in place: the last
  // ones may land while the stalled request waits.
  for (const std::string& line : result.out_lines()) {
    if (line.starts_with(shown_path("[INFO] Saved srt/"))) {
      EXPECT_TRUE(course.folder.exists(line.substr(std::string("[INFO] Saved ").size()))) << line;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(course.folder.path() / "srt")) {
    EXPECT_EQ(written_text(course.folder.read("srt" / entry.path().filename())), srt)
        << entry.path();
  }
}

TEST(Interruptions, AReaderOfStandardOutputThatLeavesEndsTheRunAtTheNextMessage) {
  CourseRun course;
  // Lesson 1's answer waits until the reader has gone, so the run is known to be mid-lesson then.
  std::promise<void> asked;
  std::promise<void> reader_gone;
  const std::shared_future<void> gone = reader_gone.get_future().share();
  const std::string page_1 = cards_page_html(one_video("o1"));
  arrange_two_lessons(
      course,
      [&asked, gone, page_1](const RecordedRequest&) {
        asked.set_value();
        gone.wait_for(std::chrono::seconds(60));
        return Reply{200, page_1};
      },
      Reply{200, cards_page_html(one_video("o2"))});
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);

  // As `coursesubs | head -1` does: read one line, then close.
  RunningProgram program =
      start_program({}, course.folder.path(), course.env, ChildStreams{.out = output[1]});
  close(output[1]);
  const bool mid_lesson =
      asked.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  std::string first_line;
  for (char c; read(output[0], &c, 1) == 1 && c != '\n';) {
    first_line.push_back(c);
  }
  close(output[0]);
  reader_gone.set_value();
  const ProcessResult result = program.finish();

  EXPECT_TRUE(mid_lesson);
  EXPECT_EQ(first_line, "[INFO] Found 2 lessons");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "coursesubs: standard output closed\n");
  EXPECT_EQ(written_text(course.folder.read("subtitles/First.txt")), TRACK_LIST)
      << "the file under way is whole";
  EXPECT_FALSE(has_request_for_lesson(course, "2")) << "nothing after the first failed message";
  EXPECT_EQ(temporary_files(course.folder), std::vector<std::string>{});
}

TEST(Interruptions, ARunRemovesTheTemporaryFilesAKilledRunLeft) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  // A pid no process has: above the kernel's limit of 2^22.
  const std::string ended = "99999999";
  // transcript/ too, though this run makes no transcript.
  for (const char* folder : {"", "subtitles/", "srt/", "transcript/"}) {
    course.folder.write(folder + stale_name(ended), "cut-off");
  }
  course.folder.write(stale_name(std::to_string(getpid())), "a run still going");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(temporary_files(course.folder),
            std::vector<std::string>{
                (course.folder.path() / stale_name(std::to_string(getpid()))).string()});
}
