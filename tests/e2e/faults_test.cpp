// Hostile answers, broken connections, redirects, TLS and outsized or odd files, each against the
// built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/course_run.hpp"

namespace {

const std::string TRACK_LIST = R"([{"language":"zh","url":""}])";

nlohmann::json one_video(const std::string& object_id) {
  return {{"attachments", {{{"type", "video"}, {"objectId", object_id}, {"mid", 1}}}}};
}

// Lesson 1 saves its track list; lesson 2's cards answer is `cards_2`.
void arrange_two_lessons(CourseRun& course, Reply cards_2) {
  course.write_course_page({{"1", "First"}, {"2", "Second"}});
  const std::string page_1 = cards_page_html(one_video("o1"));
  course.platform.route("/mooc-ans/knowledge/cards",
                        [page_1, cards_2](const RecordedRequest& request) {
                          return request.param("knowledgeid") == "1" ? Reply{200, page_1} : cards_2;
                        });
  course.platform.route("/mooc-ans/richvideo/allsubtitle",
                        Reply{200, TRACK_LIST, "application/json"});
}

void expect_ended_after_first_list(const CourseRun& course, const ProcessResult& result,
                                   const std::string& in_error) {
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find(in_error), std::string::npos) << result.err;
  EXPECT_EQ(course.folder.read("subtitles/First.txt"), TRACK_LIST);
  EXPECT_EQ(result.out_lines().back(), "[INFO] Processing Second (knowledge 2)");
}

// A track list naming `url`, then one whose track is fine: the second must still be processed.
void arrange_track_lists(CourseRun& course, const std::string& url) {
  course.write_course_page({{"333", "Intro"}});
  course.folder.write("subtitles/A.txt", R"([{"url":")" + url + R"("}])");
  course.folder.write("subtitles/B.txt",
                      R"([{"url":")" + course.platform.url("/ok.srt") + R"("}])");
  course.platform.route(
      "/ok.srt", Reply{200, "1\n00:00:00,000 --> 00:00:01,000\nok\n", "application/x-subrip"});
}

void expect_first_list_warned_second_saved(const CourseRun& course, const ProcessResult& result) {
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = result.out_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("[WARN] A.txt: GET ")) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "[INFO] Saved srt/B.srt");
  EXPECT_FALSE(course.folder.exists("srt/A.srt"));
}

Reply redirect_to(const std::string& location) {
  return Reply{302, "", "text/plain", {{"Location", location}}};
}

}  // namespace

TEST(Faults, ACardsAnswerThatBreaksOffEndsTheRun) {
  CourseRun course;
  arrange_two_lessons(course, Reply{200, cards_page_html(one_video("o2")), "text/html", {}, 40});
  expect_ended_after_first_list(course, course.run(), "/mooc-ans/knowledge/cards");
}

TEST(Faults, ACardsAnswerThatStallsEndsTheRunAfterTheTimeOut) {
  CourseRun course;
  Reply stalled{200, cards_page_html(one_video("o2"))};
  stalled.stall = true;
  arrange_two_lessons(course, stalled);
  expect_ended_after_first_list(course, course.run(), "/mooc-ans/knowledge/cards");
}

TEST(Faults, ATrackTextThatBreaksOffIsReportedForItsList) {
  CourseRun course;
  course.platform.route("/broken.srt",
                        Reply{200, std::string(5000, 'x'), "application/x-subrip", {}, 100});
  arrange_track_lists(course, course.platform.url("/broken.srt"));
  expect_first_list_warned_second_saved(course, course.run());
}

TEST(Faults, ATrackTextThatStallsIsReportedForItsList) {
  CourseRun course;
  Reply stalled{200, "1\n", "application/x-subrip"};
  stalled.stall = true;
  course.platform.route("/stalled.srt", stalled);
  arrange_track_lists(course, course.platform.url("/stalled.srt"));
  expect_first_list_warned_second_saved(course, course.run());
}

TEST(Faults, FollowsThirtyRedirectsButNotThirtyOne) {
  for (const int hops : {30, 31}) {
    SCOPED_TRACE(hops);
    CourseRun course;
    course.write_course_page({{"333", "Intro"}});
    const std::string cards = cards_page_html(one_video("o1"));
    course.platform.route("/mooc-ans/knowledge/cards", redirect_to("/hop?n=1"));
    course.platform.route("/hop", [hops, cards](const RecordedRequest& request) {
      const int n = std::stoi(request.param("n"));
      return n == hops ? Reply{200, cards} : redirect_to("/hop?n=" + std::to_string(n + 1));
    });
    course.platform.route("/mooc-ans/richvideo/allsubtitle",
                          Reply{200, TRACK_LIST, "application/json"});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, hops == 30 ? 0 : 2) << result.err;
    EXPECT_EQ(course.folder.exists("subtitles/Intro.txt"), hops == 30);
  }
}

TEST(Faults, ARedirectToAFileUrlIsNotFollowed) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  course.platform.route("/mooc-ans/knowledge/cards", redirect_to("file:///etc/passwd"));
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out.find("root:"), std::string::npos);
  EXPECT_EQ(result.err.find("root:"), std::string::npos);
}

TEST(Faults, ARedirectToAForeignHostCarriesNoCookies) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  route_cards(course.platform, {{"333", one_video("o1")}});
  course.platform.route("/mooc-ans/richvideo/allsubtitle",
                        redirect_to(course.platform.url("/elsewhere/list", "localhost")));
  course.platform.route("/elsewhere/list", Reply{200, TRACK_LIST, "application/json"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.folder.read("subtitles/Intro.txt"), TRACK_LIST);
  EXPECT_NE(course.platform.requests_to("/mooc-ans/richvideo/allsubtitle").at(0).cookie, "");
  EXPECT_EQ(course.platform.requests_to("/elsewhere/list").at(0).cookie, "");
}

TEST(Faults, VerifiesThePlatformsCertificate) {
  // A CA made for this test, and a certificate it signed for 127.0.0.1.
  const TempDir pki;
  const std::string dir = pki.path().string();
  pki.write("server.ext",
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
  const std::string commands =
      "cd '" + dir + "' && " +
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj '/CN=coursesubs test CA' -addext basicConstraints=critical,CA:TRUE "
      "-addext keyUsage=critical,keyCertSign -keyout ca.key -out ca.pem && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
      "-keyout server.key -out server.csr && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
      "-extfile server.ext -out server.pem";
  ASSERT_EQ(std::system((commands + " >/dev/null 2>&1").c_str()), 0)
      << "openssl could not make the certificates";

  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "CA trusted" : "CA not trusted");
    FakePlatform platform(TlsFiles{dir + "/server.pem", dir + "/server.key"});
    route_cards(platform, {{"333", one_video("o1")}});
    platform.route("/mooc-ans/richvideo/allsubtitle", Reply{200, TRACK_LIST, "application/json"});
    const TempDir folder;
    folder.write("学生学习页面.html", course_page_html({{"333", "Intro"}}));
    std::map<std::string, std::string> env = {{"CHAOXING_ORIGIN", platform.origin()},
                                              {"CHAOXING_COOKIE", "uid=42"}};
    if (trusted) {
      env["SSL_CERT_FILE"] = dir + "/ca.pem";
    }

    const ProcessResult result = run_program(COURSESUBS_BINARY, {}, folder.path(), env);

    EXPECT_TRUE(platform.origin().starts_with("https://"));
    EXPECT_EQ(result.exit_status, trusted ? 0 : 2) << result.err;
    EXPECT_EQ(folder.exists("subtitles/Intro.txt"), trusted);
    EXPECT_EQ(platform.requests().size(), trusted ? 2u : 0u)
        << "no request gets through unverified";
  }
}

TEST(Faults, ReadsAHugeCoursePage) {
  CourseRun course;
  std::string page = course_page_html({{"1", "First"}, {"2", "Second"}});
  // 50 MB of script before the table of contents, as a page full of inlined data might have.
  const std::string padding =
      "<script>var data = \"" + std::string(50u << 20, 'x') + "\";</script>";
  page.insert(page.find("<body>") + 6, padding);
  course.folder.write("学生学习页面.html", page);
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines().at(0), "[INFO] Found 2 lessons");
}

TEST(Faults, ReadsACoursePageOfAHundredThousandLessons) {
  CourseRun course;
  std::vector<std::pair<std::string, std::string>> lessons;
  for (int i = 0; i < 100000; ++i) {
    lessons.emplace_back(std::to_string(i), "第" + std::to_string(i) + "讲");
  }
  course.write_course_page(lessons);
  course.env["CHAOXING_ORIGIN"] = "http://127.0.0.1:1";  // the first lesson ends the run
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out_lines().at(0), "[INFO] Found 100000 lessons");
}

TEST(Faults, KeepsEveryFileInsideItsFolderWhateverTheTitle) {
  CourseRun course;
  const std::vector<std::pair<std::string, std::string>> lessons = {{"1", ".."},
                                                                    {"2", "../../escape"},
                                                                    {"3", "."},
                                                                    {"4",
                                                                     "a\x7f\xc2\x9b"
                                                                     "31mred"},
                                                                    {"5", "/etc/passwd"}};
  course.write_course_page(lessons);
  std::map<std::string, nlohmann::json> cards;
  for (const auto& [id, title] : lessons) {
    cards[id] = one_video("o" + id);
  }
  route_cards(course.platform, cards);
  const std::string list = R"([{"url":")" + course.platform.url("/t.srt") + R"("}])";
  course.platform.route("/mooc-ans/richvideo/allsubtitle", Reply{200, list, "application/json"});
  course.platform.route(
      "/t.srt", Reply{200, "1\n00:00:00,000 --> 00:00:01,000\nx\n", "application/x-subrip"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(course.folder.path())) {
    files.push_back(std::filesystem::relative(entry.path(), course.folder.path()).generic_string());
  }
  std::sort(files.begin(), files.end());
  // The page's control characters reach no file name: the HTML parser reads them as U+FFFD.
  EXPECT_EQ(files,
            (std::vector<std::string>{"srt", "srt/...srt", "srt/.._.._escape.srt", "srt/..srt",
                                      "srt/_etc_passwd.srt", "srt/a\uFFFD\uFFFD31mred.srt",
                                      "subtitles", "subtitles/...txt", "subtitles/.._.._escape.txt",
                                      "subtitles/..txt", "subtitles/_etc_passwd.txt",
                                      "subtitles/a\uFFFD\uFFFD31mred.txt", "学生学习页面.html"}));
}

TEST(Faults, SurvivesOutsizedTrackLists) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  course.folder.write("subtitles/nested.txt", std::string(50000, '[') + std::string(50000, ']'));
  course.folder.write("subtitles/white.txt", std::string(20u << 20, ' '));
  course.folder.write("subtitles/zz.txt",
                      R"([{"url":")" + course.platform.url("/ok.srt") + R"("}])");
  course.platform.route("/ok.srt", Reply{200, "1\n", "application/x-subrip"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = result.out_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "[WARN] nested.txt: track 1 is array, not an object");
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("[WARN] white.txt: invalid JSON: "))
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "[INFO] Saved srt/zz.srt");
}
