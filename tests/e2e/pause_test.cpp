// The pause after each saved track list, which only the real program takes; the lesson phase's
// unit tests count the pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The pause follows each saved list, before the next request; the bounds are loose lower bounds
// on purpose.
TEST(PauseSlow, FollowsEachSavedListOfTheRealProgram) {
  std::mutex mutex;
  std::vector<Clock::time_point> answered;  // when each request reached the fake platform
  CourseRun course;
  course.write_course_page({{"1", "One"}, {"2", "Two"}});
  const auto timed = [&](FakePlatform::Route inner) {
    return [&, inner](const RecordedRequest& request) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        answered.push_back(Clock::now());
      }
      return inner(request);
    };
  };
  course.platform.route(
      CARDS_PATH, timed([](const RecordedRequest& request) {
        return Reply{200, cards_page_html(one_video(request.param("knowledgeid")))};
      }));
  course.platform.route(RICH_ALLSUBTITLE_PATH, timed([](const RecordedRequest&) {
                          return Reply{200, "[]", "application/json"};
                        }));

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines().size(), 6u);
  const int saved_lists = 2;
  EXPECT_GE(result.wall_seconds, saved_lists * 0.4);
  const std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(answered.size(), 4u);  // cards 1, subtitle 1, cards 2, subtitle 2
  EXPECT_GE(answered[2] - answered[1], std::chrono::milliseconds(400));
}

}  // namespace
