#include "platform/subtitles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/endpoints.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_fixture.hpp"
#include "util/limits.hpp"

namespace {

using nlohmann::json;

constexpr const char* ALL = RICH_ALLSUBTITLE_PATH;
constexpr const char* RICH = RICH_SUBTITLE_PATH;
constexpr const char* EDITOR = EDITOR_SUBTITLE_PATH;

Reply ok(std::string body) {
  return Reply{200, std::move(body), "application/json; charset=utf-8"};
}

const Reply NOT_FOUND{404, "not found", "text/plain"};

TEST(IsHtmlError, TellsErrorPagesFromData) {
  struct Case {
    const char* why;
    const char* body;
    bool expected;
  };
  const Case cases[] = {
      {"login page", "<!DOCTYPE HTML><title>用户登录</title>", true},
      {"trims before looking", "\n  <!doctype html><h1>500</h1>", true},
      {"mixed letter case", "<!DocType hTmL><p>Error 500</p>", true},
      {"wide white space trimmed", "\u3000\u00a0\u2028<!doctype html>500", true},
      {"500 anywhere", "<!doctype html><p>x</p><!-- 1500 -->", true},
      {"login text anywhere", "<!doctype html><html><body><div>请先用户登录</div>", true},
      {"zero-width space is not white space", "\u200b<!doctype html>500", false},
      {"byte-order mark is not white space", "\ufeff<!doctype html>500", false},
      {"doctype must close right after html", "<!DOCTYPE html PUBLIC x>500", false},
      {"no space inside the doctype", "<!doctype  html>500", false},
      {"doctype without 500 or login", "<!DOCTYPE html><p>ok</p>", false},
      {"doctype alone", "<!doctype html>", false},
      {"500 without doctype", "<html><h1>500</h1></html>", false},
      {"500 inside JSON is data", "[{\"size\":500}]", false},
      {"full-width digits are not 500", "<!doctype html>５００", false},
      {"login text before the doctype", "用户登录<!doctype html>", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(is_html_error(c.body), c.expected);
  }
}

class DownloadSubtitle : public PlatformFixture {
 protected:
  // Runs download_subtitle for `object_id`, checking that it prints and writes nothing.
  TrackListAnswer download(const json& object_id = "obj1", const json* mid = nullptr,
                           const CardsData& cards = CardsData{}) {
    TrackListAnswer answer;
    EXPECT_EQ(stdout_of([&] {
                answer = download_subtitle(session, endpoints, cards, object_id, mid, "256005147");
              }),
              "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    return answer;
  }

  void route_endpoints(const Reply& all, const Reply& rich, const Reply& editor) {
    platform.route(ALL, all);
    platform.route(RICH, rich);
    platform.route(EDITOR, editor);
  }
};

TEST_F(DownloadSubtitle, TriesTheEndpointsInOrderUntilOneIsUsable) {
  struct Case {
    const char* why;
    Reply all;
    Reply rich;
    Reply editor;
    std::vector<std::string> paths;
    std::optional<std::string> saved;
  };
  const std::string track_list =
      "\n [{\"url\":\"https://example.com/a.srt\",\"name\":\"中文\"}]\n\t ";
  const Case cases[] = {
      {"200 JSON first: one request, saved untrimmed",
       ok(track_list),
       ok("[2]"),
       ok("[3]"),
       {ALL},
       track_list},
      {"404, then a usable body", NOT_FOUND, ok("[2]"), ok("[3]"), {ALL, RICH}, "[2]"},
      {"two 404s, then the editor endpoint",
       NOT_FOUND,
       NOT_FOUND,
       ok("[3]"),
       {ALL, RICH, EDITOR},
       "[3]"},
      {"other statuses with data are unusable too",
       Reply{500, "[1]"},
       Reply{201, "[2]"},
       ok("[3]"),
       {ALL, RICH, EDITOR},
       "[3]"},
      {"all blank", ok(""), ok(" \r\n\t"), ok("\u3000\u00a0"), {ALL, RICH, EDITOR}, std::nullopt},
      {"login page in capitals",
       ok("<!DOCTYPE HTML><title>用户登录</title>"),
       ok("[2]"),
       ok("[3]"),
       {ALL, RICH},
       "[2]"},
      {"error page after white space",
       ok("\n  <!doctype html><h1>500</h1>"),
       ok("[2]"),
       ok("[3]"),
       {ALL, RICH},
       "[2]"},
      {"error page in mixed case after wide white space",
       ok("\u3000\t<!DocType Html>Error 500"),
       ok("[2]"),
       ok("[3]"),
       {ALL, RICH},
       "[2]"},
      {"doctype without 500 or login is saved",
       ok("<!DOCTYPE html><p>ok</p>"),
       ok("[2]"),
       ok("[3]"),
       {ALL},
       "<!DOCTYPE html><p>ok</p>"},
      {"doctype PUBLIC is never an error page",
       ok("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\"><h1>500 用户登录</h1>"),
       ok("[2]"),
       ok("[3]"),
       {ALL},
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\"><h1>500 用户登录</h1>"},
      {"500 inside JSON is data",
       ok("[{\"size\":500}]"),
       ok("[2]"),
       ok("[3]"),
       {ALL},
       "[{\"size\":500}]"},
      {"one of each unusable kind",
       NOT_FOUND,
       ok("<!doctype html>用户登录"),
       ok("  "),
       {ALL, RICH, EDITOR},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    route_endpoints(c.all, c.rich, c.editor);
    const std::size_t before = platform.requests().size();
    const TrackListAnswer answer = download();
    std::vector<std::string> paths;
    for (const RecordedRequest& request : requests_after(before)) {
      paths.push_back(request.path);
    }
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(answer.text, c.saved);
    EXPECT_EQ(answer.tried.size(), c.paths.size());
  }
}

// As the transport fails an answer past the session's bound: the SRT phase would refuse it.
TEST_F(DownloadSubtitle, FailsOnAnAnswerPastTheTrackListsBound) {
  const std::string longest = "[" + std::string(MAX_TRACK_LIST_BYTES - 2, ' ') + "]";
  route_endpoints(ok(longest), NOT_FOUND, NOT_FOUND);
  EXPECT_EQ(download().text, longest);
  for (const Reply& reply : {ok(longest + " "), Reply{404, longest + " "}}) {
    route_endpoints(reply, ok("[2]"), ok("[3]"));
    const std::size_t before = platform.requests().size();
    try {
      download();
      ADD_FAILURE() << "no exception";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.what(), "GET " + platform.origin() + ALL +
                                  "?objectid=obj1&courseId=256005147: the answer is larger than "
                                  "4 MiB");
    }
    EXPECT_EQ(requests_after(before).size(), 1u);
  }
}

TEST_F(DownloadSubtitle, ChoosesTheMediaIdForTheFirstTwoEndpoints) {
  struct Case {
    const char* why;
    std::optional<json> mid;  // nullopt: absent
    json marg;
    const char* rich_query;
  };
  const json first_has_mid = {
      {"attachments", {{{"type", "document"}, {"mid", "first"}}, {{"type", "video"}}}}};
  const Case cases[] = {
      {"the video's own mid", json("m1"), first_has_mid, "mid=m1&objectid=obj1&courseId=256005147"},
      {"a numeric mid as decimal text", json(1234567890123), first_has_mid,
       "mid=1234567890123&objectid=obj1&courseId=256005147"},
      {"absent: the first attachment's, whatever its type", std::nullopt, first_has_mid,
       "mid=first&objectid=obj1&courseId=256005147"},
      {"empty text counts as absent", json(""), first_has_mid,
       "mid=first&objectid=obj1&courseId=256005147"},
      {"zero counts as absent", json(0), first_has_mid,
       "mid=first&objectid=obj1&courseId=256005147"},
      {"null counts as absent", json(nullptr), first_has_mid,
       "mid=first&objectid=obj1&courseId=256005147"},
      {"the first attachment's numeric mid",
       std::nullopt,
       {{"attachments", {{{"mid", 77}}, {{"mid", 88}}}}},
       "mid=77&objectid=obj1&courseId=256005147"},
      {"the first attachment's empty mid is taken as it is",
       std::nullopt,
       {{"attachments", {{{"mid", ""}}, {{"mid", 88}}}}},
       "mid=&objectid=obj1&courseId=256005147"},
      {"the first attachment's property is not consulted",
       std::nullopt,
       {{"attachments", {{{"property", {{"mid", "p"}}}}, {{"mid", 88}}}}},
       "objectid=obj1&courseId=256005147"},
      {"no attachments: mid left out", std::nullopt, json::object(),
       "objectid=obj1&courseId=256005147"},
      {"empty attachments: mid left out",
       std::nullopt,
       {{"attachments", json::array()}},
       "objectid=obj1&courseId=256005147"},
  };
  route_endpoints(NOT_FOUND, NOT_FOUND, NOT_FOUND);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t before = platform.requests().size();
    const std::optional<CardsData> cards = extract_marg_json(cards_page_html(c.marg));
    ASSERT_TRUE(cards.has_value());
    download("obj1", c.mid ? &*c.mid : nullptr, *cards);
    const std::vector<RecordedRequest> requests = requests_after(before);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query, c.rich_query);
    EXPECT_EQ(requests[1].query, c.rich_query);
    EXPECT_EQ(requests[2].query, "objectid=obj1");
  }
}

TEST_F(DownloadSubtitle, WritesTheAttemptsIntoTheFailureLine) {
  struct Case {
    const char* why;
    json object_id;
    std::optional<json> mid;  // nullopt: absent, and the cards object has none either
    const char* shown;        // the object id in the message text
    const char* written;      // the object id inside {tried}
    const char* mid_written;
    const char* rich_query;
  };
  const Case cases[] = {
      {"absent media id", "abc", std::nullopt, "abc", "'abc'", "None",
       "objectid=abc&courseId=256005147"},
      {"numeric media id", "abc", json(123456), "abc", "'abc'", "123456",
       "mid=123456&objectid=abc&courseId=256005147"},
      {"apostrophe", "it's", json("m1"), "it's", R"("it's")", "'m1'",
       "mid=m1&objectid=it%27s&courseId=256005147"},
      {"both quote kinds", R"(it's "x")", json("m1"), R"(it's "x")", R"('it\'s "x"')", "'m1'",
       "mid=m1&objectid=it%27s+%22x%22&courseId=256005147"},
      {"backslash", R"(a\b)", json("m1"), R"(a\b)", R"('a\\b')", "'m1'",
       "mid=m1&objectid=a%5Cb&courseId=256005147"},
      {"tab", "a\tb", json("m1"), "a\tb", R"('a\tb')", "'m1'",
       "mid=m1&objectid=a%09b&courseId=256005147"},
      {"no-break space", "a\u00a0b", json("m1"), "a\u00a0b", R"('a\xa0b')", "'m1'",
       "mid=m1&objectid=a%C2%A0b&courseId=256005147"},
      {"Chinese", "视频", json("m1"), "视频", "'视频'", "'m1'",
       "mid=m1&objectid=%E8%A7%86%E9%A2%91&courseId=256005147"},
      {"numeric object id", 987, json("m1"), "987", "987", "'m1'",
       "mid=m1&objectid=987&courseId=256005147"},
  };
  route_endpoints(NOT_FOUND, ok(""), ok("<!DOCTYPE html>500"));
  const std::string base = platform.origin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t before = platform.requests().size();
    const TrackListAnswer answer = download(c.object_id, c.mid ? &*c.mid : nullptr);
    const std::string rich = std::string("{'mid': ") + c.mid_written +
                             ", 'objectid': " + c.written + ", 'courseId': '256005147'}";
    EXPECT_EQ(text_or_quoted(c.object_id), c.shown);
    EXPECT_EQ(format_tried(answer.tried), "[('" + base + ALL + "', " + rich + "), ('" + base +
                                              RICH + "', " + rich + "), ('" + base + EDITOR +
                                              "', {'objectid': " + c.written + "})]");
    EXPECT_FALSE(answer.text);
    const std::vector<RecordedRequest> requests = requests_after(before);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query, c.rich_query);
    EXPECT_EQ(requests[1].query, c.rich_query);
    EXPECT_EQ(requests[2].param("objectid"), c.shown);
  }
}

// Without the fixture: a fake platform that never got a request may not stop cleanly.
TEST(DownloadSubtitleNoAnswer, RaisesHttpError) {
  const HttpGlobal http_global;
  HttpSession session({BROWSER_USER_AGENT, "http://127.0.0.1:1/", TEST_LIMITS, {}});
  // Nobody listens on port 1.
  EXPECT_THROW(download_subtitle(session, make_endpoints("http://127.0.0.1:1"), CardsData{}, "obj1",
                                 nullptr, "256005147"),
               HttpError);
}

}  // namespace

namespace {

class FetchSrt : public PlatformFixture {};

// A cookie that expires during the SRT phase gives the platform's sign-in page for every track:
// the summary must say so, but only of the platform's own site.
TEST_F(FetchSrt, TellsTheSignInPageOfThePlatformApart) {
  const std::string sign_in = "<!DOCTYPE html><html><title>用户登录</title></html>";
  platform.route("/srt", Reply{200, "1\n00:00:01,000 --> 00:00:02,000\nHi\n"});
  platform.route("/sign-in", Reply{200, sign_in});
  platform.route("/error", Reply{200, "<!DOCTYPE html><html><h1>500</h1></html>"});
  struct Case {
    const char* why;
    std::string url;
    bool text;
    bool sign_in_page;
  };
  const Case cases[] = {
      {"subtitle text", platform.url("/srt"), true, false},
      {"the platform's sign-in page", platform.url("/sign-in"), false, true},
      {"another error page", platform.url("/error"), false, false},
      {"another site's sign-in page", platform.url("/sign-in", "localhost"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SrtAnswer answer = fetch_srt_answer(c.url, session, endpoints.cards_url);
    EXPECT_EQ(answer.text.has_value(), c.text);
    EXPECT_EQ(answer.sign_in_page, c.sign_in_page);
  }
}

}  // namespace
