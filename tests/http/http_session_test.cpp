#include "http/http_session.hpp"

#include <gtest/gtest.h>

#include "http/body.hpp"
#include "http/cookies.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_fixture.hpp"

namespace {

using namespace std::chrono_literals;

const CurlGlobal curl_global;

HttpSession make_session() {
  return HttpSession({"test-agent", "http://referer.example/", TEST_LIMITS, {}});
}

}  // namespace

TEST(CookieScope, FollowsTheRegistrableDomain) {
  struct Case {
    const char* host;
    CookieScope expected;
  };
  const Case cases[] = {
      {"mooc1.chaoxing.com", {"chaoxing.com", true}},
      {"chaoxing.com", {"chaoxing.com", true}},
      {"a.b.example.co.uk", {"example.co.uk", true}},
      {"user.github.io", {"user.github.io", true}},  // github.io is a public suffix
      {"127.0.0.1", {"127.0.0.1", false}},
      {"[::1]", {"[::1]", false}},
      {"localhost", {"localhost", false}},
      {"co.uk", {"co.uk", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(cookie_scope(c.host), c.expected);
  }
}

TEST(HttpSession, SendsTheQueryHeadersAndCookiesOnlyWithinTheirScope) {
  FakePlatform platform;
  platform.route("/page", Reply{200, "hello"});
  HttpSession session = make_session();
  session.add_cookies({{"a", "1"}, {"b", "x=y"}}, {platform.origin() + "/"});

  const HttpResponse own =
      session.get(platform.url("/page"), {{"k", "v w"}, {"n", 5}, {"gone", nullptr}});
  const HttpResponse foreign = session.get(platform.url("/page", "localhost"));

  EXPECT_EQ(own.status_code, 200);
  EXPECT_EQ(own.text, "hello");
  EXPECT_EQ(foreign.text, "hello");
  const std::vector<RecordedRequest> requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, "k=v+w&n=5");
  EXPECT_TRUE(requests[0].cookie == "a=1; b=x=y" || requests[0].cookie == "b=x=y; a=1")
      << requests[0].cookie;
  EXPECT_EQ(requests[0].user_agent, "test-agent");
  EXPECT_EQ(requests[0].referer, "http://referer.example/");
  EXPECT_EQ(requests[1].host, "localhost");
  EXPECT_EQ(requests[1].cookie, "");
  EXPECT_EQ(platform.connections(), 2u) << "one connection per host, reused";
}

TEST(HttpSession, SendsSpacesInAUrlAsBrowsersDo) {
  FakePlatform platform;
  platform.route("/字幕 第1讲.srt", Reply{200, "cues"});
  HttpSession session = make_session();
  EXPECT_EQ(session.get(platform.url("/字幕 第1讲.srt")).text, "cues");
  EXPECT_EQ(platform.requests().at(0).path, "/字幕 第1讲.srt");
}

TEST(HttpSession, KeepsCookiesThatResponsesSet) {
  FakePlatform platform;
  platform.route("/set", Reply{200, "ok", "text/plain", {{"Set-Cookie", "session=abc; Path=/"}}});
  platform.route("/next", Reply{200, "ok"});
  HttpSession session = make_session();
  session.get(platform.url("/set"));
  session.get(platform.url("/next"));
  EXPECT_EQ(platform.requests_to("/next").at(0).cookie, "session=abc");
}

TEST(HttpSession, FollowsRedirectsAndAnswersWithTheFinalResponse) {
  FakePlatform platform;
  platform.route("/old", Reply{302, "", "text/plain", {{"Location", "/new"}}});
  platform.route("/new", Reply{403, "forbidden"});
  HttpSession session = make_session();
  const HttpResponse response = session.get(platform.url("/old"));
  EXPECT_EQ(response.status_code, 403);
  EXPECT_EQ(response.text, "forbidden");
}

TEST(HttpSession, RejectsWhatCannotBeRequestedWithoutSendingAnything) {
  FakePlatform platform;
  platform.route("/to-file", Reply{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}});
  const std::string cases[] = {
      "relative/path.srt",      "file:///etc/passwd", "ftp://127.0.0.1/x",
      "http://127.0.0.1:1/",  // nobody listens on port 1
      platform.url("/to-file"),
  };
  HttpSession session = make_session();
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    EXPECT_THROW(session.get(url), HttpError);
  }
  EXPECT_EQ(platform.requests().size(), 1u) << "only the redirecting request reaches a server";
}

TEST(HttpSession, ThrowsOnTooManyRedirects) {
  FakePlatform platform;
  platform.route("/loop", [](const RecordedRequest& request) {
    const int hop = request.param("hop").empty() ? 0 : std::stoi(request.param("hop"));
    return Reply{302, "", "text/plain", {{"Location", "/loop?hop=" + std::to_string(hop + 1)}}};
  });
  platform.route("/thirty", [](const RecordedRequest& request) {
    const int hop = request.param("hop").empty() ? 0 : std::stoi(request.param("hop"));
    if (hop == 30) {
      return Reply{200, "arrived"};
    }
    return Reply{302, "", "text/plain", {{"Location", "/thirty?hop=" + std::to_string(hop + 1)}}};
  });
  HttpSession session = make_session();
  EXPECT_EQ(session.get(platform.url("/thirty")).text, "arrived");
  EXPECT_THROW(session.get(platform.url("/loop")), HttpError);
}

TEST(DecodeBody, UsesTheByteOrderMarkThenTheDeclaredCharset) {
  struct Case {
    const char* why;
    std::string bytes;
    const char* content_type;
    std::string expected;
  };
  const Case cases[] = {
      {"no charset is UTF-8", "课程", "text/html", "课程"},
      {"GBK declared", "\xBF\xCE\xB3\xCC", "text/html; charset=GBK", "课程"},
      {"quoted charset", "\xBF\xCE\xB3\xCC", "text/html; charset=\"gbk\"", "课程"},
      {"BOM wins over the header", "\xEF\xBB\xBF课程", "text/html; charset=GBK", "课程"},
      {"UTF-16LE BOM", std::string("\xFF\xFE\x3E\x00", 4), "", ">"},
      {"invalid UTF-8 replaced",
       "a\xFF"
       "b",
       "text/plain",
       "a\xEF\xBF\xBD"
       "b"},
      {"unknown charset read as UTF-8", "ok", "text/plain; charset=no-such-charset", "ok"},
      {"invalid GBK replaced", "\xBF", "text/plain; charset=gbk", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(decode_body(c.bytes, c.content_type), c.expected);
  }
}
