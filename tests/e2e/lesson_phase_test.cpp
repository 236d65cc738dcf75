/*
 * Runs the program against a fake platform and checks how it turns a course page into track lists
 * in "subtitles": one cards request per lesson, then subtitle requests for its videos. A test
 * writes the course page and sets the routes first, because the run uses them as soon as it
 * starts, then compares printed lines, files and recorded requests. The helpers build both the
 * answers served and the lines expected. The track lists served here carry no URL, so the SRT
 * phase adds no lines, and whether the "srt" folder exists tells if that phase was reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"

namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr char CARDS_PATH[] = "/mooc-ans/knowledge/cards";
// The subtitle endpoints in the order the program tries them. The tests route at most this first
// one, so a video it refuses fails at all three.
constexpr char ALLSUBTITLE_PATH[] = "/mooc-ans/richvideo/allsubtitle";
constexpr char SUBTITLE_PATH[] = "/mooc-ans/richvideo/subtitle";
constexpr char EDITOR_PATH[] = "/ananas/video-editor/sub";

// CourseRun's environment brings these two cookies, uid and token, unless a test changes
// CHAOXING_COOKIE.
constexpr char LOADED_COOKIES[] = "[INFO] Loaded 2 cookies from environment";
constexpr char NO_COOKIES[] =
    "[WARN] No cookies provided. Requests may fail if authentication is required.";
// The query a cards request starts with, before "&knowledgeid=" and the lesson's id. Its courseid
// value comes back as courseId in the subtitle requests.
constexpr char COURSE_QUERY[] =
    "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=441843723&mooc2=1&isMicroCourse=&"
    "editorPreview=";

// An attachment spells the key `objectId`, while `property` and the subtitle request spell it
// `objectid`; mixing them up would make the program see no id.
json video(const std::string& object_id, const std::string& mid) {
  return {{"type", "video"}, {"objectId", object_id}, {"mid", mid}};
}

// A cards object listing `attachments` in order.
json cards_of(const std::vector<json>& attachments) {
  // The member is set to an array explicitly so that an empty `attachments` argument gives [] and
  // not null.
  json marg = json::object();
  marg["attachments"] = json::array();
  for (const json& attachment : attachments) {
    marg["attachments"].push_back(attachment);
  }
  return marg;
}

// A track list whose one track has no url, so the SRT phase passes it by in silence; it names the
// video it belongs to, so each file shows whose list it holds.
std::string track_list(const std::string& object_id, const std::string& edition = "1") {
  // For "o1" this gives [{"language":"zh","objectid":"o1","edition":"1"}]. The edition tells apart
  // lists served for the same video in different runs.
  return R"([{"language":"zh","objectid":")" + object_id + R"(","edition":")" + edition + R"("}])";
}

// The first subtitle endpoint answers with `track_list(id, edition)` for each object id in `ids`;
// other ids get 404 there and at the two unrouted endpoints after it.
void route_track_lists(FakePlatform& platform, const std::set<std::string>& ids,
                       const std::string& edition = "1") {
  // The handler holds copies of both arguments, because it is called during the run, after this
  // function has returned.
  platform.route(ALLSUBTITLE_PATH, [ids, edition](const RecordedRequest& request) {
    const std::string id = request.param("objectid");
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
  // The mid is quoted because these tests serve it as text. The order mid, objectid, courseId is
  // the same as in the request's query.
  const std::string rich_query =
      "{'mid': '" + mid + "', 'objectid': '" + object_id + "', 'courseId': '256005147'}";
  return "[WARN] Subtitle download failed for object " + object_id + ". Tried: [('" +
         platform.origin() + ALLSUBTITLE_PATH + "', " + rich_query + "), ('" + platform.origin() +
         SUBTITLE_PATH + "', " + rich_query + "), ('" + platform.origin() + EDITOR_PATH +
         "', {'objectid': '" + object_id + "'})]";
}

// Keeps order and repeats, so one comparison shows both how many requests were made and in what
// sequence.
std::vector<std::string> paths_of(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> paths;
  for (const RecordedRequest& request : requests) {
    paths.push_back(request.path);
  }
  return paths;
}

// With the error_code overload a folder that cannot be opened gives an empty set instead of an
// exception, so an empty result does not tell a missing folder from an empty one.
std::set<std::string> files_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// True when `text` does not end inside a UTF-8 sequence that `whole` continues.
bool ends_at_character_boundary(const std::string& text, const std::string& whole) {
  // Expects `text` to be a prefix of `whole`; the size test comes first so that the byte after the
  // prefix exists. UTF-8 continuation bytes have the form 10xxxxxx. "长" is E9 95 BF: cut after two
  // bytes, the next byte BF masks to 0x80 and the cut is refused; cut after three, the next E9
  // masks to 0xC0 and passes.
  return text.size() == whole.size() ||
         (static_cast<unsigned char>(whole[text.size()]) & 0xC0) != 0x80;
}

// The plain case with nothing failing: the cards page yields obj-1 and mid-1, the first subtitle
// endpoint answers, and the list is saved byte for byte.
TEST(LessonPhase, FollowsTheRoadOfOneLesson) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  route_cards(course.platform, {{"333", cards_of({video("obj-1", "mid-1")})}});
  route_track_lists(course.platform, {"obj-1"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out_lines(), (Lines{"[INFO] Found 1 lessons", LOADED_COOKIES,
                                       processing("Intro", "333"), saved("subtitles/Intro.txt")}));
  EXPECT_EQ(course.folder.read("subtitles/Intro.txt"), track_list("obj-1"));
  // The folder is made even though no track can be fetched. Tests of aborted runs rely on this:
  // there, a missing "srt" means the SRT phase was not reached.
  EXPECT_TRUE(std::filesystem::is_directory(course.folder.path() / "srt"));

  const std::vector<RecordedRequest> requests = course.platform.requests();
  // Once the first endpoint has answered, the other two must not be asked. The check is fatal
  // because the lines below index both requests.
  ASSERT_EQ(paths_of(requests), (Lines{CARDS_PATH, ALLSUBTITLE_PATH}));
  EXPECT_EQ(requests[0].query, std::string(COURSE_QUERY) + "&knowledgeid=333");
  EXPECT_EQ(requests[1].query, "mid=mid-1&objectid=obj-1&courseId=256005147");
  for (const RecordedRequest& request : requests) {
    SCOPED_TRACE(request.path);
    // The cookies are looked for separately, so their order in the header does not matter.
    EXPECT_NE(request.cookie.find("uid=42"), std::string::npos) << request.cookie;
    EXPECT_NE(request.cookie.find("token=secret"), std::string::npos) << request.cookie;
  }
}

// Each video of a lesson gets a file of its own; a failed retrieval writes nothing and takes no
// name, so the next saved list gets the name it would have had.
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
  // A new CourseRun for each case keeps names, routes and recorded requests of one case out of the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    course.write_course_page({{"333", "Intro"}});
    std::vector<json> attachments;
    for (const std::string& id : c.videos) {
      attachments.push_back(video(id, "m-" + id));
    }
    route_cards(course.platform, {{"333", cards_of(attachments)}});
    route_track_lists(course.platform, c.served);

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    Lines expected{"[INFO] Found 1 lessons", LOADED_COOKIES, processing("Intro", "333")};
    // Counts saved lists, not videos, since that is what numbers the names. With o2 failing out of
    // three, o1 makes it 1 (Intro.txt) and o3 makes it 2 (Intro (2).txt), not 3.
    int saved_count = 0;
    for (const std::string& id : c.videos) {
      if (c.served.count(id) == 0) {
        expected.push_back(download_failed(course.platform, id, "m-" + id));
      } else {
        expected.push_back(saved(++saved_count == 1 ? "subtitles/Intro.txt"
                                                    : "subtitles/Intro (" +
                                                          std::to_string(saved_count) + ").txt"));
      }
    }
    EXPECT_EQ(result.out_lines(), expected);
    std::set<std::string> names;
    for (const auto& [name, id] : c.files) {
      names.insert(name);
      EXPECT_EQ(course.folder.read("subtitles/" + name), track_list(id)) << name;
    }
    // Checks that a failed video left no file of its own, not even an empty one.
    EXPECT_EQ(files_in(course.folder.path() / "subtitles"), names);
  }
}

// Both ":" and "?" become "_", so two different titles end up as "Unit 1_ Intro". Names have to be
// kept apart after cleaning; comparing raw titles would let the second lesson overwrite the first.
// The Processing lines still show the raw titles.
TEST(LessonPhase, GivesLessonsWhoseTitlesCleanAlikeTheirOwnFiles) {
  CourseRun course;
  course.write_course_page({{"101", "Unit 1: Intro"}, {"102", "Unit 1? Intro"}});
  route_cards(course.platform,
              {{"101", cards_of({video("o1", "m1")})}, {"102", cards_of({video("o2", "m2")})}});
  route_track_lists(course.platform, {"o1", "o2"});

  const ProcessResult result = course.run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines(),
            (Lines{"[INFO] Found 2 lessons", LOADED_COOKIES, processing("Unit 1: Intro", "101"),
                   saved("subtitles/Unit 1_ Intro.txt"), processing("Unit 1? Intro", "102"),
                   saved("subtitles/Unit 1_ Intro (2).txt")}));
  EXPECT_EQ(course.folder.read("subtitles/Unit 1_ Intro.txt"), track_list("o1"));
  EXPECT_EQ(course.folder.read("subtitles/Unit 1_ Intro (2).txt"), track_list("o2"));
}

// Which ids the first subtitle request carries: `property` stands in for an empty first choice
// and is never looked at otherwise.
TEST(LessonPhase, TakesIdsFromPropertyOnlyWhenTheFirstChoiceIsEmpty) {
  struct Case {
    const char* why;
    json attachment;
    const char* query;  // of the first subtitle request
  };
  // The two ids are chosen independently: in the second case the object id p-o comes from
  // `property` while the attachment's own m1 stays. A missing key, an empty text and the number 0
  // all count as empty.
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
    CourseRun course;
    course.write_course_page({{"333", "Intro"}});
    route_cards(course.platform, {{"333", cards_of({c.attachment})}});
    // Answers whatever ids are asked for, so a wrong choice shows in the query check below and not
    // as a failed download.
    course.platform.route(ALLSUBTITLE_PATH, Reply{200, track_list("any"), "application/json"});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out_lines(),
              (Lines{"[INFO] Found 1 lessons", LOADED_COOKIES, processing("Intro", "333"),
                     saved("subtitles/Intro.txt")}));
    const std::vector<RecordedRequest> requests = course.platform.requests_to(ALLSUBTITLE_PATH);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, c.query);
    EXPECT_EQ(course.folder.read("subtitles/Intro.txt"), track_list("any"));
  }
}

// Lessons whose cards give no video to fetch: the lines printed for the first, and the run goes
// on with the second (whose empty cards object passes in silence).
TEST(LessonPhase, ReportsLessonsWithoutAVideoToFetch) {
  struct Case {
    const char* why;
    Reply cards;
    Lines lines;  // between the first lesson's Processing line and the second's
  };
  const auto page = [](const json& marg) { return Reply{200, cards_page_html(marg)}; };
  // The warning comes once per video without an id, so two such videos give two lines. The type is
  // matched by case, so "Video" is no video. Missing, null, false and empty-object attachments all
  // read as no attachments, while a wholly empty cards object prints nothing.
  const Case cases[] = {
      {"video without any object id",
       page(cards_of({{{"type", "video"}, {"mid", "m1"}},
                      {{"type", "video"}, {"objectId", ""}, {"property", {{"mid", "p-m"}}}}})),
       {"[WARN] No objectId for lesson Intro", "[WARN] No objectId for lesson Intro"}},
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
    CourseRun course;
    course.write_course_page({{"333", "Intro"}, {"444", "Next"}});
    // The handler refers to `c` without copying it, which holds because the run ends inside this
    // loop pass. The second lesson gets an empty cards object, so it adds only its Processing
    // line.
    course.platform.route(CARDS_PATH, [&c](const RecordedRequest& request) {
      return request.param("knowledgeid") == "333" ? c.cards
                                                   : Reply{200, cards_page_html(json::object())};
    });

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    Lines expected{"[INFO] Found 2 lessons", LOADED_COOKIES, processing("Intro", "333")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(processing("Next", "444"));
    EXPECT_EQ(result.out_lines(), expected);
    // One cards request per lesson and nothing else: no subtitle endpoint is asked, and an answer
    // of 404 or 500 is not retried.
    EXPECT_EQ(paths_of(course.platform.requests()), (Lines{CARDS_PATH, CARDS_PATH}));
    EXPECT_EQ(files_in(course.folder.path() / "subtitles"), std::set<std::string>{});
  }
}

TEST(LessonPhase, ProcessesEveryLessonWithoutCookies) {
  struct Case {
    const char* why;
    // When false, the variable is removed altogether and `value` is not used.
    bool set;
    const char* value;
  };
  const Case cases[] = {
      {"cookie variable empty", true, ""},
      {"cookie variable white space", true, "  "},
      {"cookie variable unset", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    if (c.set) {
      course.env["CHAOXING_COOKIE"] = c.value;
    } else {
      // The variable has to be erased, not just left alone, because CourseRun sets it by default.
      course.env.erase("CHAOXING_COOKIE");
    }
    course.write_course_page({{"1", "One"}, {"2", "Two"}});
    route_cards(course.platform,
                {{"1", cards_of({video("o1", "m1")})}, {"2", cards_of({video("o2", "m2")})}});
    route_track_lists(course.platform, {"o1", "o2"});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out_lines(), (Lines{"[INFO] Found 2 lessons", NO_COOKIES,
                                         processing("One", "1"), saved("subtitles/One.txt"),
                                         processing("Two", "2"), saved("subtitles/Two.txt")}));
    for (const RecordedRequest& request : course.platform.requests()) {
      // White space in the variable must not reach the platform as a cookie either.
      EXPECT_EQ(request.cookie, "") << request.path;
    }
  }
}

// A cards object the platform would not send ends the run with status 2 and one line on standard
// error; what was saved before stays, and the SRT phase never starts.
TEST(LessonPhase, EndsTheRunOnACardsObjectOfTheWrongShape) {
  struct Case {
    const char* why;
    json second;  // cards object of the second lesson
    Lines lines;  // printed for the second lesson after its Processing line
    std::set<std::string> files;
  };
  // Attachments are handled one after the other, so a good video ahead of the bad element is still
  // saved: with o2 followed by 7, Next.txt exists when the run ends. A null or text `property` is
  // fatal only when an empty id makes the program look into it; beside set ids it does no harm.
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
    CourseRun course;
    course.write_course_page({{"1", "Intro"}, {"2", "Next"}});
    route_cards(course.platform, {{"1", cards_of({video("o1", "m1")})}, {"2", c.second}});
    // o3 is served too, so the case that uses it can fail only through its `property` and not for
    // want of a list.
    route_track_lists(course.platform, {"o1", "o2", "o3"});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 2);
    Lines expected{"[INFO] Found 2 lessons", LOADED_COOKIES, processing("Intro", "1"),
                   saved("subtitles/Intro.txt"), processing("Next", "2")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(result.out_lines(), expected);
    // Together these three checks pin standard error to exactly one line: the prefix at its start,
    // one newline in all, and that newline at the end.
    EXPECT_TRUE(result.err.starts_with("coursesubs: ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    EXPECT_EQ(files_in(course.folder.path() / "subtitles"), c.files);
    EXPECT_EQ(course.folder.read("subtitles/Intro.txt"), track_list("o1"));
    EXPECT_FALSE(course.folder.exists("srt"));
  }
}

// A folder or file the program cannot make ends the run with status 2; the lessons before it were
// handled and the SRT phase never starts.
TEST(LessonPhase, EndsTheRunWhenAFolderOrFileCannotBeMade) {
  struct Case {
    const char* why;
    // Made as a folder where the program wants to write this path; "subtitles" is made a file.
    const char* blocker;
    // All that is printed before the run ends; the lesson that fails has its Processing line but
    // no save line.
    Lines lines;
    // Zero in the first case, because the folder is made before anything is requested. Four in the
    // second, a cards and a subtitle request for both lessons: the second list has been fetched
    // when writing it fails.
    std::size_t requests;
  };
  const Case cases[] = {
      {"a file named subtitles", "subtitles", {"[INFO] Found 2 lessons", LOADED_COOKIES}, 0},
      {"a folder in place of the second track list",
       "subtitles/Next.txt",
       {"[INFO] Found 2 lessons", LOADED_COOKIES, processing("Intro", "1"),
        saved("subtitles/Intro.txt"), processing("Next", "2")},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    course.write_course_page({{"1", "Intro"}, {"2", "Next"}});
    if (std::string(c.blocker) == "subtitles") {
      course.folder.write(c.blocker, "a file where the folder should be");
    } else {
      // Also creates the parent "subtitles", so the program finds its folder in place and fails
      // only at the file itself.
      std::filesystem::create_directories(course.folder.path() / c.blocker);
    }
    route_cards(course.platform,
                {{"1", cards_of({video("o1", "m1")})}, {"2", cards_of({video("o2", "m2")})}});
    route_track_lists(course.platform, {"o1", "o2"});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out_lines(), c.lines);
    EXPECT_TRUE(result.err.starts_with("coursesubs: ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(course.platform.requests().size(), c.requests);
    EXPECT_FALSE(course.folder.exists("srt"));
  }
}

// The pause follows each saved list, before the next request; the bounds are loose on purpose.
TEST(LessonPhase, PausesAfterEachSavedList) {
  // Guards `answered`: the fake platform adds to it while this thread is busy waiting in run().
  std::mutex mutex;
  std::vector<Clock::time_point> answered;  // when each request reached the fake platform
  CourseRun course;
  course.write_course_page({{"1", "One"}, {"2", "Two"}});
  // Wraps a route so that it notes the time before answering. `inner` is copied because the
  // parameter is gone when the handler is called; the mutex and the vector outlive the run and are
  // used by reference.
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
      CARDS_PATH, timed([&](const RecordedRequest& request) {
        // The object id is made from the lesson's id, o1 for lesson 1, so the two lessons ask for
        // different videos.
        return Reply{200,
                     cards_page_html(cards_of({video("o" + request.param("knowledgeid"), "m")}))};
      }));
  course.platform.route(
      ALLSUBTITLE_PATH, timed([](const RecordedRequest& request) {
        return Reply{200, track_list(request.param("objectid")), "application/json"};
      }));

  const Clock::time_point start = Clock::now();
  const ProcessResult result = course.run();
  const Clock::duration elapsed = Clock::now() - start;

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out_lines().size(), 6u);
  // Two saved lists mean two pauses of half a second, about 1000 ms, since the last list is
  // followed by one too.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  const std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(answered.size(), 4u);  // cards 1, subtitle 1, cards 2, subtitle 2
  // From the first subtitle request to the second cards request lies just one pause; without it
  // the total alone could hide that the wait came at the wrong place.
  EXPECT_GE(answered[2] - answered[1], std::chrono::milliseconds(450));
}

TEST(LessonPhase, DoesNotPauseAfterAFailedRetrieval) {
  CourseRun course;
  course.write_course_page({{"333", "Intro"}});
  std::vector<json> videos;
  for (int i = 1; i <= 6; ++i) {
    videos.push_back(video("o" + std::to_string(i), "m" + std::to_string(i)));
  }
  // No subtitle endpoint is routed, so all six videos fail at each of their three attempts.
  route_cards(course.platform, {{"333", cards_of(videos)}});

  const Clock::time_point start = Clock::now();
  const ProcessResult result = course.run();
  const Clock::duration elapsed = Clock::now() - start;

  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The lessons line, the cookies line and one Processing line come before the failures: 3 + 6 =
  // 9.
  EXPECT_EQ(result.out_lines().size(), 9u);  // six failure lines
  // Six pauses would take three seconds.
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
}

// Names are kept apart within one run only: a second run writes the same names again.
TEST(LessonPhase, ReplacesTheFilesOfAnEarlierRun) {
  // Both runs share this one folder, unlike in the tests that build a CourseRun per case, so the
  // second run meets the files of the first.
  CourseRun course;
  course.write_course_page({{"1", "Intro"}, {"2", "Intro"}});
  route_cards(course.platform, {{"1", cards_of({video("o1", "m1"), video("o2", "m2")})},
                                {"2", cards_of({video("o3", "m3")})}});
  // Numbering goes on across lessons with the same title: the first lesson's two videos take the
  // plain name and " (2)", so the next lesson starts at " (3)". A second run that counted files on
  // disk would start at " (4)" and break these lines.
  const Lines expected{"[INFO] Found 2 lessons",         LOADED_COOKIES,
                       processing("Intro", "1"),         saved("subtitles/Intro.txt"),
                       saved("subtitles/Intro (2).txt"), processing("Intro", "2"),
                       saved("subtitles/Intro (3).txt")};
  for (const char* edition : {"first", "second"}) {
    SCOPED_TRACE(std::string(edition) + " run");
    // Routes the same endpoint again with another edition; the texts read back then show that the
    // files were really rewritten and not just left in place.
    route_track_lists(course.platform, {"o1", "o2", "o3"}, edition);

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out_lines(), expected);
    EXPECT_EQ(files_in(course.folder.path() / "subtitles"),
              (std::set<std::string>{"Intro.txt", "Intro (2).txt", "Intro (3).txt"}));
    EXPECT_EQ(course.folder.read("subtitles/Intro.txt"), track_list("o1", edition));
    EXPECT_EQ(course.folder.read("subtitles/Intro (2).txt"), track_list("o2", edition));
    EXPECT_EQ(course.folder.read("subtitles/Intro (3).txt"), track_list("o3", edition));
  }
}

// A title too long for a file name is cut at a character boundary and the run goes on; a name
// that fits is left whole.
TEST(LessonPhase, CutsTitlesTooLongForAFileName) {
  std::string chinese;
  // Three bytes per character in UTF-8 make 600 bytes, far above the limit of 255 bytes for a
  // name.
  for (int i = 0; i < 200; ++i) {
    chinese += "长";
  }
  struct Case {
    const char* why;
    std::string title;
    bool cut;
  };
  // ".txt" takes 4 bytes, so a title of 251 bytes gives a name of exactly 255 and stays whole,
  // while 252 gives 256 and is cut. The leading "a" moves the character boundaries from multiples
  // of 3 to one byte past them, so a cut at a fixed byte count cannot suit both Chinese titles.
  const Case cases[] = {
      {"200 Chinese characters", chinese, true},
      {"ASCII letter before Chinese shifts the boundary", "a" + chinese, true},
      {"name of exactly 255 bytes", std::string(251, 'x'), false},
      {"name of 256 bytes", std::string(252, 'x'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CourseRun course;
    // The repeated title forces a numbered name out of the same long stem, and the third lesson
    // shows that the run goes on after both.
    course.write_course_page({{"1", c.title}, {"2", c.title}, {"3", "After"}});
    route_cards(course.platform, {{"1", cards_of({video("o1", "m1")})},
                                  {"2", cards_of({video("o2", "m2")})},
                                  {"3", json::object()}});
    route_track_lists(course.platform, {"o1", "o2"});

    const ProcessResult result = course.run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    const Lines lines = result.out_lines();
    ASSERT_EQ(lines.size(), 7u) << result.out;
    // The stem a save line names, checked to be a piece of the title that ends between characters.
    const auto stem_of = [&c](const std::string& line, const std::string& suffix) {
      const std::string prefix = "[INFO] Saved subtitle to subtitles/";
      EXPECT_TRUE(line.starts_with(prefix) && line.ends_with(suffix)) << line;
      const std::string stem =
          line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
      EXPECT_FALSE(stem.empty());
      EXPECT_TRUE(c.title.starts_with(stem)) << stem;
      EXPECT_TRUE(ends_at_character_boundary(stem, c.title));
      // The limit applies to the whole name in bytes, so the number and the extension count as
      // well.
      EXPECT_LE(stem.size() + suffix.size(), 255u);
      return stem;
    };
    const std::string stem = stem_of(lines[3], ".txt");
    const std::string second_stem = stem_of(lines[5], " (2).txt");
    if (c.cut) {
      // A cut stem of at most 240 bytes leaves 15 for what follows. " (2).txt" needs 8, so the
      // numbered name fits without a second cut and both stems must be equal.
      EXPECT_LE(stem.size(), 240u);
      EXPECT_EQ(second_stem, stem);
    } else {
      // Only the first stem is compared with the title here: with 251 bytes the numbered name
      // would need 251 + 8 = 259, so the second stem has to be shorter although the first is
      // whole.
      EXPECT_EQ(stem, c.title);
    }
    EXPECT_EQ(lines,
              (Lines{"[INFO] Found 3 lessons", LOADED_COOKIES, processing(c.title, "1"),
                     saved("subtitles/" + stem + ".txt"), processing(c.title, "2"),
                     saved("subtitles/" + second_stem + " (2).txt"), processing("After", "3")}));
    // Reads the files back under the printed names, which shows that the cut names were the ones
    // really used on disk and that the two lists stayed apart.
    EXPECT_EQ(course.folder.read("subtitles/" + stem + ".txt"), track_list("o1"));
    EXPECT_EQ(course.folder.read("subtitles/" + second_stem + " (2).txt"), track_list("o2"));
  }
}

}  // namespace
