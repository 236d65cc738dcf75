#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/course_run.hpp"

namespace {

const std::string SRT_1 = "1\n00:00:01,000 --> 00:00:02,000\n你好\n";
const std::string SRT_2 = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

// A course whose one lesson has no cards, so the lesson phase saves nothing and the SRT phase
// works on the track lists a test puts in "subtitles".
struct SrtRun : CourseRun {
  SrtRun() {
    write_course_page({{"333", "Intro"}});
    platform.route("/s/1.srt", Reply{200, SRT_1, "text/plain; charset=utf-8"});
    platform.route("/s/2.srt", Reply{200, SRT_2, "application/x-subrip"});
    platform.route("/s/blank.srt", Reply{200, " \r\n\t"});
    platform.route("/s/missing.srt", Reply{404, "not found"});
  }

  std::string track(const std::string& name, const std::string& host = "127.0.0.1") const {
    return platform.url("/s/" + name, host);
  }

  void write_track_list(const std::string& name, const std::string& content) const {
    folder.write("subtitles/" + name, content);
  }

  /// The lines the SRT phase printed, after those of start-up and the lesson phase.
  std::vector<std::string> srt_lines(const ProcessResult& result) const {
    std::vector<std::string> lines = result.out_lines();
    const std::size_t before = 4;
    EXPECT_GE(lines.size(), before);
    EXPECT_EQ(lines.at(before - 1), "[WARN] Failed to load cards for knowledge 333: HTTP 404");
    return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
  }

  std::vector<std::string> srt_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "srt")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string tracks(const std::vector<std::string>& urls) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& url : urls) {
    list.push_back({{"url", url}, {"language", "zh"}});
  }
  return list.dump();
}

}  // namespace

TEST(SrtPhase, SavesEveryTrackOfAList) {
  SrtRun course;
  course.write_track_list("L1.txt", tracks({course.track("1.srt")}));
  course.write_track_list("L2.txt",
                          "\n " + tracks({course.track("1.srt"), course.track("2.srt")}) + "\r\n");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.srt_lines(result), (std::vector<std::string>{
                                          "[INFO] Saved srt/L1.srt",
                                          "[INFO] Saved srt/L2.srt",
                                          "[INFO] Saved srt/L2.2.srt",
                                      }));
  EXPECT_EQ(course.folder.read("srt/L1.srt"), SRT_1);
  EXPECT_EQ(course.folder.read("srt/L2.srt"), SRT_1);
  EXPECT_EQ(course.folder.read("srt/L2.2.srt"), SRT_2);
}

TEST(SrtPhase, ReportsUnusableTracksAndGoesOn) {
  SrtRun course;
  const std::string blank = course.track("blank.srt");
  const std::string missing = course.track("missing.srt");
  course.write_track_list("A.txt", R"([{"url": ""}, {"language": "en"}, {"url": null}, {"url": ")" +
                                       blank + R"("}, {"url": ")" + course.track("1.srt") +
                                       R"("}, {"url": ")" + missing + R"("}, {"url": ")" +
                                       course.track("2.srt") + R"("}])");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.srt_lines(result), (std::vector<std::string>{
                                          "[WARN] Failed to fetch SRT from " + blank,
                                          "[INFO] Saved srt/A.srt",
                                          "[WARN] Failed to fetch SRT from " + missing,
                                          "[INFO] Saved srt/A.2.srt",
                                      }));
  EXPECT_EQ(course.srt_files(), (std::vector<std::string>{"A.2.srt", "A.srt"}));
  EXPECT_EQ(course.folder.read("srt/A.2.srt"), SRT_2) << "saved tracks are counted, not tracks";
}

TEST(SrtPhase, NothingHappensForListsWithoutTracks) {
  SrtRun course;
  course.write_track_list("array.txt", "[]");
  course.write_track_list("object.txt", " {} ");
  course.write_track_list("text.txt", "\"\"");
  course.write_track_list("notes.md", "[1]");
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.srt_lines(result), std::vector<std::string>{});
  EXPECT_EQ(course.srt_files(), std::vector<std::string>{});
}

TEST(SrtPhase, AbandonsAListOnItsFirstFailureWithOneWarning) {
  struct Case {
    const char* why;
    std::function<void(SrtRun&)> arrange;
    std::vector<std::string> expected_prefixes;
    std::vector<std::string> expected_files;
  };
  const Case cases[] = {
      {"connection refused on the first track skips the second",
       [](SrtRun& c) {
         c.write_track_list("L.txt", tracks({"http://127.0.0.1:1/x.srt", c.track("1.srt")}));
       },
       {"[WARN] L.txt: GET http://127.0.0.1:1/x.srt: "},
       {}},
      {"an HTML page saved as a track list",
       [](SrtRun& c) { c.write_track_list("L.txt", "<!DOCTYPE html><html></html>"); },
       {"[WARN] L.txt: invalid JSON: "},
       {}},
      {"a top-level object with members",
       [](SrtRun& c) { c.write_track_list("L.txt", R"({"url": "x"})"); },
       {"[WARN] L.txt: the track list is object, not an array"},
       {}},
      {"a number after a good track",
       [](SrtRun& c) {
         c.write_track_list("L.txt", "[{\"url\": \"" + c.track("1.srt") + "\"}, 7]");
       },
       {"[INFO] Saved srt/L.srt", "[WARN] L.txt: track 2 is number, not an object"},
       {"L.srt"}},
      {"a url that is not text",
       [](SrtRun& c) { c.write_track_list("L.txt", R"([{"url": 12}])"); },
       {"[WARN] L.txt: the url of track 1 is number, not text"},
       {}},
      {"a relative url is not resolved",
       [](SrtRun& c) { c.write_track_list("L.txt", tracks({"/s/1.srt"})); },
       {"[WARN] L.txt: GET /s/1.srt: malformed or relative URL"},
       {}},
      {"a file url is not read",
       [](SrtRun& c) { c.write_track_list("L.txt", tracks({"file:///etc/hostname"})); },
       {"[WARN] L.txt: GET file:///etc/hostname: only http and https URLs are requested"},
       {}},
      {"a folder named like a track list",
       [](SrtRun& c) { std::filesystem::create_directories(c.folder.path() / "subtitles/L.txt"); },
       {"[WARN] L.txt: cannot read subtitles/L.txt: Is a directory"},
       {}},
      {"invalid UTF-8",
       [](SrtRun& c) { c.write_track_list("L.txt", "[\"\xFF\"]"); },
       {"[WARN] L.txt: invalid UTF-8 in subtitles/L.txt"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SrtRun course;
    c.arrange(course);
    course.write_track_list("M.txt", tracks({course.track("2.srt")}));  // the next list still runs

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::vector<std::string> lines = course.srt_lines(result);
    ASSERT_EQ(lines.size(), c.expected_prefixes.size() + 1);
    for (std::size_t i = 0; i < c.expected_prefixes.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.expected_prefixes[i])) << lines[i];
    }
    EXPECT_EQ(lines.back(), "[INFO] Saved srt/M.srt");
    std::vector<std::string> files = c.expected_files;
    files.push_back("M.srt");
    EXPECT_EQ(course.srt_files(), files);
    EXPECT_EQ(course.platform.requests_to("/s/1.srt").size(), c.expected_files.size());
  }
}

TEST(SrtPhase, ProcessesEveryTxtEntryInNameOrderWhateverWroteIt) {
  SrtRun course;
  course.write_track_list("b.TXT", tracks({course.track("2.srt")}));
  course.write_track_list("a.txt", tracks({course.track("1.srt")}));
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.srt_lines(result),
            (std::vector<std::string>{"[INFO] Saved srt/a.srt", "[INFO] Saved srt/b.srt"}));
  EXPECT_EQ(course.folder.read("srt/b.srt"), SRT_2);
}

TEST(SrtPhase, NeverWritesOneFileTwiceInARun) {
  SrtRun course;
  // "A.txt"'s second track and "A.2.txt"'s first would both be "A.2.srt".
  course.write_track_list("A.txt", tracks({course.track("1.srt"), course.track("2.srt")}));
  course.write_track_list("A.2.txt", tracks({course.track("1.srt")}));
  course.folder.write("srt/A.srt", "left by an earlier run");
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(course.srt_lines(result), (std::vector<std::string>{
                                          "[INFO] Saved srt/A.2.srt",
                                          "[INFO] Saved srt/A.srt",
                                          "[INFO] Saved srt/A.2 (2).srt",
                                      }));
  EXPECT_EQ(course.folder.read("srt/A.srt"), SRT_1) << "files of earlier runs are replaced";
  EXPECT_EQ(course.folder.read("srt/A.2.srt"), SRT_1);
  EXPECT_EQ(course.folder.read("srt/A.2 (2).srt"), SRT_2);
}

TEST(SrtPhase, SendsCookiesToThePlatformButNotToForeignTrackHosts) {
  SrtRun course;
  course.write_track_list("L.txt",
                          tracks({course.track("1.srt"), course.track("2.srt", "localhost")}));
  const ProcessResult result = course.run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(course.platform.requests_to("/s/1.srt").at(0).cookie.find("token=secret"),
            std::string::npos);
  const RecordedRequest foreign = course.platform.requests_to("/s/2.srt").at(0);
  EXPECT_EQ(foreign.host, "localhost");
  EXPECT_EQ(foreign.cookie, "");
}

TEST(SrtPhase, AFileNamedSrtEndsTheRunAndKeepsTheTrackLists) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  route_cards(course.platform,
              {{"333", {{"attachments", {{{"type", "video"}, {"objectId", "o1"}}}}}}});
  const std::string list = R"([{"url": "http://127.0.0.1:1/x.srt"}])";
  course.platform.route("/mooc-ans/richvideo/allsubtitle", Reply{200, list, "application/json"});
  course.folder.write("srt", "not a folder");

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("srt"), std::string::npos) << result.err;
  EXPECT_EQ(result.out_lines().back(), "[INFO] Saved subtitle to subtitles/Intro.txt");
  EXPECT_EQ(course.folder.read("subtitles/Intro.txt"), list);
  EXPECT_EQ(course.folder.read("srt"), "not a folder");
}
