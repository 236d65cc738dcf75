#include "run/srt_phase.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/phase_run.hpp"

namespace {

using Lines = std::vector<std::string>;

const std::string SRT_1 = "1\n00:00:01,000 --> 00:00:02,000\n你好\n";
const std::string SRT_2 = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

// The platform serves a few track texts; a test puts its track lists in "subtitles".
struct SrtRun : PhaseRun {
  SrtRun() {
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

TEST(SrtPhase, SavesEveryTrackOfAList) {
  SrtRun run;
  run.write_track_list("L1.txt", tracks({run.track("1.srt")}));
  run.write_track_list("L2.txt", "\n " + tracks({run.track("1.srt"), run.track("2.srt")}) + "\r\n");

  const PhaseOutput output = run.run_srt();

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, (Lines{
                              "[INFO] Saved srt/L1.srt",
                              "[INFO] Saved srt/L2.srt",
                              "[INFO] Saved srt/L2.2.srt",
                          }));
  EXPECT_EQ(run.folder.read("srt/L1.srt"), SRT_1);
  EXPECT_EQ(run.folder.read("srt/L2.srt"), SRT_1);
  EXPECT_EQ(run.folder.read("srt/L2.2.srt"), SRT_2);
  EXPECT_EQ(run.pauses, std::vector<std::size_t>{}) << "only the lesson phase pauses";
}

TEST(SrtPhase, ReportsUnusableTracksAndGoesOn) {
  SrtRun run;
  const std::string blank = run.track("blank.srt");
  const std::string missing = run.track("missing.srt");
  run.write_track_list("A.txt", R"([{"url": ""}, {"language": "en"}, {"url": null}, {"url": ")" +
                                    blank + R"("}, {"url": ")" + run.track("1.srt") +
                                    R"("}, {"url": ")" + missing + R"("}, {"url": ")" +
                                    run.track("2.srt") + R"("}])");

  const PhaseOutput output = run.run_srt();

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, (Lines{
                              "[WARN] Failed to fetch SRT from " + blank,
                              "[INFO] Saved srt/A.srt",
                              "[WARN] Failed to fetch SRT from " + missing,
                              "[INFO] Saved srt/A.2.srt",
                          }));
  EXPECT_EQ(run.srt_files(), (Lines{"A.2.srt", "A.srt"}));
  EXPECT_EQ(run.folder.read("srt/A.2.srt"), SRT_2) << "saved tracks are counted, not tracks";
}

TEST(SrtPhase, NothingHappensForListsWithoutTracks) {
  SrtRun run;
  run.write_track_list("array.txt", "[]");
  run.write_track_list("object.txt", " {} ");
  run.write_track_list("text.txt", "\"\"");
  run.write_track_list("notes.md", "[1]");
  const PhaseOutput output = run.run_srt();
  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, Lines{});
  EXPECT_EQ(run.srt_files(), Lines{});
  EXPECT_TRUE(run.platform.requests().empty());
}

TEST(SrtPhase, AbandonsAListOnItsFirstFailureWithOneWarning) {
  struct Case {
    const char* why;
    std::function<void(SrtRun&)> arrange;
    std::function<Lines(const SrtRun&)> expected_prefixes;
    Lines expected_files;
  };
  const auto fixed = [](Lines prefixes) { return [prefixes](const SrtRun&) { return prefixes; }; };
  Reply stalled{200, "1\n", "application/x-subrip"};
  stalled.stall = true;
  const Case cases[] = {
      {"connection refused on the first track skips the second",
       [](SrtRun& r) {
         r.write_track_list("L.txt", tracks({"http://127.0.0.1:1/x.srt", r.track("1.srt")}));
       },
       fixed({"[WARN] L.txt: GET http://127.0.0.1:1/x.srt: "}),
       {}},
      {"a track text that breaks off",
       [](SrtRun& r) {
         r.platform.route("/s/broken.srt",
                          Reply{200, std::string(5000, 'x'), "application/x-subrip", {}, 100});
         r.write_track_list("L.txt", tracks({r.track("broken.srt"), r.track("1.srt")}));
       },
       [](const SrtRun& r) { return Lines{"[WARN] L.txt: GET " + r.track("broken.srt") + ": "}; },
       {}},
      {"a track text that stalls, for the session's stall limit",
       [stalled](SrtRun& r) {
         r.platform.route("/s/stalled.srt", stalled);
         r.write_track_list("L.txt", tracks({r.track("stalled.srt"), r.track("1.srt")}));
       },
       [](const SrtRun& r) { return Lines{"[WARN] L.txt: GET " + r.track("stalled.srt") + ": "}; },
       {}},
      {"an HTML page saved as a track list",
       [](SrtRun& r) { r.write_track_list("L.txt", "<!DOCTYPE html><html></html>"); },
       fixed({"[WARN] L.txt: invalid JSON: "}),
       {}},
      {"a top-level object with members",
       [](SrtRun& r) { r.write_track_list("L.txt", R"({"url": "x"})"); },
       fixed({"[WARN] L.txt: the track list is object, not an array"}),
       {}},
      {"a number after a good track",
       [](SrtRun& r) {
         r.write_track_list("L.txt", "[{\"url\": \"" + r.track("1.srt") + "\"}, 7]");
       },
       fixed({"[INFO] Saved srt/L.srt", "[WARN] L.txt: track 2 is number, not an object"}),
       {"L.srt"}},
      {"a url that is not text",
       [](SrtRun& r) { r.write_track_list("L.txt", R"([{"url": 12}])"); },
       fixed({"[WARN] L.txt: the url of track 1 is number, not text"}),
       {}},
      {"a relative url is not resolved",
       [](SrtRun& r) { r.write_track_list("L.txt", tracks({"/s/1.srt"})); },
       fixed({"[WARN] L.txt: GET /s/1.srt: malformed or relative URL"}),
       {}},
      {"a file url is not read",
       [](SrtRun& r) { r.write_track_list("L.txt", tracks({"file:///etc/hostname"})); },
       fixed({"[WARN] L.txt: GET file:///etc/hostname: only http and https URLs are requested"}),
       {}},
      {"a folder named like a track list",
       [](SrtRun& r) { std::filesystem::create_directories(r.folder.path() / "subtitles/L.txt"); },
       [](const SrtRun& r) {
         return Lines{"[WARN] L.txt: cannot read " +
                      (r.folder.path() / "subtitles/L.txt").generic_string() + ": Is a directory"};
       },
       {}},
      {"a FIFO named like a track list, never waited on",
       [](SrtRun& r) {
         std::filesystem::create_directories(r.folder.path() / "subtitles");
         ASSERT_EQ(mkfifo((r.folder.path() / "subtitles/L.txt").c_str(), 0600), 0);
       },
       fixed({"[WARN] L.txt: cannot read "}),
       {}},
      {"a link to an endless device",
       [](SrtRun& r) {
         std::filesystem::create_directories(r.folder.path() / "subtitles");
         std::filesystem::create_symlink("/dev/zero", r.folder.path() / "subtitles/L.txt");
       },
       fixed({"[WARN] L.txt: cannot read "}),
       {}},
      {"invalid UTF-8",
       [](SrtRun& r) { r.write_track_list("L.txt", "[\"\xFF\"]"); },
       [](const SrtRun& r) {
         return Lines{"[WARN] L.txt: invalid UTF-8 in " +
                      (r.folder.path() / "subtitles/L.txt").generic_string()};
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SrtRun run;
    c.arrange(run);
    run.write_track_list("M.txt", tracks({run.track("2.srt")}));  // the next list still runs

    const PhaseOutput output = run.run_srt();

    EXPECT_EQ(output.failure, std::nullopt);
    const Lines prefixes = c.expected_prefixes(run);
    ASSERT_EQ(output.lines.size(), prefixes.size() + 1) << ::testing::PrintToString(output.lines);
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      EXPECT_TRUE(output.lines[i].starts_with(prefixes[i])) << output.lines[i];
    }
    EXPECT_EQ(output.lines.back(), "[INFO] Saved srt/M.srt");
    Lines files = c.expected_files;
    files.push_back("M.srt");
    EXPECT_EQ(run.srt_files(), files);
    EXPECT_EQ(run.platform.requests_to("/s/1.srt").size(), c.expected_files.size());
  }
}

TEST(SrtPhase, AFileThatCannotBePutInPlaceWarnsForItsListAndLeavesTheEarlierOne) {
  SrtRun run;
  run.write_track_list("A.txt", tracks({run.track("1.srt")}));
  run.write_track_list("B.txt", tracks({run.track("1.srt"), run.track("2.srt")}));
  run.write_track_list("C.txt", tracks({run.track("2.srt")}));
  // The text is written to a temporary file at once; only its rename over a folder fails.
  run.folder.write("srt/B.srt/inside", "left by someone");

  const PhaseOutput output = run.run_srt();

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines,
            (Lines{
                "[INFO] Saved srt/A.srt",
                "[WARN] B.txt: cannot write " + display_path(run.folder.path() / "srt/B.srt") +
                    ": Is a directory",
                "[INFO] Saved srt/B.2.srt",
                "[INFO] Saved srt/C.srt",
            }));
  EXPECT_EQ(run.folder.read("srt/B.srt/inside"), "left by someone");
  EXPECT_EQ(run.srt_files(), (Lines{"A.srt", "B.2.srt", "B.srt", "C.srt"}));
  EXPECT_NE(run.index.srt("A.srt"), nullptr);
  EXPECT_EQ(run.index.srt("B.srt"), nullptr) << "the index names only files in place";
  EXPECT_FALSE(run.names.written().contains("srt/B.srt")) << "no transcript of the earlier file";
}

TEST(SrtPhase, ProcessesEveryTxtEntryInNameOrderWhateverWroteIt) {
  SrtRun run;
  run.write_track_list("b.TXT", tracks({run.track("2.srt")}));
  run.write_track_list("a.txt", tracks({run.track("1.srt")}));
  const PhaseOutput output = run.run_srt();
  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, (Lines{"[INFO] Saved srt/a.srt", "[INFO] Saved srt/b.srt"}));
  EXPECT_EQ(run.folder.read("srt/b.srt"), SRT_2);
}

TEST(SrtPhase, NeverWritesOneFileTwiceInARun) {
  SrtRun run;
  // "A.txt"'s second track and "A.2.txt"'s first would both be "A.2.srt".
  run.write_track_list("A.txt", tracks({run.track("1.srt"), run.track("2.srt")}));
  run.write_track_list("A.2.txt", tracks({run.track("1.srt")}));
  run.folder.write("srt/A.srt", "left by an earlier run");
  const PhaseOutput output = run.run_srt();
  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, (Lines{
                              "[INFO] Saved srt/A.2.srt",
                              "[INFO] Saved srt/A.srt",
                              "[INFO] Saved srt/A.2 (2).srt",
                          }));
  EXPECT_EQ(run.folder.read("srt/A.srt"), SRT_1) << "files of earlier runs are replaced";
  EXPECT_EQ(run.folder.read("srt/A.2.srt"), SRT_1);
  EXPECT_EQ(run.folder.read("srt/A.2 (2).srt"), SRT_2);
}

TEST(SrtPhase, SendsCookiesToThePlatformButNotToForeignTrackHosts) {
  SrtRun run;
  run.write_track_list("L.txt", tracks({run.track("1.srt"), run.track("2.srt", "localhost")}));
  const PhaseOutput output = run.run_srt();
  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_NE(run.platform.requests_to("/s/1.srt").at(0).cookie.find("token=secret"),
            std::string::npos);
  const RecordedRequest foreign = run.platform.requests_to("/s/2.srt").at(0);
  EXPECT_EQ(foreign.host, "localhost");
  EXPECT_EQ(foreign.cookie, "");
}

TEST(SrtPhase, WarnsOnceWhenThereIsNoSubtitlesFolder) {
  SrtRun run;
  const PhaseOutput output = run.run_srt();
  EXPECT_EQ(output.failure, std::nullopt);
  ASSERT_EQ(output.lines.size(), 1u);
  EXPECT_TRUE(output.lines[0].starts_with("[WARN] subtitles: ")) << output.lines[0];
  EXPECT_TRUE(std::filesystem::is_directory(run.folder.path() / "srt"));
}

TEST(SrtPhase, EndsWhenTheSrtFolderCannotBeMadeAndKeepsTheTrackLists) {
  SrtRun run;
  const std::string list = tracks({run.track("1.srt")});
  run.write_track_list("L.txt", list);
  run.folder.write("srt", "not a folder");

  const PhaseOutput output = run.run_srt();

  ASSERT_NE(output.failure, std::nullopt);
  EXPECT_NE(output.failure->find("srt"), std::string::npos) << *output.failure;
  EXPECT_EQ(output.lines, Lines{});
  EXPECT_EQ(run.folder.read("subtitles/L.txt"), list);
  EXPECT_EQ(run.folder.read("srt"), "not a folder");
  EXPECT_TRUE(run.platform.requests().empty());
}

}  // namespace
