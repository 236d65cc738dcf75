#include "platform/cards.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "platform/settings.hpp"
#include "platform/subtitles.hpp"
#include "run/course_folder.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_fixture.hpp"

namespace {

using nlohmann::json;

constexpr char DEFAULT_QUERY[] =
    "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=441843723&mooc2=1&isMicroCourse=&"
    "editorPreview=&knowledgeid=333";

// Written out rather than taken from the code, so a wrong folder name shows.
const std::filesystem::path SAVED_FOLDER = "学生学习页面_files";
const std::filesystem::path SAVED_CARDS = SAVED_FOLDER / "cards.html";

std::string page_with_script(const std::string& script) {
  return "<!DOCTYPE html><html><head><script>\n" + script +
         "\n</script></head><body></body></html>";
}

json video(const char* object_id) {
  return {{"type", "video"}, {"objectId", object_id}};
}

TEST(ExtractMargJson, FollowsTheMatchingRule) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<json> expected;
  };
  const json a1 = {{"a", 1}};
  const Case cases[] = {
      {"var with spaces", R"(var mArg = {"a":1};)", a1},
      {"no spaces", R"(mArg={"a":1};)", a1},
      {"window.mArg", R"(window.mArg = {"a":1};)", a1},
      {"xmArg: no word boundary needed before", R"(xmArg = {"a":1};)", a1},
      {"mArgs is another name", R"(mArgs = {"a":1};)", std::nullopt},
      {"mArgs passed over, a later mArg found", R"(mArgs = {"a":1}; mArg = {"b":2};)",
       json{{"b", 2}}},
      {"declaration before the assignment", "var mArg;\nmArg = {\"a\":1};", a1},
      {"letter case matters", R"(marg = {"a":1};)", std::nullopt},
      {"line breaks and tabs around =", "mArg\r\n=\n\t{\"a\":1};", a1},
      {"wide white space around =", "mArg\u3000=\u00a0\u2028\u205f{\"a\":1};", a1},
      {"zero-width space is not white space", "mArg\u200b= {\"a\":1};", std::nullopt},
      {"= must be followed by {", R"(mArg = [1]; x = {"a":1};)", std::nullopt},
      {"nested braces: the first }; ends the block", R"(mArg = {"a":{"b":1}};)",
       json{{"a", {{"b", 1}}}}},
      {"}, does not end the block", R"(mArg = {"a":{"b":1},"c":2};)",
       json{{"a", {{"b", 1}}}, {"c", 2}}},
      {"}; inside a string cuts the block", R"(mArg = {"s":"x};y"};)", std::nullopt},
      {"only the first assignment counts", "mArg = {bad};\nmArg = {\"a\":1};", std::nullopt},
      {"no semicolon after the brace", R"(mArg = {"a":1})", std::nullopt},
      {"white space before the semicolon", R"(mArg = {"a":1} ;)", std::nullopt},
      {"apostrophes parse on the second try", R"(mArg = {'type':'video'};)",
       json{{"type", "video"}}},
      {"it's inside a double-quoted string parses on the first try", R"(mArg = {"s":"it's"};)",
       json{{"s", "it's"}}},
      {"apostrophe quoting breaks on it's", R"(mArg = {'s':"it's"};)", std::nullopt},
      {"line feed inside a string becomes a space", "mArg = {\"s\":\"x\ny\"};", json{{"s", "x y"}}},
      {"line feeds between members", "mArg = {\n\"a\":1,\n\"b\":2\n};", json{{"a", 1}, {"b", 2}}},
      {"carriage return inside a string", "mArg = {\"s\":\"x\ry\"};", std::nullopt},
      {"CR LF inside a string", "mArg = {\"s\":\"x\r\ny\"};", std::nullopt},
      {"tab inside a string", "mArg = {\"s\":\"x\ty\"};", std::nullopt},
      {"escaped tab and CR are JSON", R"(mArg = {"s":"x\ty\r"};)", json{{"s", "x\ty\r"}}},
      {"empty object", "mArg = {};", json::object()},
      {"not JSON with either quote", "mArg = {a:1};", std::nullopt},
      {"no mArg at all", page_with_script(R"(var x = {"a":1};)"), std::nullopt},
      {"empty text", "", std::nullopt},
      {"mArg at the very end", "x mArg", std::nullopt},
      {"= at the very end", "mArg =", std::nullopt},
      {"unclosed block", R"(mArg = {"a":1)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(extract_marg_json(c.text), c.expected);
  }
}

// Data nested deeper than any cards object is refused without recursing into it: the extractor
// throws (a failure its caller lets end the run), the saved page reader gives absent. Nesting up
// to the limit still parses.
TEST(ExtractMargJson, RefusesNestingDeeperThanAnyCardsObject) {
  constexpr std::size_t DEPTH = 100000;
  std::string nested_objects;
  for (std::size_t i = 0; i < DEPTH; ++i) {
    nested_objects += "{\"a\":";
  }
  nested_objects += "1" + std::string(DEPTH, '}');
  const std::string arrays = std::string(DEPTH, '[') + std::string(DEPTH, ']');
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"closed arrays", "mArg = {\"a\":" + arrays + "};"},
      {"unclosed arrays", "mArg = {\"a\":" + std::string(DEPTH, '[') + "};"},
      {"closed arrays on the apostrophe try", "mArg = {'a':" + arrays + "};"},
      {"nested objects", "mArg = {\"a\":" + nested_objects + "};"},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THROW(extract_marg_json(c.text), CardsShapeError);
    dir.write("cards.html", c.text);
    std::optional<json> saved;
    EXPECT_NO_THROW(saved = load_local_cards_marg(dir.path(), "333"));
    EXPECT_EQ(saved, std::nullopt);
  }
  const std::string deepest =
      "mArg = {\"a\":" + std::string(510, '[') + std::string(510, ']') + "};";
  const std::optional<json> marg = extract_marg_json(deepest);
  ASSERT_TRUE(marg.has_value());
  EXPECT_TRUE(marg->at("a").is_array());
}

TEST(LoadLocalCardsMarg, ReadsTheSavedPageLeniently) {
  struct Case {
    const char* why;
    std::string bytes;
    std::optional<json> expected;
  };
  const Case cases[] = {
      {"CR LF inside a string", "mArg = {\"s\":\"x\r\ny\"};", json{{"s", "x y"}}},
      {"lone CR inside a string", "mArg = {\"s\":\"x\ry\"};", json{{"s", "x y"}}},
      {"CR LF around = and between members", "mArg\r\n=\r\n{\"a\":1,\r\n\"b\":2};",
       json{{"a", 1}, {"b", 2}}},
      {"tab inside a string is still not JSON", "mArg = {\"s\":\"x\ty\"};", std::nullopt},
      {"invalid byte inside a string dropped", "mArg = {\"s\":\"x\xffy\"};", json{{"s", "xy"}}},
      {"cut-off sequence dropped", "mArg = {\"s\":\"x\xe4\xb8y\"};", json{{"s", "xy"}}},
      {"encoded surrogate dropped", "mArg = {\"s\":\"x\xed\xa0\x80y\"};", json{{"s", "xy"}}},
      {"invalid bytes before = dropped", "mArg\xc0\xaf = {\"a\":1};", json{{"a", 1}}},
      {"valid Chinese kept", "mArg = {\"s\":\"视频\"};", json{{"s", "视频"}}},
      {"apostrophes", "mArg = {'type':'video'};", json{{"type", "video"}}},
      {"empty object", "mArg = {};", json::object()},
      {"no mArg", "<html></html>", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dir.write("cards.html", c.bytes);
    EXPECT_EQ(load_local_cards_marg(dir.path(), "333"), c.expected);
  }
}

TEST(LoadLocalCardsMarg, ServesOnlyTheLessonItNames) {
  struct Case {
    const char* why;
    std::string page;
    bool served;  // to lesson 333
  };
  const Case cases[] = {
      {"defaults name this lesson", R"(mArg = {"defaults":{"knowledgeid":"333"}};)", true},
      {"defaults name it as a number", R"(mArg = {"defaults":{"knowledgeid":333}};)", true},
      {"defaults name another lesson", R"(mArg = {"defaults":{"knowledgeid":"334"}};)", false},
      {"the page's address names another lesson",
       "<a href=\"cards?courseid=1&knowledgeid=334\"></a><script>mArg = {\"a\":1};</script>",
       false},
      {"a form field names this lesson",
       "<input name='knowledgeId' value='x'><script>var knowledgeId = '333'; mArg = {\"a\":1};"
       "</script>",
       true},
      {"defaults win over the rest of the page",
       R"(knowledgeid=334 mArg = {"defaults":{"knowledgeid":"333"}};)", true},
      {"a page that names no lesson serves every lesson", R"(mArg = {"a":1};)", true},
      {"an empty id names none", R"(mArg = {"defaults":{"knowledgeid":""}};)", true},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dir.write("cards.html", c.page);
    EXPECT_EQ(load_local_cards_marg(dir.path(), "333").has_value(), c.served);
  }
}

TEST(LoadLocalCardsMarg, GivesAbsentWithoutAUsableFile) {
  const TempDir dir;
  EXPECT_EQ(load_local_cards_marg(dir.path(), "333"), std::nullopt);
  EXPECT_EQ(load_local_cards_marg(dir.path() / "missing", "333"), std::nullopt);
  std::filesystem::create_directory(dir.path() / "cards.html");
  EXPECT_EQ(load_local_cards_marg(dir.path(), "333"), std::nullopt);
  // Special files are never waited on or read without end.
  std::filesystem::remove(dir.path() / "cards.html");
  ASSERT_EQ(mkfifo((dir.path() / "cards.html").c_str(), 0600), 0);
  EXPECT_EQ(load_local_cards_marg(dir.path(), "333"), std::nullopt);
  std::filesystem::remove(dir.path() / "cards.html");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "cards.html");
  EXPECT_EQ(load_local_cards_marg(dir.path(), "333"), std::nullopt);
}

TEST(IterVideoAttachments, YieldsVideosInArrayOrder) {
  struct Case {
    const char* why;
    json marg;
    std::vector<json> expected;
  };
  const json other = {{"type", "document"}, {"objectId", "d"}};
  const Case cases[] = {
      {"videos among other attachments",
       {{"attachments",
         {video("a"),
          other,
          {{"type", "Video"}, {"objectId", "V"}},
          {{"objectId", "no type"}},
          {{"type", 7}},
          {{"type", "video "}},
          video("b")}}},
       {video("a"), video("b")}},
      {"type Video is not a video", {{"attachments", {{{"type", "Video"}}}}}, {}},
      {"no attachments member", json::object(), {}},
      {"attachments null", {{"attachments", nullptr}}, {}},
      {"attachments false", {{"attachments", false}}, {}},
      {"attachments zero", {{"attachments", 0}}, {}},
      {"attachments zero float", {{"attachments", 0.0}}, {}},
      {"attachments empty text", {{"attachments", ""}}, {}},
      {"attachments empty array", {{"attachments", json::array()}}, {}},
      {"attachments empty object", {{"attachments", json::object()}}, {}},
      {"no video", {{"attachments", {other}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<json> handed;
    for (const json& attachment : iter_video_attachments(c.marg)) {
      handed.push_back(attachment);
    }
    EXPECT_EQ(handed, c.expected);
  }
}

TEST(IterVideoAttachments, AttachmentsThatAreNotAnArrayFailOnBegin) {
  const json values[] = {"x", 1, -1, 1.5, true, {{"a", 1}}};
  for (const json& value : values) {
    SCOPED_TRACE(value.dump());
    const json marg = {{"attachments", value}};
    const VideoAttachments videos = iter_video_attachments(marg);
    EXPECT_THROW(videos.begin(), CardsShapeError);
  }
}

TEST(IterVideoAttachments, HandsOutEarlierVideosBeforeFailingOnABadElement) {
  struct Case {
    const char* why;
    json attachments;
    std::vector<std::string> handled;
  };
  const Case cases[] = {
      {"number after a video", {video("a"), 5, video("b")}, {"a"}},
      {"text after a video and a document",
       {video("a"), {{"type", "doc"}}, "x", video("b")},
       {"a"}},
      {"null after two videos", {video("a"), video("b"), nullptr, video("c")}, {"a", "b"}},
      {"array element", {video("a"), json::array({video("b")})}, {"a"}},
      {"bad element after the last video", {video("a"), "x"}, {"a"}},
      {"bad first element", {"x", video("a")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const json marg = {{"attachments", c.attachments}};
    std::vector<std::string> handled;
    const auto walk = [&] {
      for (const json& attachment : iter_video_attachments(marg)) {
        handled.push_back(attachment.at("objectId").get<std::string>());
      }
    };
    EXPECT_THROW(walk(), CardsShapeError);
    EXPECT_EQ(handled, c.handled);
  }
}

TEST(IterVideoAttachments, WalksTheCardsObjectItself) {
  const json marg = {{"attachments", {video("a"), 5}}};
  const VideoAttachments videos = iter_video_attachments(marg);
  VideoAttachments::iterator it = videos.begin();
  ASSERT_NE(it, videos.end());
  EXPECT_EQ(&*it, &marg["attachments"][0]);
  EXPECT_THROW(++it, CardsShapeError);
}

class FetchCards : public PlatformFixture {
 protected:
  // Calls fetch_cards for knowledge 333, checking that it prints nothing.
  CardsAnswer fetch() {
    CardsAnswer answer;
    EXPECT_EQ(stdout_of([&] {
                answer = fetch_cards(session, endpoints.cards_url, "333",
                                     base_params(make_course(settings)), SAVED_PAGE_FOLDER);
              }),
              "");
    return answer;
  }
};

TEST_F(FetchCards, SendsTheCourseQueryWithTheKnowledgeIdLast) {
  const json marg = {{"attachments", {video("o1")}}};
  platform.route(CARDS_PATH, Reply{200, cards_page_html(marg)});
  const CardsAnswer answer = fetch();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.marg, marg);
  const std::vector<RecordedRequest> requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, CARDS_PATH);
  EXPECT_EQ(requests[0].query, DEFAULT_QUERY);
}

TEST_F(FetchCards, GivesNoObjectForAnyStatusButTwoHundred) {
  // A saved page that would parse must not be looked at.
  folder.write(SAVED_CARDS, "mArg = {\"saved\":1};");
  for (const int status : {404, 500, 201}) {
    SCOPED_TRACE(status);
    platform.route(CARDS_PATH, Reply{status, cards_page_html({{"a", 1}})});
    const CardsAnswer answer = fetch();
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(answer.marg, std::nullopt);
    EXPECT_FALSE(answer.from_saved_page);
  }
}

TEST_F(FetchCards, FallsBackToTheSavedPageOnlyWithoutAUsableMArg) {
  enum class Saved { kNone, kFile, kFolder };
  enum class From { kPlatform, kSavedPage, kNowhere };  // kNowhere: the lesson phase warns
  struct Case {
    const char* why;
    std::string page;
    Saved saved;
    std::string saved_text;
    std::optional<json> expected;
    From from;
  };
  const std::string saved_page = page_with_script("mArg = {\"saved\":1};");
  const json saved = {{"saved", 1}};
  const std::string no_marg = page_with_script("var x = 1;");
  const std::string crlf_page = page_with_script("mArg = {\"s\":\"x\r\ny\"};");
  const std::string tab_page = page_with_script("mArg = {\"s\":\"x\ty\"};");
  const Case cases[] = {
      {"the platform's object wins", cards_page_html({{"a", 1}}), Saved::kFile, saved_page,
       json{{"a", 1}}, From::kPlatform},
      {"an empty object from the platform is kept", page_with_script("mArg = {};"), Saved::kFile,
       saved_page, json::object(), From::kPlatform},
      {"no mArg: the saved page's object", no_marg, Saved::kFile, saved_page, saved,
       From::kSavedPage},
      {"no mArg: the saved page's empty object, quietly", no_marg, Saved::kFile,
       page_with_script("mArg = {};"), json::object(), From::kSavedPage},
      {"no mArg, no saved page", no_marg, Saved::kNone, "", std::nullopt, From::kNowhere},
      {"no mArg, a saved page without one", no_marg, Saved::kFile, no_marg, std::nullopt,
       From::kNowhere},
      {"no mArg, a folder named cards.html", no_marg, Saved::kFolder, "", std::nullopt,
       From::kNowhere},
      {"an mArg that does not parse: the saved page's", page_with_script(R"(mArg = {"s":"x};y"};)"),
       Saved::kFile, saved_page, saved, From::kSavedPage},
      {"CR LF in a string from the platform, no saved page", crlf_page, Saved::kNone, "",
       std::nullopt, From::kNowhere},
      {"CR LF in a string from the platform parses from the saved page", crlf_page, Saved::kFile,
       crlf_page, json{{"s", "x y"}}, From::kSavedPage},
      {"tab in a string parses from neither", tab_page, Saved::kFile, tab_page, std::nullopt,
       From::kNowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(SAVED_FOLDER);
    if (c.saved == Saved::kFile) {
      folder.write(SAVED_CARDS, c.saved_text);
    } else if (c.saved == Saved::kFolder) {
      std::filesystem::create_directories(SAVED_CARDS);
    }
    platform.route(CARDS_PATH, Reply{200, c.page});
    const CardsAnswer answer = fetch();
    EXPECT_EQ(answer.marg, c.expected);
    EXPECT_EQ(answer.marg.has_value(), c.from != From::kNowhere);
    EXPECT_EQ(answer.from_saved_page, c.from == From::kSavedPage);
  }
}

// Without the fixture: a fake platform that never got a request may not stop cleanly.
TEST(FetchCardsNoAnswer, RaisesHttpError) {
  const HttpGlobal http_global;
  HttpSession session({BROWSER_USER_AGENT, "http://127.0.0.1:1/", TEST_LIMITS, {}});
  // Nobody listens on port 1.
  EXPECT_THROW(fetch_cards(session, std::string("http://127.0.0.1:1") + CARDS_PATH, "333",
                           base_params(make_course(Settings{})), SAVED_PAGE_FOLDER),
               HttpError);
}

class CourseIdentifiers : public PlatformFixture {};

TEST_F(CourseIdentifiers, SettingsReplaceTheBuiltInValues) {
  struct Case {
    const char* why;
    const char* clazzid;  // nullptr: unset
    const char* courseid;
    const char* cpi;
    const char* query_head;  // the query up to cpi; the rest never changes
    const char* course_id;   // sent as courseId to the subtitle endpoints
  };
  const Case cases[] = {
      {"all unset", nullptr, nullptr, nullptr,
       "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=441843723", "256005147"},
      {"all set, trimmed", " 111\t", "\u3000222\n", "333\u00a0",
       "clazzid=111&courseid=222&num=0&ut=s&cpi=333", "222"},
      {"one set", nullptr, nullptr, "9", "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=9",
       "256005147"},
      {"empty means unset", "", "", "",
       "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=441843723", "256005147"},
      {"white space alone means unset", " ", "\t\u3000", "\u2028",
       "clazzid=129437493&courseid=256005147&num=0&ut=s&cpi=441843723", "256005147"},
      {"inner space kept, values encoded", "1 2", "a&b", "c",
       "clazzid=1+2&courseid=a%26b&num=0&ut=s&cpi=c", "a&b"},
  };
  platform.route(CARDS_PATH, Reply{200, cards_page_html({{"a", 1}})});
  platform.route(RICH_ALLSUBTITLE_PATH, Reply{200, "[]"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : {std::pair{"CHAOXING_CLAZZID", c.clazzid},
                                      {"CHAOXING_COURSEID", c.courseid},
                                      {"CHAOXING_CPI", c.cpi}}) {
      if (value != nullptr) {
        values[name] = value;
      }
    }
    const std::size_t before = platform.requests().size();
    // As the lesson phase does: one course query, its courseid passed on to the subtitle requests.
    const Course course = make_course(settings_with(values));
    fetch_cards(session, endpoints.cards_url, "333", base_params(course), SAVED_PAGE_FOLDER);
    download_subtitle(session, endpoints, json::object(), "obj", nullptr, course.course_id.value);
    const std::vector<RecordedRequest> requests = requests_after(before);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query,
              std::string(c.query_head) + "&mooc2=1&isMicroCourse=&editorPreview=&knowledgeid=333");
    EXPECT_EQ(requests[1].param("courseId"), c.course_id);
  }
}

TEST_F(CourseIdentifiers, ComeFromTheSettingsFileToo) {
  folder.write(".env", "CHAOXING_COURSEID = 777\nCHAOXING_CPI=\n");
  const Course course = make_course(settings_with({}));
  EXPECT_EQ(course.course_id.value, "777");
  EXPECT_EQ(course.course_id.source, CourseSource::setting);
  EXPECT_EQ(course.cpi.value, "441843723");
  EXPECT_EQ(course.cpi.source, CourseSource::built_in);
}

}  // namespace
