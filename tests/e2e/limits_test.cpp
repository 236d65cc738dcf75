// Answers with no end, or that expand past any size a real one has, against the built program:
// its memory stays bounded and the run goes on or ends as a failed request does.
#include "util/limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

// What the README promises whatever the answers hold (31 to 58 MiB measured). AddressSanitizer,
// which the program is built with when the tests are, keeps freed memory in quarantine (up to
// 256 MiB) and adds its shadow.
#ifdef __SANITIZE_ADDRESS__
constexpr long MAX_PEAK_RSS_KIB = 8 * 64 * 1024;
#else
constexpr long MAX_PEAK_RSS_KIB = 96 * 1024;
#endif
// A loose bound: about 1 s in a Release build; the sanitizers make every small allocation of a
// hostile JSON answer many times slower (26 to 41 s seen on the 2-core machine).
#ifdef __SANITIZE_ADDRESS__
constexpr double MAX_HOSTILE_SECONDS = 100;
#else
constexpr double MAX_HOSTILE_SECONDS = 30;
#endif

Reply endless() {
  Reply reply(200, "");
  reply.endless = true;
  return reply;
}

Reply gzip_of_zeros(std::size_t bytes) {
  Reply reply(200, "");
  reply.gzip_bomb = bytes;
  return reply;
}

TEST(LimitsSlow, AnOutsizedTrackTextFailsItsListAndTheNextListIsSaved) {
  struct Case {
    const char* why;
    Reply reply;
  };
  const Case cases[] = {
      {"endless body", endless()},
      {"gzip that expands to 1 GiB", gzip_of_zeros(std::size_t{1} << 30)},
      // Within the limit as sent; each byte becomes three in UTF-8.
      {"15 MiB declared TIS-620",
       Reply(200, std::string(15 << 20, '\xE0'), "application/x-subrip; charset=TIS-620")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    course.write_course_page({{"333", "Intro"}});
    course.platform.route("/huge.srt", c.reply);
    course.platform.route("/ok.srt", Reply{200, "1\n00:00:00,000 --> 00:00:01,000\nok\n"});
    course.write_track_list("A.txt", R"([{"url":")" + course.platform.url("/huge.srt") + R"("}])");
    course.write_track_list("B.txt", R"([{"url":")" + course.platform.url("/ok.srt") + R"("}])");

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::string> lines = result.out_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("[WARN] A.txt: GET "))
        << lines[lines.size() - 2];
    EXPECT_NE(lines[lines.size() - 2].find("larger than 16 MiB"), std::string::npos)
        << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), shown_path("[INFO] Saved srt/B.srt"));
    EXPECT_FALSE(course.folder.exists("srt/A.srt"));
    EXPECT_LT(result.peak_rss_kib, MAX_PEAK_RSS_KIB);
  }
}

TEST(LimitsSlow, AnOutsizedCardsAnswerEndsTheRunKeepingEarlierLists) {
  CourseRun course;
  course.write_course_page({{"1", "First"}, {"2", "Second"}});
  const std::string page_1 =
      cards_page_html({{"attachments", {{{"type", "video"}, {"objectId", "o1"}, {"mid", 1}}}}});
  course.platform.route(CARDS_PATH, [page_1](const RecordedRequest& request) {
    return request.param("knowledgeid") == "1" ? Reply(200, page_1) : endless();
  });
  course.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, "[]", "application/json"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(is_diagnostic_with_any_note(result.err));
  EXPECT_NE(result.err.find("larger than 16 MiB"), std::string::npos) << result.err;
  EXPECT_EQ(written_text(course.folder.read("subtitles/First.txt")), "[]");
  EXPECT_LT(result.peak_rss_kib, MAX_PEAK_RSS_KIB);
}

// A JSON answer as large as an answer may be, shaped to cost the most.
struct HostileAnswer {
  const char* name;
  std::string (*cards)();
  std::string (*track_list)();
  int exit_status;
  const char* last_line;  // of standard output, or of standard error when the run ends
};

void PrintTo(const HostileAnswer& answer, std::ostream* out) {
  *out << answer.name;
}

constexpr std::size_t HOSTILE_BYTES = MAX_ANSWER_BYTES - 1024;

const HostileAnswer HOSTILE_ANSWERS[] = {
    // Hours in nlohmann's parser with a callback (0.8 MB of it took 20 s).
    {"CardsOfEmptyObjects",
     [] { return repeated(R"(<script>mArg = {"a":[)", "{},", "{}]};</script>", HOSTILE_BYTES); },
     [] { return std::string("[]"); }, 0, "[WARN] No video attachments found for First"},
    // 436 MiB as a whole JSON value.
    {"CardsOfEmptyArrays",
     [] {
       return repeated(R"(<script>mArg = {"attachments":[)", "[],", "[]]};</script>",
                       HOSTILE_BYTES);
     },
     [] { return std::string("[]"); }, 2,
     "coursesubs: cards object of the wrong shape: attachment 1 is not an object"},
    // Saved once, then refused by the SRT phase.
    {"TrackListPastItsBound",
     [] {
       return cards_page_html({{"attachments", {{{"type", "video"}, {"objectId", "o1"}}}}});
     },
     [] { return repeated("[", R"({"url":""},)", "{}]", HOSTILE_BYTES); }, 2,
     "coursesubs: GET http://127.0.0.1:"},
};

// One process for each answer: a program that posix_spawn starts inherits the test runner's own
// peak RSS at exec, so the runner holds no more than the one answer it serves.
class HostileJsonSlow : public ::testing::TestWithParam<HostileAnswer> {};

TEST_P(HostileJsonSlow, IsReadInOnePassAndLittleMemory) {
  const HostileAnswer& answer = GetParam();
  CourseRun course;
  course.write_course_page({{"1", "First"}});
  course.platform.route(CARDS_PATH, Reply(200, answer.cards()));
  const auto track_list = std::make_shared<const std::string>(answer.track_list());
  course.platform.route(RICH_ALLSUBTITLE_PATH, [track_list](const RecordedRequest&) {
    return Reply(200, *track_list, "application/json");
  });
  course.platform.route(RICH_SUBTITLE_PATH, Reply(404, ""));
  course.platform.route(EDITOR_SUBTITLE_PATH, Reply(404, ""));

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, answer.exit_status) << result.err;
  const std::vector<std::string> lines =
      answer.exit_status == 0 ? result.out_lines() : std::vector<std::string>{result.err};
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with(answer.last_line)) << lines.back();
  if (answer.exit_status != 0) {
    EXPECT_TRUE(is_diagnostic_with_any_note(result.err));
  }
  EXPECT_FALSE(course.folder.exists("subtitles/First.txt"));
  EXPECT_LT(result.wall_seconds, MAX_HOSTILE_SECONDS);
  EXPECT_LT(result.peak_rss_kib, MAX_PEAK_RSS_KIB);
}

INSTANTIATE_TEST_SUITE_P(Limits, HostileJsonSlow, ::testing::ValuesIn(HOSTILE_ANSWERS),
                         [](const ::testing::TestParamInfo<HostileAnswer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
