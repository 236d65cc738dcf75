/*
 * Runs the SRT phase against a fake platform and checks the three things it leaves behind: the
 * printed lines, the files in "srt" and the records in the course index. A test first arranges
 * track lists, older files or index records, then calls run_srt(), and reads the results last.
 * Track lists are JSON arrays whose urls point back at the fake server, so its request log also
 * shows which tracks were asked for. The tests separate three grades of trouble: a track that is
 * passed over, a list that is abandoned while the next one still runs, and a failure that ends the
 * phase.
 */
#include "run/srt_phase.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/phase_run.hpp"

namespace {

using Lines = std::vector<std::string>;

// The two texts differ so that a saved file shows which track it came from, even when its name was
// chosen to avoid a clash.
const std::string SRT_1 = "1\n00:00:01,000 --> 00:00:02,000\n你好\n";
const std::string SRT_2 = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

// The platform serves a few track texts; a test puts its track lists in "subtitles".
struct SrtRun : PhaseRun {
  // The last two routes are the failures a list survives: a 200 reply holding nothing but white
  // space and a 404 each cost a warning for that track, and the tracks after it are still fetched.
  SrtRun() {
    platform.route("/s/1.srt", Reply{200, SRT_1, "text/plain; charset=utf-8"});
    platform.route("/s/2.srt", Reply{200, SRT_2, "application/x-subrip"});
    platform.route("/s/blank.srt", Reply{200, " \r\n\t"});
    platform.route("/s/missing.srt", Reply{404, "not found"});
  }

  // The host can be changed because the same server also answers as "localhost"; a url with that
  // name counts as foreign to the platform although it reaches the same routes.
  std::string track(const std::string& name, const std::string& host = "127.0.0.1") const {
    return platform.url("/s/" + name, host);
  }

  /// Puts a track list in "subtitles" as a student's folder has it: the course index need not
  /// know it (put there by hand, or left by an older version).
  void write_track_list(const std::string& name, const std::string& content) {
    folder.write("subtitles/" + name, content);
  }

  /// Records `name` in the course index as a track list of its own lesson's video.
  void know(const std::string& name, const std::string& content = "") {
    // The ids are built from the name, so two lists never share a lesson or a video. This changes
    // the index in memory and writes no track list, so a test can also record a list that has no
    // file. Where the file exists, `content` must be the very text written, since its digest is
    // stored.
    index.record(TrackListRecord{name, "k-" + name, "o-" + name, text_digest(content), true});
  }

  // Directory iteration has no fixed order, hence the sort. Names compare by byte, so "A.2.srt"
  // comes before "A.srt" ('2' is less than 's'). Folders are listed as well as files, and a
  // missing "srt" throws, so call this after the phase has made the folder.
  std::vector<std::string> srt_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "srt")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Every track gets the language "zh", so later tracks of a list are told apart by number: the
// second text of "L2.txt" becomes "L2.2.srt". A test that needs language suffixes has to write its
// JSON by hand.
std::string tracks(const std::vector<std::string>& urls) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& url : urls) {
    // Inside the braces each pair starts with a string, which nlohmann::json turns into one object
    // with two members rather than an array of arrays.
    list.push_back({{"url", url}, {"language", "zh"}});
  }
  return list.dump();
}

TEST(SrtPhase, SavesEveryTrackOfAList) {
  SrtRun run;
  run.write_track_list("L1.txt", tracks({run.track("1.srt")}));
  // White space and line ends around the array must not stop it from being parsed. The first url
  // is also in "L1.txt": each list still gets its own copy of the text.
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
  // Seven tracks: an empty url, no url and a null url are passed over silently; the blank text and
  // the 404 warn. The fifth track is therefore the first one saved and takes "A.srt", and the
  // seventh takes "A.2.srt".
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
  // An empty array, an empty object and an empty string all count as "no tracks" and give no
  // warning, unlike an object with members, which is reported as not being an array. Had
  // "notes.md" been read, its number would have caused a warning, so the silence shows that it was
  // skipped.
  SrtRun run;
  run.write_track_list("array.txt", "[]");
  run.write_track_list("object.txt", " {} ");
  run.write_track_list("text.txt", "\"\"");
  run.folder.write("subtitles/notes.md", "[1]");  // not a list the index knows
  const PhaseOutput output = run.run_srt();
  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, Lines{});
  EXPECT_EQ(run.srt_files(), Lines{});
  EXPECT_TRUE(run.platform.requests().empty());
}

TEST(SrtPhaseSlow, AbandonsAListOnItsFirstFailureWithOneWarning) {
  // Expectations are functions of the run because urls and folder paths are known only once it
  // exists. `expected_files` leaves out "M.srt", which the loop adds for every case.
  struct Case {
    const char* why;
    std::function<void(SrtRun&)> arrange;
    std::function<Lines(const SrtRun&)> expected_prefixes;
    Lines expected_files;
  };
  // The returned lambda holds its own copy of the prefixes, since it is called long after the
  // parameter is gone.
  const auto fixed = [](Lines prefixes) { return [prefixes](const SrtRun&) { return prefixes; }; };
  Reply stalled{200, "1\n", "application/x-subrip"};
  stalled.stall = true;
  const Case cases[] = {
      {"connection refused on the first track skips the second",
       [](SrtRun& r) {
         // A connection that fails is treated differently from a 404: it abandons the list, so the
         // good second track is not requested.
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
         // Tracks are counted from 1 in warnings. The text saved before the bad element stays in
         // place; abandoning a list does not undo what it has already saved.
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
      {"a folder where a track list was",
       [](SrtRun& r) { std::filesystem::create_directories(r.folder.path() / "subtitles/L.txt"); },
       [](const SrtRun& r) {
         // Opening a folder can succeed on POSIX and fail only on reading, so the expected message
         // pins down the reason as well as the path.
         return Lines{"[WARN] L.txt: cannot read " +
                      display_path(r.folder.path() / "subtitles/L.txt") + ": Is a directory"};
       },
       {}},
#ifndef _WIN32  // POSIX only: a FIFO, or a link to a device, in a folder
      {"a FIFO where a track list was, never waited on",
       [](SrtRun& r) {
         // Neither mkfifo nor create_symlink makes parent folders, so "subtitles" has to exist
         // first.
         std::filesystem::create_directories(r.folder.path() / "subtitles");
         // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
         // here: a phase that simply opened the list would hang. The ASSERT leaves only this
         // lambda, not the test.
         ASSERT_EQ(mkfifo((r.folder.path() / "subtitles/L.txt").c_str(), 0600), 0);
       },
       fixed({"[WARN] L.txt: cannot read "}),
       {}},
      {"a link to an endless device",
       [](SrtRun& r) {
         std::filesystem::create_directories(r.folder.path() / "subtitles");
         // Reading "/dev/zero" never reaches an end, so a reader that collects the whole file
         // before looking at it would not return.
         std::filesystem::create_symlink("/dev/zero", r.folder.path() / "subtitles/L.txt");
       },
       fixed({"[WARN] L.txt: cannot read "}),
       {}},
#endif
      {"invalid UTF-8",
       [](SrtRun& r) { r.write_track_list("L.txt", "[\"\xFF\"]"); },
       [](const SrtRun& r) {
         // The byte 0xFF never occurs in UTF-8. The encoding is reported as such, with the file's
         // path, and not as a JSON error.
         return Lines{"[WARN] L.txt: invalid UTF-8 in " +
                      display_path(r.folder.path() / "subtitles/L.txt")};
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SrtRun run;
    c.arrange(run);
    // "M.txt" sorts after "L.txt", so its line must be the last one printed, whatever became of
    // the list before it.
    run.write_track_list("M.txt", tracks({run.track("2.srt")}));  // the next list still runs

    const PhaseOutput output = run.run_srt();

    EXPECT_EQ(output.failure, std::nullopt);
    const Lines prefixes = c.expected_prefixes(run);
    // One line more than the prefixes, for "M.srt". This must be an ASSERT because the loop below
    // indexes the lines. Prefixes are compared, not whole lines, as some messages end in text from
    // the system or a library.
    ASSERT_EQ(output.lines.size(), prefixes.size() + 1) << ::testing::PrintToString(output.lines);
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      EXPECT_TRUE(output.lines[i].starts_with(prefixes[i])) << output.lines[i];
    }
    EXPECT_EQ(output.lines.back(), "[INFO] Saved srt/M.srt");
    Lines files = c.expected_files;
    files.push_back("M.srt");
    EXPECT_EQ(run.srt_files(), files);
    // The count of files doubles as the count of requests for "1.srt": 1 in the case with the
    // number after a good track, where "L.srt" is saved, and 0 in the others, where the list ends
    // before that url is fetched or the url is refused.
    EXPECT_EQ(run.platform.requests_to("/s/1.srt").size(), c.expected_files.size());
  }
}

TEST(SrtPhase, AFileThatCannotBePutInPlaceWarnsForItsListAndLeavesTheEarlierOne) {
  SrtRun run;
  run.write_track_list("A.txt", tracks({run.track("1.srt")}));
  run.write_track_list("B.txt", tracks({run.track("1.srt"), run.track("2.srt")}));
  run.write_track_list("C.txt", tracks({run.track("2.srt")}));
  // The text is written to a temporary file; only its rename over a folder fails, which abandons
  // the rest of the list as any failure to write does.
  run.folder.write("srt/B.srt/inside", "left by someone");

  const PhaseOutput output = run.run_srt();

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines,
            (Lines{
                "[INFO] Saved srt/A.srt",
                "[WARN] B.txt: cannot write " + display_path(run.folder.path() / "srt/B.srt") +
                    ": Is a directory",
                "[INFO] Saved srt/C.srt",
            }));
  EXPECT_EQ(run.folder.read("srt/B.srt/inside"), "left by someone");
  // "B.srt" here is the folder. The exact list also shows that no temporary file stays behind in
  // "srt" and that "B.2.srt" was not made.
  EXPECT_EQ(run.srt_files(), (Lines{"A.srt", "B.srt", "C.srt"}))
      << "the rest of B's list is abandoned";
  EXPECT_EQ(run.platform.requests_to("/s/2.srt").size(), 1u) << "C's track only";
  EXPECT_NE(run.index.srt("A.srt"), nullptr);
  EXPECT_EQ(run.index.srt("B.srt"), nullptr) << "the index names only files in place";
  EXPECT_FALSE(run.names.written().contains("srt/B.srt")) << "no transcript of the earlier file";
}

// Every "*.txt" in "subtitles" is read, whoever put it there; the index decides only what a later
// resume may keep: the texts of a list it does not know are recorded unchecked.
TEST(SrtPhase, ProcessesEveryTxtEntryInNameOrderAndVouchesOnlyForKnownLists) {
  // The extension matches in either case and must come last, so "b.TXT" is read and "d.txt.bak" is
  // not. The phase goes by the folder, not by the index: "gone.txt" is recorded but has no file,
  // and that causes neither a warning nor a request.
  SrtRun run;
  run.write_track_list("b.TXT", tracks({run.track("2.srt")}));
  run.write_track_list("a.txt", tracks({run.track("1.srt")}));
  run.know("a.txt", tracks({run.track("1.srt")}));
  run.write_track_list("c.txt", tracks({run.track("1.srt")}));  // another program's
  run.write_track_list("notes.md", tracks({run.track("1.srt")}));
  run.write_track_list("d.txt.bak", tracks({run.track("1.srt")}));
  run.know("gone.txt");  // recorded, then removed

  const PhaseOutput output = run.run_srt();

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines,
            (Lines{"[INFO] Saved srt/a.srt", "[INFO] Saved srt/b.srt", "[INFO] Saved srt/c.srt"}));
  EXPECT_EQ(run.folder.read("srt/b.srt"), SRT_2);
  EXPECT_EQ(run.srt_files(), (Lines{"a.srt", "b.srt", "c.srt"}));
  EXPECT_EQ(run.platform.requests().size(), 3u);
  ASSERT_NE(run.index.srt("a.srt"), nullptr);
  ASSERT_NE(run.index.srt("c.srt"), nullptr);
  EXPECT_TRUE(run.index.srt("a.srt")->checked);
  EXPECT_FALSE(run.index.srt("c.srt")->checked) << "a list no run saved vouches for nothing";
  EXPECT_FALSE(run.index.srt("b.srt")->checked);
}

// The index records each text with its list, its track's url and its digest, once it is in place.
TEST(SrtPhase, RecordsWhichTrackOfWhichListEachTextHolds) {
  SrtRun run;
  const std::string list = R"([{"url": ")" + run.track("1.srt") +
                           R"(", "language": "zh"}, {"url": ")" + run.track("2.srt") +
                           R"(", "language": "en", "isDefault": true}])";
  run.write_track_list("L.txt", list);
  run.know("L.txt", list);

  EXPECT_EQ(run.run_srt().failure, std::nullopt);

  const SrtRecord* first = run.index.srt("L.srt");
  const SrtRecord* second = run.index.srt("L.en.srt");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The number is the track's place in its list, counted from 1. The flag after the language comes
  // from "isDefault" and is false when the member is absent; the last one is `checked`, true here
  // because the index knows the list.
  EXPECT_EQ(*first, (SrtRecord{"L.srt", "L.txt", 1, run.track("1.srt"), "zh", false,
                               text_digest(SRT_1), true}));
  EXPECT_EQ(*second, (SrtRecord{"L.en.srt", "L.txt", 2, run.track("2.srt"), "en", true,
                                text_digest(SRT_2), true}));
  // Loading from the disk shows that the phase saved the index itself; nothing in this test calls
  // save().
  const CourseIndex saved = CourseIndex::load(run.folder.path() / "subtitles");
  EXPECT_EQ(saved.srts(), run.index.srts());
}

// An index that cannot be written is warned about once, as the index's: the lists' texts are all
// in place and no list counts as failed.
TEST(SrtPhase, NamesAFailedIndexWriteAsTheIndexs) {
  SrtRun run;
  for (int i = 0; i < 40; ++i) {
    run.write_track_list("L" + std::to_string(i + 10).append(".txt"), tracks({run.track("1.srt")}));
  }
  // A folder under the index's own name makes the final rename fail, while the texts in "srt" can
  // still be written.
  std::filesystem::create_directories(run.folder.path() / "subtitles" / COURSE_INDEX_FILE / "x");

  const PhaseOutput output = run.run_srt();

  EXPECT_EQ(output.failure, std::nullopt);
  Lines warnings;
  for (const std::string& line : output.lines) {
    if (line.starts_with("[WARN]")) {
      warnings.push_back(line);
    }
  }
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(output.lines);
  EXPECT_EQ(warnings[0], "[WARN] The course index was not saved: cannot write " +
                             display_path(run.folder.path() / "subtitles" / COURSE_INDEX_FILE) +
                             ": Is a directory");
  EXPECT_EQ(run.srt_files().size(), 40u);
}

// --skip-existing keeps a text only when the index records it as this track's of this list and
// the file is as it was saved; else the track is fetched, into a name of its own when the name
// is another list's.
TEST(SrtPhase, KeepsATextOnlyWhileTheIndexVouchesForIt) {
  struct Case {
    const char* why;
    std::function<void(SrtRecord&)> change;  // to the record of "L.srt"
    std::string file;                        // what "srt/L.srt" holds
    std::string line;
    bool list_known = true;
  };
  // Each case breaks one condition of the first. With SRT_2 in the file, for example, its digest
  // no longer matches the recorded one of SRT_1, so the track is fetched again under the same
  // name. Only a record that gives the name to "M.txt" leads to "L (2).srt".
  const Case cases[] = {
      {"this track of this list, unchanged", [](SrtRecord&) {}, SRT_1, "[INFO] Kept srt/L.srt"},
      {"the text of a list the index does not know", [](SrtRecord&) {}, SRT_1,
       "[INFO] Saved srt/L.srt", false},
      {"changed since it was saved", [](SrtRecord&) {}, SRT_2, "[INFO] Saved srt/L.srt"},
      {"another track's text", [](SrtRecord& r) { r.url += "?other"; }, SRT_1,
       "[INFO] Saved srt/L.srt"},
      {"kept by its name once, never checked", [](SrtRecord& r) { r.checked = false; }, SRT_1,
       "[INFO] Saved srt/L.srt"},
      {"another list's text", [](SrtRecord& r) { r.track_list = "M.txt"; }, SRT_1,
       "[INFO] Saved srt/L (2).srt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SrtRun run;
    const std::string list = tracks({run.track("1.srt")});
    run.folder.write("subtitles/L.txt", list);
    run.folder.write("srt/L.srt", c.file);
    CourseIndex earlier;
    if (c.list_known) {
      earlier.record(TrackListRecord{"L.txt", "1", "o1", text_digest(list), true});
    }
    SrtRecord record{"L.srt", "L.txt", 1, run.track("1.srt"), "zh", false, text_digest(SRT_1),
                     true};
    c.change(record);
    earlier.record(record);
    // The index must be on the disk before start_run(true), which begins a run that skips existing
    // files and takes its records from there. Printing nothing means that the index was accepted.
    earlier.save(run.folder.path() / "subtitles");
    EXPECT_EQ(run.start_run(true).lines, Lines{});

    const PhaseOutput output = run.run_srt();

    EXPECT_EQ(output.failure, std::nullopt);
    EXPECT_EQ(output.lines, Lines{c.line});
    const bool kept = c.line.starts_with("[INFO] Kept");
    EXPECT_EQ(run.platform.requests_to("/s/1.srt").size(), kept ? 0u : 1u);
    // The condition covers both `kept` and the "(2)" case: in each of them "L.srt" must be left as
    // it was. Otherwise it must hold the fetched text.
    EXPECT_EQ(run.folder.read("srt/L.srt"),
              kept || c.line.find("(2)") != std::string::npos ? c.file : SRT_1);
    // Skipping the 4 characters of "srt/" leaves the name the index uses, such as "L (2).srt". A
    // text fetched again for a known list ends up checked, even if its earlier record was not.
    EXPECT_EQ(run.index.srt(c.line.substr(c.line.find("srt/") + 4))->checked, c.list_known);
  }
}

TEST(SrtPhase, NeverWritesOneFileTwiceInARun) {
  SrtRun run;
  // "A.txt"'s second track and "A.2.txt"'s first would both be "A.2.srt".
  run.write_track_list("A.txt", tracks({run.track("1.srt"), run.track("2.srt")}));
  // '2' sorts before 't', so "A.2.txt" runs first and takes "A.2.srt". When the second track of
  // "A.txt" wants that name later in the run, it gets "A.2 (2).srt" instead.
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
  // at(0) throws when the request was never made, so a missing request cannot pass for one without
  // a cookie.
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
  // A missing "subtitles" is only a warning, and "srt" is there even so.
  EXPECT_TRUE(std::filesystem::is_directory(run.folder.path() / "srt"));
}

TEST(SrtPhase, EndsWhenTheSrtFolderCannotBeMadeAndKeepsTheTrackLists) {
  SrtRun run;
  const std::string list = tracks({run.track("1.srt")});
  run.write_track_list("L.txt", list);
  run.folder.write("srt", "not a folder");

  const PhaseOutput output = run.run_srt();

  // Unlike a bad list, an unusable "srt" folder ends the phase through `failure` and prints no
  // warning. It is found out before the first request, so nothing is fetched that could not be
  // saved.
  ASSERT_NE(output.failure, std::nullopt);
  EXPECT_NE(output.failure->find("srt"), std::string::npos) << *output.failure;
  EXPECT_EQ(output.lines, Lines{});
  EXPECT_EQ(run.folder.read("subtitles/L.txt"), list);
  EXPECT_EQ(run.folder.read("srt"), "not a folder");
  EXPECT_TRUE(run.platform.requests().empty());
}

}  // namespace
