/*
 * Runs the lesson phase against a FakePlatform and compares its printed lines, HTTP requests,
 * pauses and files with expected ones. A test builds a PhaseRun, routes card pages and subtitle
 * answers on its platform, calls run_lessons with pairs of knowledge id and title, then reads the
 * result from the returned PhaseOutput and from the PhaseRun itself. Routes have to be set before
 * the run that needs them. Folder, names and platform live on in the PhaseRun between calls, so a
 * test that plays a second run replaces the names first. An empty failure means the phase reached
 * its end, even if lessons were skipped with a warning on the way.
 */
#include "run/lesson_phase.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "catalogue/course_page.hpp"
#include "platform/endpoints.hpp"
#include "support/phase_run.hpp"

namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr char LOADED_COOKIES[] = "[INFO] Loaded 2 cookies from environment\n";
constexpr char NO_COOKIES[] =
    "[WARN] No cookies provided. Requests may fail if authentication is required.\n";
// Fixed part of the cards query; the tests append "&knowledgeid=" and the lesson's id. The two
// literals join into one string, so the "&" that ends the first is the separator before
// editorPreview.
constexpr char COURSE_QUERY[] =
    "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=441843723&mooc2=1&isMicroCourse=&"
    "editorPreview=";
// Answer for tests that need a list to be saved but do not care which video it belongs to. Where
// the owner matters, track_list puts the object id into the text.
const std::string TRACK_LIST = R"([{"language":"zh","url":""}])";

json video(const std::string& object_id, const std::string& mid) {
  return {{"type", "video"}, {"objectId", object_id}, {"mid", mid}};
}

// A cards object listing `attachments` in order.
json cards_of(const std::vector<json>& attachments) {
  json marg = json::object();
  // Set even when there is nothing to add, so an empty list gives an empty array rather than a
  // missing member.
  marg["attachments"] = json::array();
  for (const json& attachment : attachments) {
    marg["attachments"].push_back(attachment);
  }
  return marg;
}

// A track list whose one track has no url, so the SRT phase passes it by in silence; it names the
// video it belongs to, so each file shows whose list it holds.
std::string track_list(const std::string& object_id, const std::string& edition = "1") {
  // Joins raw string pieces around the two values: track_list("o1") gives
  // [{"language":"zh","objectid":"o1","edition":"1"}]. Neither value is escaped, so both must be
  // plain text without quotes or backslashes. The edition tells apart the lists that two runs
  // fetch for the same video.
  return R"([{"language":"zh","objectid":")" + object_id + R"(","edition":")" + edition + R"("}])";
}

// The first subtitle endpoint answers with `track_list(id, edition)` for each object id in `ids`;
// other ids get 404 there and at the two unrouted endpoints after it.
void route_track_lists(FakePlatform& platform, const std::set<std::string>& ids,
                       const std::string& edition = "1") {
  // The ids and the edition are captured by value because the handler is called during a later
  // run, when this function's reference parameters may be gone. Calling this function again on the
  // same platform replaces the earlier answers.
  platform.route(RICH_ALLSUBTITLE_PATH, [ids, edition](const RecordedRequest& request) {
    const std::string id = request.param("objectid");
    // An id left out of the set fails for good: with the later endpoints unrouted, all three
    // attempts get 404 and the phase prints the line that download_failed builds.
    if (ids.count(id) == 0) {
      return Reply{404, "not found", "text/plain"};
    }
    return Reply{200, track_list(id, edition), "application/json"};
  });
}

std::string saved(const std::string& path) {
  return "[INFO] Saved subtitle to " + path;
}

std::string processing(const std::string& title, const std::string& knowledge_id) {
  return "[INFO] Processing " + title + " (knowledge " + knowledge_id + ")";
}

// The failure line for a video whose three attempts all went unanswered.
std::string download_failed(const FakePlatform& platform, const std::string& object_id,
                            const std::string& mid) {
  // The first two endpoints are asked with the same three parameters, the last with the object id
  // alone. The expected text writes each parameter set with single quotes and a space after the
  // colon, so it is not JSON and must be matched character by character.
  const std::string rich_query =
      "{'mid': '" + mid + "', 'objectid': '" + object_id + "', 'courseId': '256005147'}";
  // The origin comes from the platform at run time, since the message names full URLs. The order
  // of the three entries is the order of the attempts.
  return "[WARN] Subtitle download failed for object " + object_id + ". Tried: [('" +
         platform.origin() + RICH_ALLSUBTITLE_PATH + "', " + rich_query + "), ('" +
         platform.origin() + RICH_SUBTITLE_PATH + "', " + rich_query + "), ('" + platform.origin() +
         EDITOR_SUBTITLE_PATH + "', {'objectid': '" + object_id + "'})]";
}

std::vector<std::string> paths_of(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> paths;
  for (const RecordedRequest& request : requests) {
    paths.push_back(request.path);
  }
  return paths;
}

// The files a phase wrote, but for the course index (course_index_test, resume_test).
std::set<std::string> files_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // With the error code overload a missing folder yields an empty range instead of an exception. A
  // test that expects no files therefore gets the empty set whether the folder is empty or was
  // never made.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename() != COURSE_INDEX_FILE) {
      names.insert(entry.path().filename().string());
    }
  }
  return names;
}

// True when `text` does not end inside a UTF-8 sequence that `whole` continues.
bool ends_at_character_boundary(const std::string& text, const std::string& whole) {
  // Expects `text` to be a prefix of `whole`; only the first byte after the cut is looked at.
  // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80. "长" is E9 95 BF:
  // a cut after E9 meets 95, which masks to 0x80 and gives false, while a cut after BF meets the
  // next character's first byte and gives true.
  return text.size() == whole.size() ||
         (static_cast<unsigned char>(whole[text.size()]) & 0xC0) != 0x80;
}

Reply redirect_to(const std::string& location) {
  return Reply{302, "", "text/plain", {{"Location", location}}};
}

// The file of an earlier run is replaced whole by a new list, and left as it was when no
// endpoint gives one.
TEST(LessonPhase, ReplacesATrackListWholeOrLeavesItAlone) {
  PhaseRun run;
  route_cards(run.platform, {{"333", cards_of({video("obj-1", "mid-1")})}});
  // Far longer than the new list, so writing over the start of the file without cutting off the
  // rest would leave a tail of "o" that the comparison below finds.
  run.folder.write("subtitles/Intro.txt", std::string(1000, 'o'));
  route_track_lists(run.platform, {"obj-1"});
  EXPECT_EQ(run.run_lessons({{"333", "Intro"}}).failure, std::nullopt);
  EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), track_list("obj-1"));

  // Fresh names stand for a new run of the program. With the old ones "Intro.txt" would already be
  // taken, and a list saved by mistake could land beside the file instead of on it.
  run.names = OutputNames();
  // The empty set makes the first endpoint answer 404 for every id, so the same video that was
  // saved above now fails at all three endpoints.
  route_track_lists(run.platform, {});
  const PhaseOutput output = run.run_lessons({{"333", "Intro"}});
  EXPECT_EQ(output.lines.back(), download_failed(run.platform, "obj-1", "mid-1"));
  EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), track_list("obj-1"));
}

// The plain case from end to end: one lesson, one video, one list. It fixes the exact queries and
// their order, which the later tests mostly take for granted.
TEST(LessonPhase, FollowsTheRoadOfOneLesson) {
  PhaseRun run;
  route_cards(run.platform, {{"333", cards_of({video("obj-1", "mid-1")})}});
  route_track_lists(run.platform, {"obj-1"});

  const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

  EXPECT_EQ(output.failure, std::nullopt);
  // The cookie message belongs to setting up the session and is kept apart from the phase's own
  // lines, so it does not appear in output.lines.
  EXPECT_EQ(run.session_output, LOADED_COOKIES);
  EXPECT_EQ(output.lines, (Lines{processing("Intro", "333"), saved("subtitles/Intro.txt")}));
  EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), track_list("obj-1"));
  // Each entry is the number of requests the platform had seen when the pause came: 2 means after
  // the cards and the subtitle request.
  EXPECT_EQ(run.pauses, std::vector<std::size_t>{2}) << "one pause, after the saved list";

  const std::vector<RecordedRequest> requests = run.platform.requests();
  // Asserted rather than expected because the lines below index the first two requests.
  ASSERT_EQ(paths_of(requests), (Lines{CARDS_PATH, RICH_ALLSUBTITLE_PATH}));
  EXPECT_EQ(requests[0].query, std::string(COURSE_QUERY) + "&knowledgeid=333");
  EXPECT_EQ(requests[1].query, "mid=mid-1&objectid=obj-1&courseId=256005147");
  for (const RecordedRequest& request : requests) {
    SCOPED_TRACE(request.path);
    // Searches for each cookie separately, so the order in which the two are sent does not matter.
    EXPECT_NE(request.cookie.find("uid=42"), std::string::npos) << request.cookie;
    EXPECT_NE(request.cookie.find("token=secret"), std::string::npos) << request.cookie;
  }

  // The SRT phase after it makes its folder and passes the url-less track by in silence.
  const PhaseOutput srt = run.run_srt();
  // The folder appears although there is nothing to put in it, and the track without a url is
  // neither a failure nor worth a line.
  EXPECT_EQ(srt.failure, std::nullopt);
  EXPECT_EQ(srt.lines, Lines{});
  EXPECT_TRUE(std::filesystem::is_directory(run.folder.path() / "srt"));
}

// Each video of a lesson gets a file of its own; a failed retrieval writes nothing, takes no
// name and no pause, so the next saved list gets the name it would have had.
TEST(LessonPhase, GivesEveryVideoOfALessonItsOwnFile) {
  struct Case {
    const char* why;
    std::vector<std::string> videos;
    std::set<std::string> served;
    std::map<std::string, std::string> files;  // name in "subtitles" -> object id of its list
  };
  const Case cases[] = {
      {"two videos, both saved",
       {"o1", "o2"},
       {"o1", "o2"},
       {{"Intro.txt", "o1"}, {"Intro (2).txt", "o2"}}},
      {"second video fails", {"o1", "o2"}, {"o1"}, {{"Intro.txt", "o1"}}},
      {"a failed video takes no name",
       {"o1", "o2", "o3"},
       {"o1", "o3"},
       {{"Intro.txt", "o1"}, {"Intro (2).txt", "o3"}}},
  };
  // Each case gets a PhaseRun of its own, so names, pauses and requests start afresh and no case
  // depends on the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    std::vector<json> attachments;
    for (const std::string& id : c.videos) {
      attachments.push_back(video(id, "m-" + id));
    }
    route_cards(run.platform, {{"333", cards_of(attachments)}});
    route_track_lists(run.platform, c.served);

    const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

    EXPECT_EQ(output.failure, std::nullopt);
    Lines expected{processing("Intro", "333")};
    // Counts saved lists, not videos, because the number in a file name does the same. With o1 and
    // o3 served out of three, o2 adds a failure line and leaves the count at 1, so o3 becomes
    // "Intro (2).txt".
    int saved_count = 0;
    for (const std::string& id : c.videos) {
      if (c.served.count(id) == 0) {
        expected.push_back(download_failed(run.platform, id, "m-" + id));
      } else {
        expected.push_back(saved(++saved_count == 1 ? "subtitles/Intro.txt"
                                                    : "subtitles/Intro (" +
                                                          std::to_string(saved_count) + ").txt"));
      }
    }
    EXPECT_EQ(output.lines, expected);
    std::set<std::string> names;
    for (const auto& [name, id] : c.files) {
      names.insert(name);
      EXPECT_EQ(run.folder.read("subtitles/" + name), track_list(id)) << name;
    }
    // Compares the whole set of names, so a stray file, such as an empty one left by a failed
    // video, fails the test too.
    EXPECT_EQ(files_in(run.folder.path() / "subtitles"), names);
    EXPECT_EQ(run.pauses.size(), c.files.size());
  }
}

// Titles that clean to one name, or differ only in letter case (one name on Windows), get names
// of their own, and the index records each lesson's.
TEST(LessonPhase, GivesLessonsWhoseTitlesCleanAlikeTheirOwnFiles) {
  struct Case {
    const char* why;
    std::string first, second;            // titles
    std::string first_file, second_file;  // in "subtitles"
  };
  // In the first case ":" and "?" both become "_", which makes the names equal. In the second the
  // names clash only when case is ignored, yet the second file keeps its own spelling and just
  // gains the " (2)".
  const Case cases[] = {
      {"cleaned alike", "Unit 1: Intro", "Unit 1? Intro", "Unit 1_ Intro.txt",
       "Unit 1_ Intro (2).txt"},
      {"apart only in letter case", "MATLAB 实验", "Matlab 实验", "MATLAB 实验.txt",
       "Matlab 实验 (2).txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    route_cards(run.platform,
                {{"101", cards_of({video("o1", "m1")})}, {"102", cards_of({video("o2", "m2")})}});
    route_track_lists(run.platform, {"o1", "o2"});

    const PhaseOutput output = run.run_lessons({{"101", c.first}, {"102", c.second}});

    EXPECT_EQ(output.failure, std::nullopt);
    EXPECT_EQ(output.lines,
              (Lines{processing(c.first, "101"), saved("subtitles/" + c.first_file),
                     processing(c.second, "102"), saved("subtitles/" + c.second_file)}));
    EXPECT_EQ(run.folder.read("subtitles/" + c.first_file), track_list("o1"));
    EXPECT_EQ(run.folder.read("subtitles/" + c.second_file), track_list("o2"));
    // The index is asked by bare file name, without the folder. The id it gives back is what tells
    // two lessons with alike titles apart.
    EXPECT_EQ(run.index.track_list(c.first_file)->knowledge_id, "101");
    EXPECT_EQ(run.index.track_list(c.second_file)->knowledge_id, "102");
  }
}

// Which ids the first subtitle request carries: `property` stands in for an empty first choice
// and is never looked at otherwise.
TEST(LessonPhase, TakesIdsFromPropertyOnlyWhenTheFirstChoiceIsEmpty) {
  struct Case {
    const char* why;
    json attachment;
    const char* query;  // of the first subtitle request
  };
  // The two ids are chosen independently: an object id may come from `property` while mid stays
  // the attachment's own. A missing id, an empty string and the number 0 each lead to `property`.
  // Note the spelling, "objectId" on the attachment but "objectid" inside `property`.
  const Case cases[] = {
      {"both ids from property",
       {{"type", "video"}, {"objectId", ""}, {"property", {{"objectid", "p-o"}, {"mid", "p-m"}}}},
       "mid=p-m&objectid=p-o&courseId=256005147"},
      {"object id from property, mid of its own",
       {{"type", "video"}, {"mid", "m1"}, {"property", {{"objectid", "p-o"}, {"mid", "p-m"}}}},
       "mid=m1&objectid=p-o&courseId=256005147"},
      {"mid 0 counts as empty",
       {{"type", "video"}, {"objectId", "o1"}, {"mid", 0}, {"property", {{"mid", "p-m"}}}},
       "mid=p-m&objectid=o1&courseId=256005147"},
      {"set ids win over property",
       {{"type", "video"},
        {"objectId", "o1"},
        {"mid", "m1"},
        {"property", {{"objectid", "p-o"}, {"mid", "p-m"}}}},
       "mid=m1&objectid=o1&courseId=256005147"},
      {"null property beside set ids is never looked at",
       {{"type", "video"}, {"objectId", "o1"}, {"mid", "m1"}, {"property", nullptr}},
       "mid=m1&objectid=o1&courseId=256005147"},
      {"text property beside set ids is never looked at",
       {{"type", "video"}, {"objectId", "o1"}, {"mid", "m1"}, {"property", "x"}},
       "mid=m1&objectid=o1&courseId=256005147"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    route_cards(run.platform, {{"333", cards_of({c.attachment})}});
    // Answers every object id alike, so the download succeeds whichever id was picked and the
    // recorded query alone decides the case.
    run.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, track_list("any"), "application/json"});

    const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

    EXPECT_EQ(output.failure, std::nullopt);
    EXPECT_EQ(output.lines, (Lines{processing("Intro", "333"), saved("subtitles/Intro.txt")}));
    const std::vector<RecordedRequest> requests = run.platform.requests_to(RICH_ALLSUBTITLE_PATH);
    // Asserted first because the next line reads the first element. One request also shows that no
    // second try with the other ids took place.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, c.query);
    EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), track_list("any"));
  }
}

// Lessons whose cards give no video to fetch: the lines printed for the first, and the phase goes
// on with the second (whose empty cards object passes in silence).
TEST(LessonPhase, ReportsLessonsWithoutAVideoToFetch) {
  struct Case {
    const char* why;
    Reply cards;
    Lines lines;  // between the first lesson's Processing line and the second's
  };
  // Wraps a cards object into the HTML page that the phase has to dig it out of, leaving the
  // reply's content type at its default.
  const auto page = [](const json& marg) { return Reply{200, cards_page_html(marg)}; };
  // Three outcomes are kept apart here. A video with an unusable id gets one warning each, a cards
  // object with members but no video gets a single warning, and an empty cards object gets none.
  // The type is matched with its letter case, so "Video" is no video. A false, null or empty
  // object under "attachments" counts as no attachments, while a number or a filled object there
  // ends the phase, as EndsOnACardsObjectOfTheWrongShape shows.
  const Case cases[] = {
      {"video without any object id",
       page(cards_of({{{"type", "video"}, {"mid", "m1"}},
                      {{"type", "video"}, {"objectId", ""}, {"property", {{"mid", "p-m"}}}}})),
       {"[WARN] No objectId for lesson Intro", "[WARN] No objectId for lesson Intro"}},
      {"ids longer than any the platform gives",
       page(cards_of({{{"type", "video"}, {"objectId", std::string(MAX_ID_BYTES + 1, 'o')}},
                      {{"type", "video"}, {"objectId", "o2"}, {"mid", std::string(300, '1')}}})),
       {"[WARN] objectId of a video of Intro longer than 256 bytes: the video is skipped",
        "[WARN] mid of a video of Intro longer than 256 bytes: the video is skipped"}},
      {"attachments but no video",
       page(cards_of(
           {{{"type", "document"}, {"objectId", "d1"}}, {{"type", "Video"}, {"objectId", "v1"}}})),
       {"[WARN] No video attachments found for Intro"}},
      {"no attachments member",
       page({{"other", 1}}),
       {"[WARN] No video attachments found for Intro"}},
      {"attachments an empty object",
       page({{"attachments", json::object()}}),
       {"[WARN] No video attachments found for Intro"}},
      {"attachments false",
       page({{"attachments", false}}),
       {"[WARN] No video attachments found for Intro"}},
      {"null attachments",
       page({{"attachments", nullptr}}),
       {"[WARN] No video attachments found for Intro"}},
      {"empty cards object", page(json::object()), {}},
      {"cards answered 404",
       Reply{404, "not found", "text/plain"},
       {"[WARN] Failed to load cards for knowledge 333: HTTP 404"}},
      {"cards answered 500",
       Reply{500, "oops", "text/plain"},
       {"[WARN] Failed to load cards for knowledge 333: HTTP 500"}},
      {"page without mArg",
       Reply{200, "<html><script>var other = {};</script></html>"},
       {"[WARN] Could not locate mArg JSON for knowledge 333"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    // Answers by lesson: 333 gets the reply under test, any other id an empty cards object. The
    // case is captured by reference, which works because the table outlives the run.
    run.platform.route(CARDS_PATH, [&c](const RecordedRequest& request) {
      return request.param("knowledgeid") == "333" ? c.cards
                                                   : Reply{200, cards_page_html(json::object())};
    });

    const PhaseOutput output = run.run_lessons({{"333", "Intro"}, {"444", "Next"}});

    EXPECT_EQ(output.failure, std::nullopt);
    Lines expected{processing("Intro", "333")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(processing("Next", "444"));
    EXPECT_EQ(output.lines, expected);
    // One cards request per lesson and nothing else: the 404 and 500 answers are not tried again,
    // and no subtitle endpoint is asked for a video that was skipped.
    EXPECT_EQ(paths_of(run.platform.requests()), (Lines{CARDS_PATH, CARDS_PATH}));
    EXPECT_EQ(files_in(run.folder.path() / "subtitles"), std::set<std::string>{});
    EXPECT_EQ(run.pauses, std::vector<std::size_t>{});
  }
}

// Missing cookies bring a warning when the session is set up but stop nothing. A variable that is
// empty, blank or unset has the same effect, down to the requests, which carry no cookie at all.
TEST(LessonPhase, ProcessesEveryLessonWithoutCookies) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> settings;
  };
  const Case cases[] = {
      {"cookie variable empty", {{"CHAOXING_COOKIE", ""}}},
      {"cookie variable white space", {{"CHAOXING_COOKIE", "  "}}},
      {"cookie variable unset", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run(c.settings);
    route_cards(run.platform,
                {{"1", cards_of({video("o1", "m1")})}, {"2", cards_of({video("o2", "m2")})}});
    route_track_lists(run.platform, {"o1", "o2"});

    const PhaseOutput output = run.run_lessons({{"1", "One"}, {"2", "Two"}});

    EXPECT_EQ(output.failure, std::nullopt);
    EXPECT_EQ(run.session_output, NO_COOKIES);
    EXPECT_EQ(output.lines, (Lines{processing("One", "1"), saved("subtitles/One.txt"),
                                   processing("Two", "2"), saved("subtitles/Two.txt")}));
    // One cards and one subtitle request for each of the two lessons.
    EXPECT_EQ(run.platform.requests().size(), 4u);
    for (const RecordedRequest& request : run.platform.requests()) {
      EXPECT_EQ(request.cookie, "") << request.path;
    }
  }
}

// A cards object the platform would not send ends the phase; what was saved before stays.
TEST(LessonPhase, EndsOnACardsObjectOfTheWrongShape) {
  struct Case {
    const char* why;
    json second;  // cards object of the second lesson
    Lines lines;  // printed for the second lesson after its Processing line
    std::set<std::string> files;
  };
  // Attachments are handled one by one, so what comes before a malformed element is still fetched
  // and saved: in the list of o2 and 7, "Next.txt" is written before the 7 ends the phase. A
  // `property` that is not an object matters only once an id has to be taken from it. That is why
  // an empty mid beside a text `property` fails although the object id is set.
  const Case cases[] = {
      {"attachments holds a number", {{"attachments", 5}}, {}, {"Intro.txt"}},
      {"attachments holds a non-empty object", {{"attachments", {{"a", 1}}}}, {}, {"Intro.txt"}},
      {"element after a video is not an object",
       cards_of({video("o2", "m2"), 7}),
       {saved("subtitles/Next.txt")},
       {"Intro.txt", "Next.txt"}},
      {"empty objectId beside a null property",
       cards_of({video("o2", "m2"), {{"type", "video"}, {"objectId", ""}, {"property", nullptr}}}),
       {saved("subtitles/Next.txt")},
       {"Intro.txt", "Next.txt"}},
      {"empty mid beside a text property, object id set",
       cards_of({{{"type", "video"}, {"objectId", "o3"}, {"mid", ""}, {"property", "x"}}}),
       {},
       {"Intro.txt"}},
      {"empty objectId and mid beside a number property",
       cards_of({{{"type", "video"}, {"property", 3}}}),
       {},
       {"Intro.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    route_cards(run.platform, {{"1", cards_of({video("o1", "m1")})}, {"2", c.second}});
    route_track_lists(run.platform, {"o1", "o2", "o3"});

    const PhaseOutput output = run.run_lessons({{"1", "Intro"}, {"2", "Next"}});

    // The lines below dereference the failure, so the test has to stop here if there is none.
    ASSERT_NE(output.failure, std::nullopt);
    // Only the opening words are fixed; what follows them may vary with the kind of mismatch.
    EXPECT_TRUE(output.failure->starts_with("cards object of the wrong shape: "))
        << *output.failure;
    Lines expected{processing("Intro", "1"), saved("subtitles/Intro.txt"), processing("Next", "2")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(output.lines, expected);
    EXPECT_EQ(files_in(run.folder.path() / "subtitles"), c.files);
    EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), track_list("o1"));
    // The lesson phase must leave the SRT folder alone, also when it ends early.
    EXPECT_FALSE(run.folder.exists("srt"));
  }
}

// A folder or file the phase cannot make ends it, after the lessons before it were handled.
TEST(LessonPhase, EndsWhenAFolderOrFileCannotBeMade) {
  struct Case {
    const char* why;
    // Made as a folder where the phase wants to write this path; "subtitles" is made a file.
    const char* blocker;
    Lines lines;
    std::size_t requests;
  };
  // The request counts show when each obstacle is met. The subtitles folder is needed before the
  // first request, so a file in its place gives 0 requests and no lines. The blocked track list is
  // met only on writing, after cards 1, list 1, cards 2 and list 2, which makes 4.
  const Case cases[] = {
      {"a file named subtitles", "subtitles", {}, 0},
      {"a folder in place of the second track list",
       "subtitles/Next.txt",
       {processing("Intro", "1"), saved("subtitles/Intro.txt"), processing("Next", "2")},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    if (std::string(c.blocker) == "subtitles") {
      run.folder.write(c.blocker, "a file where the folder should be");
    } else {
      // Also makes the parent "subtitles", which the phase accepts as it stands; the first lesson
      // is saved there before the second one fails.
      std::filesystem::create_directories(run.folder.path() / c.blocker);
    }
    route_cards(run.platform,
                {{"1", cards_of({video("o1", "m1")})}, {"2", cards_of({video("o2", "m2")})}});
    route_track_lists(run.platform, {"o1", "o2"});

    const PhaseOutput output = run.run_lessons({{"1", "Intro"}, {"2", "Next"}});

    ASSERT_NE(output.failure, std::nullopt);
    // Looks for the blocking path inside the message, in the form in which paths are displayed,
    // and leaves the rest of the wording open.
    EXPECT_NE(output.failure->find(display_path(path_from_utf8(c.blocker))), std::string::npos)
        << *output.failure;
    EXPECT_EQ(output.lines, c.lines);
    EXPECT_EQ(run.platform.requests().size(), c.requests);
    EXPECT_FALSE(run.folder.exists("srt"));
  }
}

// The pause follows each saved list, before the next request.
TEST(LessonPhase, PausesAfterEachSavedListBeforeTheNextRequest) {
  PhaseRun run;
  // Derives the object id from the lesson's id, so lesson 1 asks for the list of o1 and lesson 2
  // for that of o2.
  run.platform.route(CARDS_PATH, [](const RecordedRequest& request) {
    return Reply{200, cards_page_html(cards_of({video("o" + request.param("knowledgeid"), "m")}))};
  });
  run.platform.route(RICH_ALLSUBTITLE_PATH, [](const RecordedRequest& request) {
    return Reply{200, track_list(request.param("objectid")), "application/json"};
  });

  const PhaseOutput output = run.run_lessons({{"1", "One"}, {"2", "Two"}});

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines.size(), 4u);
  // Requests: cards 1, subtitle 1, (pause), cards 2, subtitle 2, (pause).
  EXPECT_EQ(run.pauses, (std::vector<std::size_t>{2, 4}));
}

// No subtitle endpoint is routed, so every attempt gets 404. Six failures in a row neither end the
// phase nor cause a pause.
TEST(LessonPhase, DoesNotPauseAfterAFailedRetrieval) {
  PhaseRun run;
  std::vector<json> videos;
  Lines expected{processing("Intro", "333")};
  for (const char* n : {"1", "2", "3", "4", "5", "6"}) {
    videos.push_back(video(std::string("o") + n, std::string("m") + n));
    expected.push_back(download_failed(run.platform, std::string("o") + n, std::string("m") + n));
  }
  route_cards(run.platform, {{"333", cards_of(videos)}});

  const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(output.lines, expected);
  // One cards request, then three endpoints for each of six videos: 1 + 18 = 19.
  EXPECT_EQ(run.platform.requests().size(), 1u + 6 * 3);
  EXPECT_EQ(run.pauses, std::vector<std::size_t>{});
}

// Names are kept apart within one run only: a second run, with names of its own, writes the same
// names again.
TEST(LessonPhase, ReplacesTheFilesOfAnEarlierRun) {
  PhaseRun run;
  route_cards(run.platform, {{"1", cards_of({video("o1", "m1"), video("o2", "m2")})},
                             {"2", cards_of({video("o3", "m3")})}});
  // The numbering runs across lessons as well as within one: the second lesson has the same title
  // and continues with (3), after the two files of the first.
  const Lines expected{processing("Intro", "1"), saved("subtitles/Intro.txt"),
                       saved("subtitles/Intro (2).txt"), processing("Intro", "2"),
                       saved("subtitles/Intro (3).txt")};
  for (const char* edition : {"first", "second"}) {
    SCOPED_TRACE(std::string(edition) + " run");
    // Forgets the names taken by the run before. Without this the first run's three names would
    // still be taken and the second run could not write to them again.
    run.names = OutputNames();
    // The second pass routes lists with a different edition, so the reads below tell replaced
    // files from files left over.
    route_track_lists(run.platform, {"o1", "o2", "o3"}, edition);

    const PhaseOutput output = run.run_lessons({{"1", "Intro"}, {"2", "Intro"}});

    EXPECT_EQ(output.failure, std::nullopt);
    EXPECT_EQ(output.lines, expected);
    EXPECT_EQ(files_in(run.folder.path() / "subtitles"),
              (std::set<std::string>{"Intro.txt", "Intro (2).txt", "Intro (3).txt"}));
    EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), track_list("o1", edition));
    EXPECT_EQ(run.folder.read("subtitles/Intro (2).txt"), track_list("o2", edition));
    EXPECT_EQ(run.folder.read("subtitles/Intro (3).txt"), track_list("o3", edition));
  }
}

// A title too long for a file name is cut at a character boundary and the phase goes on; a name
// that fits is left whole.
TEST(LessonPhase, CutsTitlesTooLongForAFileName) {
  // Each character takes 3 bytes in UTF-8, so the title has 600 bytes, far beyond a file name's
  // 255.
  std::string chinese;
  for (int i = 0; i < 200; ++i) {
    chinese += "长";
  }
  struct Case {
    const char* why;
    std::string title;
    bool cut;
  };
  // Lengths count the ".txt": 251 + 4 = 255 still fits, 252 + 4 = 256 does not. The letter before
  // the Chinese text moves the boundaries from multiples of 3 to 1, 4, 7 and so on. A blunt cut at
  // 240 bytes would be right by luck for the first title, but for the second it would split a
  // character, whose boundaries there are 238 and 241.
  const Case cases[] = {
      {"200 Chinese characters", chinese, true},
      {"ASCII letter before Chinese shifts the boundary", "a" + chinese, true},
      {"name of exactly 255 bytes", std::string(251, 'x'), false},
      {"name of 256 bytes", std::string(252, 'x'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    route_cards(run.platform, {{"1", cards_of({video("o1", "m1")})},
                               {"2", cards_of({video("o2", "m2")})},
                               {"3", json::object()}});
    route_track_lists(run.platform, {"o1", "o2"});

    const PhaseOutput output = run.run_lessons({{"1", c.title}, {"2", c.title}, {"3", "After"}});

    EXPECT_EQ(output.failure, std::nullopt);
    const Lines& lines = output.lines;
    // Two lines for each of the first two lessons and one for the third, whose cards object is
    // empty. The indexes 1 and 3 below rely on this.
    ASSERT_EQ(lines.size(), 5u);
    // The stem a save line names, checked to be a piece of the title that ends between characters.
    const auto stem_of = [&c](const std::string& line, const std::string& suffix) {
      const std::string prefix = "[INFO] Saved subtitle to subtitles/";
      EXPECT_TRUE(line.starts_with(prefix) && line.ends_with(suffix)) << line;
      const std::string stem =
          line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
      EXPECT_FALSE(stem.empty());
      // A prefix check works because these titles hold no character that cleaning would replace.
      EXPECT_TRUE(c.title.starts_with(stem)) << stem;
      EXPECT_TRUE(ends_at_character_boundary(stem, c.title));
      EXPECT_LE(stem.size() + suffix.size(), 255u);
      return stem;
    };
    const std::string stem = stem_of(lines[1], ".txt");
    const std::string second_stem = stem_of(lines[3], " (2).txt");
    // A cut stem has at most 240 bytes, so " (2).txt" with its 8 bytes still fits and both files
    // share the stem. The title of 251 bytes is whole in the first name only: 251 + 8 = 259 is
    // over the limit, so its second stem is shorter, and this branch does not compare it with the
    // title.
    if (c.cut) {
      EXPECT_LE(stem.size(), 240u);
      EXPECT_EQ(second_stem, stem);
    } else {
      EXPECT_EQ(stem, c.title);
    }
    EXPECT_EQ(lines,
              (Lines{processing(c.title, "1"), saved("subtitles/" + stem + ".txt"),
                     processing(c.title, "2"), saved("subtitles/" + second_stem + " (2).txt"),
                     processing("After", "3")}));
    EXPECT_EQ(run.folder.read("subtitles/" + stem + ".txt"), track_list("o1"));
    EXPECT_EQ(run.folder.read("subtitles/" + second_stem + " (2).txt"), track_list("o2"));
  }
}

// Titles as the course page parser reads them, through both phases: no file lands outside the
// two folders, and the page's control characters reach no file name (the parser reads them as
// U+FFFD).
TEST(LessonPhase, KeepsEveryFileInsideItsFolderWhateverTheTitle) {
  PhaseRun run;
  // The fourth title holds DEL and U+009B, the latter written as its two UTF-8 bytes. Its literal
  // is split because a hex escape takes in all hex digits that follow, so "31" directly after \x9b
  // would become part of the escape.
  const std::vector<std::pair<std::string, std::string>> lessons = {{"1", ".."},
                                                                    {"2", "../../escape"},
                                                                    {"3", "."},
                                                                    {"4",
                                                                     "a\x7f\xc2\x9b"
                                                                     "31mred"},
                                                                    {"5", "/etc/passwd"}};
  // The course folder sits one level down so that an escape stays in sight: "../../escape" taken
  // literally from course/subtitles would end in the run's own folder, which is listed in full
  // below.
  run.folder.write("course/page.html", course_page_html(lessons));
  std::map<std::string, json> cards;
  for (const auto& [id, title] : lessons) {
    cards[id] = cards_of({video("o" + id, "1")});
  }
  route_cards(run.platform, cards);
  // Unlike TRACK_LIST, this list has a url that the platform serves, so the SRT phase writes a
  // file for every lesson and its names are tested as well.
  const std::string list = R"([{"url":")" + run.platform.url("/t.srt") + R"("}])";
  run.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, list, "application/json"});
  run.platform.route("/t.srt",
                     Reply{200, "1\n00:00:00,000 --> 00:00:01,000\nx\n", "application/x-subrip"});
  run.context.folder = run.folder.path() / "course";

  // The titles go through the real parser instead of straight into run_lessons, because it is the
  // parser that turns the control characters into U+FFFD.
  const std::vector<KnowledgeEntry> catalogue =
      parse_knowledge_entries(run.context.folder / "page.html");
  EXPECT_EQ(run.run_lessons(catalogue).failure, std::nullopt);
  EXPECT_EQ(run.run_srt().failure, std::nullopt);

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.folder.path())) {
    // Relative paths with forward slashes, so the expected list is the same on every system.
    // Folders are listed along with files.
    files.push_back(std::filesystem::relative(entry.path(), run.folder.path()).generic_string());
  }
  // Directory iteration has no fixed order. The expected list below is therefore in byte order,
  // where "." comes before "_" and "_" before small letters.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{
                // ".." and "." end in a dot, which becomes "_".
                "course", "course/page.html", "course/srt", "course/srt/.._.._escape.srt",
                "course/srt/._.srt", "course/srt/_.srt", "course/srt/_etc_passwd.srt",
                "course/srt/a\uFFFD\uFFFD31mred.srt", "course/subtitles",
                "course/subtitles/.._.._escape.txt", "course/subtitles/._.txt",
                "course/subtitles/.coursesubs-index.json", "course/subtitles/_.txt",
                "course/subtitles/_etc_passwd.txt", "course/subtitles/a\uFFFD\uFFFD31mred.txt"}));
}

// Answers that never complete end the phase with a message naming the endpoint, after the lessons
// before were handled; a stall is waited out for the session's stall limit only.
TEST(LessonPhaseSlow, EndsOnACardsAnswerThatNeverCompletes) {
  struct Case {
    const char* why;
    Reply second;
  };
  Reply broken{200, cards_page_html(cards_of({video("o2", "1")})), "text/html", {}, 40};
  // Both replies hold a usable page for the second lesson; what fails is the delivery. This is
  // unlike a 404 or 500, which is a complete answer and costs only a warning for that lesson.
  Reply stalled{200, cards_page_html(cards_of({video("o2", "1")}))};
  stalled.stall = true;
  const Case cases[] = {{"the answer breaks off", broken}, {"the answer stalls", stalled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhaseRun run;
    const std::string first = cards_page_html(cards_of({video("o1", "1")}));
    run.platform.route(CARDS_PATH, [&](const RecordedRequest& request) {
      return request.param("knowledgeid") == "1" ? Reply{200, first} : c.second;
    });
    run.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, TRACK_LIST, "application/json"});

    const PhaseOutput output = run.run_lessons({{"1", "First"}, {"2", "Second"}});

    ASSERT_NE(output.failure, std::nullopt);
    // The cards path in the message is what tells the user which request failed.
    EXPECT_NE(output.failure->find(CARDS_PATH), std::string::npos) << *output.failure;
    EXPECT_EQ(run.folder.read("subtitles/First.txt"), TRACK_LIST);
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(output.lines.empty());
    // The second lesson's Processing line is the last one: the reason is reported through the
    // failure, not as a further line.
    EXPECT_EQ(output.lines.back(), processing("Second", "2"));
  }
}

// The cards path itself gives the first redirect, so /hop?n=k is reached after k redirects. With
// 30 hops the page comes at n=30; with 31 it would come at n=31, one redirect too far.
TEST(LessonPhase, FollowsThirtyRedirectsButNotThirtyOne) {
  for (const int hops : {30, 31}) {
    SCOPED_TRACE(hops);
    PhaseRun run;
    const std::string cards = cards_page_html(cards_of({video("o1", "1")}));
    run.platform.route(CARDS_PATH, redirect_to("/hop?n=1"));
    run.platform.route("/hop", [hops, cards](const RecordedRequest& request) {
      const int n = std::stoi(request.param("n"));
      return n == hops ? Reply{200, cards} : redirect_to("/hop?n=" + std::to_string(n + 1));
    });
    run.platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, TRACK_LIST, "application/json"});

    const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

    EXPECT_EQ(output.failure.has_value(), hops == 31) << output.failure.value_or("");
    EXPECT_EQ(run.folder.exists("subtitles/Intro.txt"), hops == 30);
    // The same count in both cases: at the higher number the request for n=30 is still made, and
    // its redirect to n=31 is the one not followed.
    EXPECT_EQ(run.platform.requests_to("/hop").size(), 30u);
  }
}

// The target's scheme is checked before it is requested. A refused redirect ends the phase with a
// failure, where an unusable cards page would only bring a warning.
TEST(LessonPhase, DoesNotFollowARedirectToAFileUrl) {
  PhaseRun run;
  run.platform.route(CARDS_PATH, redirect_to("file:///etc/passwd"));

  const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

  ASSERT_NE(output.failure, std::nullopt);
  EXPECT_NE(output.failure->find("redirected to file:///etc/passwd, but only http and https URLs "
                                 "are requested"),
            std::string::npos)
      << *output.failure;
  EXPECT_EQ(output.lines, Lines{processing("Intro", "333")});
  EXPECT_EQ(files_in(run.folder.path() / "subtitles"), std::set<std::string>{});
}

// The list is redirected to the same fake platform under another host name, so both requests are
// recorded and their cookies can be compared. The redirect is still followed and its list saved;
// only the cookies stay behind.
TEST(LessonPhase, CarriesNoCookiesOnARedirectToAForeignHost) {
  PhaseRun run;
  route_cards(run.platform, {{"333", cards_of({video("o1", "1")})}});
  run.platform.route(RICH_ALLSUBTITLE_PATH,
                     redirect_to(run.platform.url("/elsewhere/list", "localhost")));
  run.platform.route("/elsewhere/list", Reply{200, TRACK_LIST, "application/json"});

  const PhaseOutput output = run.run_lessons({{"333", "Intro"}});

  EXPECT_EQ(output.failure, std::nullopt);
  EXPECT_EQ(run.folder.read("subtitles/Intro.txt"), TRACK_LIST);
  // Shows that the session did have cookies to send, without which the empty value on the next
  // line would prove nothing. The at() calls throw if a request was never made, which fails the
  // test.
  EXPECT_NE(run.platform.requests_to(RICH_ALLSUBTITLE_PATH).at(0).cookie, "");
  EXPECT_EQ(run.platform.requests_to("/elsewhere/list").at(0).cookie, "");
}

}  // namespace
