// Track lists that no run of the program saved (put in "subtitles" by hand, copied from a
// classmate, left by an older version): the SRT phase reads them like its own, and the course
// index only decides what a resume may keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"

namespace {

const std::string HAND_SRT_1 = "1\n00:00:01,000 --> 00:00:02,000\n你好\n";
const std::string HAND_SRT_2 = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

// A course whose one lesson saves no track list, so that every list is one put there by hand.
struct HandPlacedRun : CourseRun {
  HandPlacedRun() {
    write_course_page({{"900", "Elsewhere"}});
    platform.route("/t/a.srt", Reply{200, HAND_SRT_1, "application/x-subrip"});
    platform.route("/t/b.srt", Reply{200, HAND_SRT_2, "application/x-subrip"});
  }

  std::string track(const std::string& name) const {
    return platform.url("/t/" + name);
  }

  std::string list_of(const std::vector<std::string>& urls) const {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& url : urls) {
      list.push_back({{"url", url}});
    }
    return list.dump();
  }

  /// The lines of the SRT phase: its saves and the warnings that name a list or a track.
  static std::vector<std::string> srt_lines(const ProcessResult& result) {
    std::vector<std::string> lines;
    for (const std::string& line : result.out_lines()) {
      if (line.starts_with(shown_path("[INFO] Saved srt/")) ||
          line.find(".txt: ") != std::string::npos || line.find(".TXT: ") != std::string::npos ||
          line.starts_with("[WARN] Failed to fetch SRT")) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST(HandPlacedListsSlow, AreReadLikeTheProgramsOwn) {
  struct Case {
    const char* why;
    std::function<void(HandPlacedRun&)> arrange;
    std::vector<std::string> line_prefixes;
    std::map<std::string, std::string> files;  // in "srt", what each holds
    std::size_t track_requests;
  };
  const Case cases[] = {
      {"one track",
       [](HandPlacedRun& r) { r.write_track_list("L1.txt", r.list_of({r.track("a.srt")})); },
       {shown_path("[INFO] Saved srt/L1.srt")},
       {{"L1.srt", HAND_SRT_1}},
       1},
      {"two tracks, the second numbered",
       [](HandPlacedRun& r) {
         r.write_track_list("L1.txt", r.list_of({r.track("a.srt"), r.track("b.srt")}));
       },
       {shown_path("[INFO] Saved srt/L1.srt"), shown_path("[INFO] Saved srt/L1.2.srt")},
       {{"L1.srt", HAND_SRT_1}, {"L1.2.srt", HAND_SRT_2}},
       2},
      {"a name in capitals",
       [](HandPlacedRun& r) { r.write_track_list("L1.TXT", r.list_of({r.track("b.srt")})); },
       {shown_path("[INFO] Saved srt/L1.srt")},
       {{"L1.srt", HAND_SRT_2}},
       1},
      {"the first track cannot be reached: the second is not tried",
       [](HandPlacedRun& r) {
         r.write_track_list("L1.txt", r.list_of({"http://127.0.0.1:1/x.srt", r.track("a.srt")}));
       },
       {"[WARN] L1.txt: GET http://127.0.0.1:1/x.srt: "},
       {},
       0},
      {"an HTML page saved as a list",
       [](HandPlacedRun& r) { r.write_track_list("L1.txt", "<!DOCTYPE html><html></html>"); },
       {"[WARN] L1.txt: "},
       {},
       0},
      {"a relative track URL is not resolved",
       [](HandPlacedRun& r) { r.write_track_list("L1.txt", r.list_of({"/t/a.srt"})); },
       {"[WARN] L1.txt: "},
       {},
       0},
      {"an empty array", [](HandPlacedRun& r) { r.write_track_list("L1.txt", "[]"); }, {}, {}, 0},
      {"a folder named like a list",
       [](HandPlacedRun& r) {
         std::filesystem::create_directories(r.folder.path() / "subtitles/x.txt");
       },
       {shown_path("[WARN] x.txt: cannot read subtitles/x.txt: ")},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HandPlacedRun run;
    c.arrange(run);

    const ProcessResult result = run.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::string> lines = HandPlacedRun::srt_lines(result);
    ASSERT_EQ(lines.size(), c.line_prefixes.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.line_prefixes[i])) << lines[i];
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(run.folder.path() / "srt")) {
      files[path_to_utf8(entry.path().filename())] =
          written_text(run.folder.read("srt/" + path_to_utf8(entry.path().filename())));
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(
        run.platform.requests_to("/t/a.srt").size() + run.platform.requests_to("/t/b.srt").size(),
        c.track_requests);
  }
}

// The index vouches only for what a run saved from a list it knows: a resume fetches the text of
// a hand-placed list again rather than keep it on its name.
TEST(HandPlacedListsSlow, AResumeFetchesTheirTextsAgain) {
  HandPlacedRun run;
  run.write_track_list("L1.txt", run.list_of({run.track("a.srt")}));
  ASSERT_EQ(HandPlacedRun::srt_lines(run.run()),
            std::vector<std::string>{shown_path("[INFO] Saved srt/L1.srt")});

  const ProcessResult resumed = run.run({"--skip-existing"});

  EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
  EXPECT_EQ(HandPlacedRun::srt_lines(resumed),
            std::vector<std::string>{shown_path("[INFO] Saved srt/L1.srt")});
  EXPECT_EQ(run.platform.requests_to("/t/a.srt").size(), 2u);
  EXPECT_EQ(written_text(run.folder.read("srt/L1.srt")), HAND_SRT_1);
}

}  // namespace
