// Faults only the built program shows: certificate checks with the CA settings of its
// environment, and outsized or odd files read by the whole process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"
#include "util/text.hpp"

namespace {

// Every line valid UTF-8, without control characters or a bidirectional override.
void expect_safe_lines(const ProcessResult& result) {
  for (const std::string& line : result.out_lines()) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(is_valid_utf8(line));
    EXPECT_EQ(
        std::count_if(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
        0);
    EXPECT_EQ(line.find("\xe2\x80\xae"), std::string::npos) << "no bidirectional override";
  }
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
            static_cast<long>(result.out_lines().size()));
}

// A track list that names an unreachable URL holding an escape.
const std::string HOSTILE_TRACK_LIST =
    R"([{"url":"http://127.0.0.1:1/)" + std::string("\\u001b[2J") + R"("}])";

}  // namespace

TEST(FaultsSlow, VerifiesThePlatformsCertificate) {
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

  // A text over plain http between two requests over https: the certificates hold for the second.
  FakePlatform plain;
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";
  plain.route("/a.srt", Reply{200, srt, "application/x-subrip"});
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "CA trusted" : "CA not trusted");
    FakePlatform platform(TlsFiles{dir + "/server.pem", dir + "/server.key"});
    route_cards(platform, {{"333", one_video("o1")}});
    platform.route(RICH_ALLSUBTITLE_PATH,
                   Reply{200,
                         R"([{"url":")" + plain.url("/a.srt") + R"("},{"url":")" +
                             platform.url("/b.srt") + R"("}])",
                         "application/json"});
    platform.route("/b.srt", Reply{200, srt, "application/x-subrip"});
    const TempDir folder;
    folder.write("学生学习页面.html", course_page_html({{"333", "Intro"}}));
    std::map<std::string, std::string> env = {{"CHAOXING_ORIGIN", platform.origin()},
                                              {"CHAOXING_COOKIE", "uid=42"}};
    if (trusted) {
      env["SSL_CERT_FILE"] = dir + "/ca.pem";
    }

    const ProcessResult result = run_program_under_test({}, folder.path(), env);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, trusted ? 0 : 2) << result.err;
    const std::size_t first_end = result.err.find('\n');
    EXPECT_EQ(is_one_diagnostic_line(result.err.substr(0, first_end + 1)), !trusted) << result.err;
    EXPECT_EQ(result.err.find("\n和服务器的加密连接 (TLS) 没有建立: ") != std::string::npos,
              !trusted)
        << result.err;
    EXPECT_EQ(result.err.find("certificate") != std::string::npos, !trusted)
        << "the diagnostic names the certificate problem: " << result.err;
    EXPECT_EQ(folder.exists("subtitles/Intro.txt"), trusted);
    EXPECT_EQ(folder.exists("srt/Intro.srt"), trusted);
    EXPECT_EQ(folder.exists("srt/Intro.2.srt"), trusted) << result.out;
    EXPECT_EQ(platform.requests().size(), trusted ? 3u : 0u)
        << "no request gets through unverified";
  }
}

TEST(FaultsSlow, ReadsAHugeCoursePage) {
  CourseRun course;
  std::string page = course_page_html({{"1", "First"}, {"2", "Second"}});
  // 20 MB of script before the table of contents, as a page full of inlined data might have.
  const std::string padding =
      "<script>var data = \"" + std::string(20u << 20, 'x') + "\";</script>";
  page.insert(page.find("<body>") + 6, padding);
  course.folder.write("学生学习页面.html", page);
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines().at(0), "[INFO] Found 2 lessons");
}

// Within the page bounds: some 300,000 tags, far more than any real course.
TEST(FaultsSlow, ReadsACoursePageOfFiftyThousandLessons) {
  CourseRun course;
  std::vector<std::pair<std::string, std::string>> lessons;
  for (int i = 0; i < 50000; ++i) {
    lessons.emplace_back(std::to_string(i), "第" + std::to_string(i) + "讲");
  }
  course.write_course_page(lessons);
  course.env["CHAOXING_ORIGIN"] = "http://127.0.0.1:1";  // the first lesson ends the run
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(is_diagnostic_with_any_note(result.err));
  EXPECT_EQ(result.out_lines().at(0), "[INFO] Found 50000 lessons");
}

// Each odd file costs the program one warning, with its path as the user sees it, relative to the
// course folder.
TEST(FaultsSlow, SurvivesOutsizedAndOddTrackLists) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  std::filesystem::create_directories(course.folder.path() / "subtitles/folder.txt");
  course.write_track_list("nested.txt", std::string(50000, '[') + std::string(50000, ']'));
  course.write_track_list("white.txt", std::string(20u << 20, ' '));
  course.write_track_list("zz.txt", R"([{"url":")" + course.platform.url("/ok.srt") + R"("}])");
  course.platform.route("/ok.srt", Reply{200, "1\n", "application/x-subrip"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = result.out_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4],
            shown_path("[WARN] folder.txt: cannot read subtitles/folder.txt: Is a directory"));
  EXPECT_EQ(lines[lines.size() - 3],
            "[WARN] nested.txt: invalid JSON: nested deeper than 512 levels");
  EXPECT_EQ(lines[lines.size() - 2],
            shown_path("[WARN] white.txt: cannot read subtitles/white.txt: larger than 4 MiB"));
  EXPECT_EQ(lines.back(), shown_path("[INFO] Saved srt/zz.srt"));
}

// Text from outside (a title, an object id, a track URL, a file name) once reached the terminal
// raw: colours, a window title set by OSC, fake lines, an overwritten line, reversed text.
TEST(Faults, ShowsHostileTextOnTheConsoleAsEscapes) {
  CourseRun course;
  const std::string hostile = "\x1b[31m\x1b]0;owned\x07\r\n[INFO] fake\xe2\x80\xae";
  course.write_course_page({{"1", "T" + hostile}});
  course.platform.route(
      CARDS_PATH,
      Reply(200,
            cards_page_html({{"attachments",
                              {{{"type", "video"}, {"objectId", "o" + hostile}, {"mid", 1}}}}})));
  course.write_track_list("L\xe2\x80\xae.txt", HOSTILE_TRACK_LIST);

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  expect_safe_lines(result);
  const std::string out = result.out;
  // The page parser already makes the title's controls U+FFFD and its line break a space; the
  // override stays for the console to show.
  EXPECT_NE(out.find("[INFO] fake\\u202e (knowledge 1)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[WARN] Subtitle download failed for object o\\x1b[31m"), std::string::npos)
      << out;
  // The track URL's escape is percent-encoded, as browsers write it.
  EXPECT_NE(out.find("[WARN] L\\u202e.txt: GET http://127.0.0.1:1/%1B[2J"), std::string::npos)
      << out;
}

// A Linux file name is bytes: an escape shows as one; a byte that is not UTF-8 (which no Windows
// name holds) is in no name the program writes or its index records, so that file is passed over.
TEST(Faults, ShowsAFileNameOfAnyBytesAsEscapes) {
  CourseRun course;
  course.write_course_page({{"1", "Intro"}});
  course.write_track_list("L\x1b[2J.txt", HOSTILE_TRACK_LIST);
  course.folder.write("subtitles/L\x1b[2J\xff.txt", HOSTILE_TRACK_LIST);

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  expect_safe_lines(result);
  EXPECT_NE(result.out.find("[WARN] L\\x1b[2J.txt: GET http://127.0.0.1:1/%1B[2J"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("\xef\xbf\xbd"), std::string::npos) << result.out;
}
