#include "platform/cards.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
#include "util/json_util.hpp"

namespace {

// Where the lesson phase looks for a saved cards page, relative to the course folder.
const std::filesystem::path SAVED_CARDS_PATH =
    std::filesystem::path(SAVED_PAGE_FOLDER) / SAVED_CARDS_FILE;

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

// What the phases see of a cards object, members that hold nothing left out; "empty": true for an
// object without members.
json seen(const CardsData& cards) {
  json out = json::object();
  if (cards.empty) {
    out["empty"] = true;
  }
  if (!cards.lesson.empty()) {
    out["lesson"] = cards.lesson;
  }
  if (!cards.first_mid.is_null()) {
    out["first_mid"] = cards.first_mid;
  }
  if (!cards.videos.empty()) {
    out["videos"] = cards.videos;
  }
  if (cards.failure) {
    out["failure"] = *cards.failure;
  }
  return out;
}

std::optional<json> seen(const std::optional<CardsData>& cards) {
  return cards ? std::optional<json>(seen(*cards)) : std::nullopt;
}

// A cards object read as the platform's page holds it.
CardsData cards_of(const json& marg) {
  const std::optional<CardsData> cards = extract_marg_json(cards_page_html(marg));
  EXPECT_TRUE(cards.has_value()) << marg.dump();
  return cards.value_or(CardsData{});
}

// A cards object whose one video has `object_id` written as it stands (escapes, raw bytes).
std::string marg_with_video(const std::string& object_id) {
  return R"(mArg = {"attachments":[{"type":"video","objectId":")" + object_id + R"("}]};)";
}

json seen_video(const char* object_id) {
  return {{"videos", {video(object_id)}}};
}

TEST(ExtractMargJson, FollowsTheMatchingRule) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<std::string> lesson;  // the lesson the object read names; absent: no object
  };
  const std::string names_1 = R"({"defaults":{"knowledgeid":"1"}})";
  const Case cases[] = {
      {"var with spaces", "var mArg = " + names_1 + ";", "1"},
      {"no spaces", "mArg=" + names_1 + ";", "1"},
      {"window.mArg", "window.mArg = " + names_1 + ";", "1"},
      {"xmArg: no word boundary needed before", "xmArg = " + names_1 + ";", "1"},
      {"mArgs is another name", "mArgs = " + names_1 + ";", std::nullopt},
      {"mArgs passed over, a later mArg found",
       "mArgs = " + names_1 + R"(; mArg = {"defaults":{"knowledgeid":"2"}};)", "2"},
      {"declaration before the assignment", "var mArg;\nmArg = " + names_1 + ";", "1"},
      {"letter case matters", "marg = " + names_1 + ";", std::nullopt},
      {"line breaks and tabs around =", "mArg\r\n=\n\t" + names_1 + ";", "1"},
      {"wide white space around =", "mArg\u3000=\u00a0\u2028\u205f" + names_1 + ";", "1"},
      {"zero-width space is not white space", "mArg\u200b= " + names_1 + ";", std::nullopt},
      {"= must be followed by {", "mArg = [1]; x = " + names_1 + ";", std::nullopt},
      {"nested braces: the first }; ends the block", "mArg = " + names_1 + ";", "1"},
      {"}, does not end the block", R"(mArg = {"a":{"b":1},"defaults":{"knowledgeid":"1"}};)", "1"},
      {"}; inside a string cuts the block", R"(mArg = {"defaults":{"knowledgeid":"x};y"}};)",
       std::nullopt},
      {"only the first assignment counts", "mArg = {bad};\nmArg = " + names_1 + ";", std::nullopt},
      {"no semicolon after the brace", "mArg = " + names_1, std::nullopt},
      {"white space before the semicolon", "mArg = " + names_1 + " ;", std::nullopt},
      {"apostrophes parse on the second try", R"(mArg = {'defaults':{'knowledgeid':'1'}};)", "1"},
      {"it's inside a double-quoted string parses on the first try",
       R"(mArg = {"defaults":{"knowledgeid":"it's"}};)", "it's"},
      {"apostrophe quoting breaks on it's", R"(mArg = {'defaults':{'knowledgeid':"it's"}};)",
       std::nullopt},
      {"line feed inside a string becomes a space",
       "mArg = {\"defaults\":{\"knowledgeid\":\"x\ny\"}};", "x y"},
      {"line feeds between members", "mArg = {\n\"a\":1,\n\"defaults\":{\"knowledgeid\":\"1\"}\n};",
       "1"},
      {"carriage return inside a string", "mArg = {\"defaults\":{\"knowledgeid\":\"x\ry\"}};",
       std::nullopt},
      {"CR LF inside a string", "mArg = {\"defaults\":{\"knowledgeid\":\"x\r\ny\"}};",
       std::nullopt},
      {"tab inside a string", "mArg = {\"defaults\":{\"knowledgeid\":\"x\ty\"}};", std::nullopt},
      {"escaped tab and CR are JSON", R"(mArg = {"defaults":{"knowledgeid":"x\ty\r"}};)", "x\ty\r"},
      {"empty object", "mArg = {};", ""},
      {"not JSON with either quote", "mArg = {a:1};", std::nullopt},
      {"no mArg at all", page_with_script("var x = " + names_1 + ";"), std::nullopt},
      {"empty text", "", std::nullopt},
      {"mArg at the very end", "x mArg", std::nullopt},
      {"= at the very end", "mArg =", std::nullopt},
      {"unclosed block", R"(mArg = {"a":1)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<CardsData> cards = extract_marg_json(c.text);
    ASSERT_EQ(cards.has_value(), c.lesson.has_value());
    if (cards) {
      EXPECT_EQ(cards->lesson, *c.lesson);
    }
  }
}

// Of the whole object, only what the phases read: whether it is empty, the lesson it names, the
// first attachment's mid, and its videos with their ids; a member given twice counts once, last.
TEST(ExtractMargJson, KeepsOnlyWhatThePhasesRead) {
  struct Case {
    const char* why;
    std::string marg;
    json expected;  // as seen() shows it
  };
  const Case cases[] = {
      {"empty object", "{}", {{"empty", true}}},
      {"members not read", R"({"a":1,"b":[{"type":"video","objectId":"x"}]})", json::object()},
      {"lesson as text", R"({"defaults":{"knowledgeid":"333","x":1}})", {{"lesson", "333"}}},
      {"lesson as a whole number", R"({"defaults":{"knowledgeid":333}})", {{"lesson", "333"}}},
      {"lesson as another number", R"({"defaults":{"knowledgeid":-3}})", json::object()},
      {"lesson as a fraction", R"({"defaults":{"knowledgeid":3.5}})", json::object()},
      {"lesson as an array", R"({"defaults":{"knowledgeid":["333"]}})", json::object()},
      {"defaults not an object", R"({"defaults":["knowledgeid","333"]})", json::object()},
      {"the last defaults counts",
       R"({"defaults":{"knowledgeid":"1"},"defaults":{"knowledgeid":"2"}})",
       {{"lesson", "2"}}},
      {"a later defaults without an id clears it",
       R"({"defaults":{"knowledgeid":"1"},"defaults":null})", json::object()},
      {"the last id counts",
       R"({"defaults":{"knowledgeid":"1","knowledgeid":"2"}})",
       {{"lesson", "2"}}},
      {"videos reduced to their ids",
       R"({"attachments":[{"type":"video","objectId":"o1","mid":5,"name":"a.mp4","extra":{"x":[1]},
           "property":{"objectid":"p1","mid":"m1","name":"n","size":9}}]})",
       {{"first_mid", 5},
        {"videos",
         {{{"type", "video"},
           {"objectId", "o1"},
           {"mid", 5},
           {"property", {{"objectid", "p1"}, {"mid", "m1"}}}}}}}},
      {"ids of any kind kept whole",
       R"({"attachments":[{"type":"video","objectId":{"a":[1,{"b":null}]},"mid":[true,2.5]}]})",
       {{"first_mid", {true, 2.5}},
        {"videos",
         {{{"type", "video"},
           {"objectId", {{"a", {1, {{"b", nullptr}}}}}},
           {"mid", {true, 2.5}}}}}}},
      {"a property that is not an object kept for video_ids to refuse",
       R"({"attachments":[{"type":"video","property":[1,2]},{"type":"video","property":"p"}]})",
       {{"videos",
         {{{"type", "video"}, {"property", {1, 2}}}, {{"type", "video"}, {"property", "p"}}}}}},
      {"the first attachment's mid whatever its type",
       R"({"attachments":[{"type":"document","mid":"m0","objectId":"d"},{"type":"video","objectId":"v"}]})",
       {{"first_mid", "m0"}, {"videos", {video("v")}}}},
      {"only the first attachment's mid",
       R"({"attachments":[{"type":"document"},{"type":"video","objectId":"v","mid":"m1"}]})",
       {{"videos", {{{"type", "video"}, {"objectId", "v"}, {"mid", "m1"}}}}}},
      {"the last member counts",
       R"({"attachments":[{"type":"document","objectId":"a","objectId":"b","type":"video"},
                          {"type":"video","type":"doc"}]})",
       {{"videos", {video("b")}}}},
      {"the last attachments counts",
       R"({"attachments":[{"type":"video","objectId":"a"}],"attachments":[{"type":"video","objectId":"b","mid":1}]})",
       {{"first_mid", 1}, {"videos", {{{"type", "video"}, {"objectId", "b"}, {"mid", 1}}}}}},
      {"a later empty attachments clears them",
       R"({"attachments":[{"type":"video","objectId":"a"}],"attachments":[]})", json::object()},
      {"nothing kept after a bad element",
       R"({"attachments":[{"type":"video","objectId":"a"},7,{"type":"video","objectId":"b"}]})",
       {{"videos", {video("a")}},
        {"failure", "cards object of the wrong shape: attachment 2 is not an object"}}},
      {"attachments an object with members",
       R"({"attachments":{"a":{"type":"video","objectId":"a"}}})",
       {{"failure", "cards object of the wrong shape: attachments is not an array"}}},
      {"attachments text",
       R"({"attachments":"x"})",
       {{"failure", "cards object of the wrong shape: attachments is not an array"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<CardsData> cards = extract_marg_json("mArg = " + c.marg + ";");
    ASSERT_TRUE(cards.has_value());
    EXPECT_EQ(seen(*cards), c.expected);
  }
}

// Answers of the largest size read (MAX_ANSWER_BYTES) shaped to cost the most: each is read in
// one pass, keeping next to nothing of what it holds.
TEST(ExtractMargJson, ReadsHostileShapesKeepingLittle) {
  const auto repeated = [](std::string_view piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
      text += piece;
    }
    return text;
  };
  const std::string videos_past_the_bound = repeated(R"({"type":"video"},)", 1 << 20);
  const std::size_t video_count = videos_past_the_bound.size() / 17;
  ASSERT_GT(video_count * 2, MAX_KEPT_ATTACHMENT_VALUES);
  struct Case {
    const char* why;
    std::string marg;
    std::size_t videos;
    std::optional<std::string> failure;
  };
  const std::string too_many = "cards object of the wrong shape: its attachments hold more than " +
                               std::to_string(MAX_KEPT_ATTACHMENT_VALUES) + " values to keep";
  const Case cases[] = {
      // Quadratic in nlohmann's parser with a callback: 0.8 MB took 20 s.
      {"empty objects in a member not read", R"({"a":[)" + repeated("{},", 1 << 20) + "{}]}", 0,
       std::nullopt},
      {"empty objects as attachments", R"({"attachments":[)" + repeated("{},", 1 << 20) + "{}]}", 0,
       std::nullopt},
      // Took 436 MiB as a whole JSON value.
      {"empty arrays as attachments", R"({"attachments":[)" + repeated("[],", 1 << 20) + "[]]}", 0,
       "cards object of the wrong shape: attachment 1 is not an object"},
      {"videos past the bound", R"({"attachments":[)" + videos_past_the_bound + "{}]}",
       MAX_KEPT_ATTACHMENT_VALUES / 2, too_many},
      {"an id past the bound",
       R"({"attachments":[{"type":"video","objectId":"a"},{"type":"video","objectId":[)" +
           repeated("0,", 1 << 20) + "0]}]}",
       1, too_many},
      {"ids of documents are not kept",
       R"({"attachments":[{},)" + repeated(R"({"mid":[0,0,0,0,0,0,0]},)", 1 << 20) +
           R"({"type":"video"}]})",
       1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<CardsData> cards = extract_marg_json("mArg = " + c.marg + ";");
    ASSERT_TRUE(cards.has_value());
    EXPECT_EQ(cards->videos.size(), c.videos);
    EXPECT_EQ(cards->failure, c.failure);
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
  const auto nested_id = [](std::size_t levels) {
    return R"(mArg = {"attachments":[{"type":"video","objectId":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}]};";
  };
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"closed arrays", "mArg = {\"a\":" + arrays + "};"},
      {"unclosed arrays", "mArg = {\"a\":" + std::string(DEPTH, '[') + "};"},
      {"closed arrays on the apostrophe try", "mArg = {'a':" + arrays + "};"},
      {"nested objects", "mArg = {\"a\":" + nested_objects + "};"},
      {"an id one level too deep", nested_id(MAX_JSON_DEPTH - 2)},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THROW(extract_marg_json(c.text), CardsShapeError);
    dir.write("cards.html", c.text);
    std::optional<CardsData> saved;
    EXPECT_NO_THROW(saved = load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333"));
    EXPECT_EQ(saved, std::nullopt);
  }
  // The object, the attachments, the attachment and the id's own levels.
  const std::optional<CardsData> deepest = extract_marg_json(nested_id(MAX_JSON_DEPTH - 3));
  ASSERT_TRUE(deepest.has_value());
  ASSERT_EQ(deepest->videos.size(), 1u);
  EXPECT_EQ(deepest->videos[0].at("objectId").dump(),
            std::string(MAX_JSON_DEPTH - 3, '[') + std::string(MAX_JSON_DEPTH - 3, ']'));
}

TEST(LoadLocalCardsMarg, ReadsTheSavedPageLeniently) {
  struct Case {
    const char* why;
    std::string bytes;
    std::optional<json> expected;  // as seen() shows it
  };
  const Case cases[] = {
      {"CR LF inside a string", marg_with_video("x\r\ny"), seen_video("x y")},
      {"lone CR inside a string", marg_with_video("x\ry"), seen_video("x y")},
      {"CR LF around = and between members",
       "mArg\r\n=\r\n{\"a\":1,\r\n\"attachments\":[{\"type\":\"video\",\"objectId\":\"o\"}]};",
       seen_video("o")},
      {"tab inside a string is still not JSON", marg_with_video("x\ty"), std::nullopt},
      {"invalid byte inside a string dropped", marg_with_video("x\xffy"), seen_video("xy")},
      {"cut-off sequence dropped", marg_with_video("x\xe4\xb8y"), seen_video("xy")},
      {"encoded surrogate dropped", marg_with_video("x\xed\xa0\x80y"), seen_video("xy")},
      {"invalid bytes before = dropped",
       "mArg\xc0\xaf = " + marg_with_video("o").substr(std::string("mArg = ").size()),
       seen_video("o")},
      {"valid Chinese kept", marg_with_video("视频"), seen_video("视频")},
      {"apostrophes", "mArg = {'attachments':[{'type':'video','objectId':'o'}]};", seen_video("o")},
      {"empty object", "mArg = {};", json{{"empty", true}}},
      {"no mArg", "<html></html>", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dir.write("cards.html", c.bytes);
    EXPECT_EQ(seen(load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333")), c.expected);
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
      {"in any letter case", "<a href=\"cards?KnowledgeID=334\"></a><script>mArg = {};</script>",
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
    EXPECT_EQ(load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333").has_value(), c.served);
  }
}

TEST(LoadLocalCardsMarg, GivesAbsentWithoutAUsableFile) {
  const TempDir dir;
  EXPECT_EQ(load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333"), std::nullopt);
  EXPECT_EQ(load_local_cards_marg(dir.path() / "missing" / SAVED_CARDS_FILE, "333"), std::nullopt);
  std::filesystem::create_directory(dir.path() / "cards.html");
  EXPECT_EQ(load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333"), std::nullopt);
  // Special files are never waited on or read without end.
#ifndef _WIN32  // POSIX only: a FIFO, or a link to a device, in a folder
  std::filesystem::remove(dir.path() / "cards.html");
  ASSERT_EQ(mkfifo((dir.path() / "cards.html").c_str(), 0600), 0);
  EXPECT_EQ(load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333"), std::nullopt);
  std::filesystem::remove(dir.path() / "cards.html");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "cards.html");
  EXPECT_EQ(load_local_cards_marg(dir.path() / SAVED_CARDS_FILE, "333"), std::nullopt);
#endif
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
    const CardsData cards = cards_of(c.marg);
    std::vector<json> handed;
    for (const json& attachment : iter_video_attachments(cards)) {
      handed.push_back(attachment);
    }
    EXPECT_EQ(handed, c.expected);
  }
}

TEST(IterVideoAttachments, AttachmentsThatAreNotAnArrayFailOnBegin) {
  const json values[] = {"x", 1, -1, 1.5, true, {{"a", 1}}};
  for (const json& value : values) {
    SCOPED_TRACE(value.dump());
    const CardsData cards = cards_of({{"attachments", value}});
    const VideoAttachments videos = iter_video_attachments(cards);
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
    const CardsData cards = cards_of({{"attachments", c.attachments}});
    std::vector<std::string> handled;
    const auto walk = [&] {
      for (const json& attachment : iter_video_attachments(cards)) {
        handled.push_back(attachment.at("objectId").get<std::string>());
      }
    };
    EXPECT_THROW(walk(), CardsShapeError);
    EXPECT_EQ(handled, c.handled);
  }
}

TEST(IterVideoAttachments, WalksTheCardsDataItself) {
  const CardsData cards = cards_of({{"attachments", {video("a"), 5}}});
  const VideoAttachments videos = iter_video_attachments(cards);
  VideoAttachments::iterator it = videos.begin();
  ASSERT_NE(it, videos.end());
  EXPECT_EQ(&*it, &cards.videos[0]);
  EXPECT_THROW(++it, CardsShapeError);
}

TEST(VideoIds, TakeThePropertysIdsWhenTheirOwnAreEmpty) {
  struct Case {
    const char* why;
    json attachment;
    json object_id;  // null: absent
    json mid;
  };
  const json property = {{"objectid", "p"}, {"mid", "pm"}};
  const Case cases[] = {
      {"own ids", {{"objectId", "o"}, {"mid", 1}, {"property", property}}, "o", 1},
      {"empty own ids", {{"objectId", ""}, {"mid", 0}, {"property", property}}, "p", "pm"},
      {"no ids at all", json::object(), nullptr, nullptr},
      {"a property without them", {{"property", json::object()}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    json attachment = c.attachment;
    attachment["type"] = "video";
    const CardsData cards = cards_of({{"attachments", {attachment}}});
    ASSERT_EQ(cards.videos.size(), 1u);
    const VideoIds ids = video_ids(cards.videos[0]);
    EXPECT_EQ(ids.object_id != nullptr ? *ids.object_id : json(), c.object_id);
    EXPECT_EQ(ids.mid != nullptr ? *ids.mid : json(), c.mid);
  }
  const CardsData bad = cards_of({{"attachments", {{{"type", "video"}, {"property", "p"}}}}});
  EXPECT_THROW(video_ids(bad.videos.at(0)), CardsShapeError);
}

class FetchCards : public PlatformFixture {
 protected:
  // Calls fetch_cards for knowledge 333, checking that it prints nothing.
  CardsAnswer fetch() {
    CardsAnswer answer;
    EXPECT_EQ(stdout_of([&] {
                answer = fetch_cards(session, endpoints.cards_url, "333",
                                     base_params(make_course(settings)), SAVED_CARDS_PATH);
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
  EXPECT_EQ(seen(answer.marg), seen_video("o1"));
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

// Only the sign-in page counts toward the summary's hint that the cookie may have expired: an
// error page of the platform says nothing of the cookie.
TEST_F(FetchCards, TellsTheSignInPageApart) {
  const struct {
    const char* why;
    std::string page;
    bool sign_in_page;
  } cases[] = {
      {"the sign-in page", "<!DOCTYPE html><html><title>用户登录</title></html>", true},
      {"an error page", "<!DOCTYPE html><html><h1>500</h1></html>", false},
      {"a page without mArg", page_with_script("var width = 500;"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    platform.route(CARDS_PATH, Reply{200, c.page});
    const CardsAnswer answer = fetch();
    EXPECT_EQ(answer.marg, std::nullopt);
    EXPECT_EQ(answer.sign_in_page, c.sign_in_page);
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
  const std::string saved_page = page_with_script(marg_with_video("saved"));
  const json saved = seen_video("saved");
  const json empty = {{"empty", true}};
  const std::string no_marg = page_with_script("var x = 1;");
  const std::string crlf_page = page_with_script(marg_with_video("x\r\ny"));
  const std::string tab_page = page_with_script(marg_with_video("x\ty"));
  const Case cases[] = {
      {"the platform's object wins", cards_page_html({{"attachments", {video("a")}}}), Saved::kFile,
       saved_page, seen_video("a"), From::kPlatform},
      {"an empty object from the platform is kept", page_with_script("mArg = {};"), Saved::kFile,
       saved_page, empty, From::kPlatform},
      {"no mArg: the saved page's object", no_marg, Saved::kFile, saved_page, saved,
       From::kSavedPage},
      {"no mArg: the saved page's empty object, quietly", no_marg, Saved::kFile,
       page_with_script("mArg = {};"), empty, From::kSavedPage},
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
       crlf_page, seen_video("x y"), From::kSavedPage},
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
    EXPECT_EQ(seen(answer.marg), c.expected);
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
                           base_params(make_course(Settings{})), SAVED_CARDS_PATH),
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
    fetch_cards(session, endpoints.cards_url, "333", base_params(course), SAVED_CARDS_PATH);
    download_subtitle(session, endpoints, CardsData{}, "obj", nullptr, course.course_id.value);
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
