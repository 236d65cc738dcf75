#include "http/http_session.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "http/cookie_jar.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_fixture.hpp"
#include "util/cpu_time.hpp"

namespace {

using namespace std::chrono_literals;

const HttpGlobal http_global;

HttpSession make_session() {
  return HttpSession({"test-agent", "http://referer.example/", TEST_LIMITS, {}});
}

// The message of the HttpError that `request` throws; empty when it throws none.
std::string http_error_of(const std::function<void()>& request) {
  try {
    request();
  } catch (const HttpError& error) {
    return error.what();
  }
  return {};
}

Reply redirect_to(const std::string& location) {
  return Reply{302, "", "text/plain", {{"Location", location}}};
}

}  // namespace

TEST(HttpSession, SendsTheQueryHeadersAndCookiesOnlyWithinTheirScope) {
  FakePlatform platform;
  platform.route("/page", Reply{200, "hello"});
  HttpSession session = make_session();
  session.add_cookies({{"a", "1"}, {"b", "x=y"}}, {{platform.origin() + "/", true}});

  const HttpResponse own =
      session.get(platform.url("/page"), {{"k", "v w"}, {"n", "5"}, {"gone", std::nullopt}});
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

// Asked for one by one, 20,000 headers of one name cost libcurl 20 s of processor time (each look
// walked them all); ten such redirects held a run past its deadline.
TEST(HttpSession, ReadsManyHeadersInLinearTime) {
  constexpr int HOPS = 10;
  constexpr int COOKIES = 20'000;
  FakePlatform platform;
  Reply::Headers headers(COOKIES, {"Set-Cookie", "1"});
  headers.back().second = "last=1; Path=/";
  for (int hop = 0; hop < HOPS; ++hop) {
    Reply::Headers these = headers;
    these.emplace_back("Location", "/hop" + std::to_string(hop + 1));
    platform.route("/hop" + std::to_string(hop), Reply{302, "", "text/plain", std::move(these)});
  }
  platform.route("/hop" + std::to_string(HOPS), Reply{200, "arrived"});
  HttpSession session = make_session();
  const auto cpu_before = process_cpu_time();

  EXPECT_EQ(session.get(platform.url("/hop0")).text, "arrived");

  // The fake platform's own work, in the same process, is counted too; the bound is loose.
  EXPECT_LT(process_cpu_time() - cpu_before, 3s);
  const std::string cookie = platform.requests_to("/hop" + std::to_string(HOPS)).at(0).cookie;
  EXPECT_NE(cookie.find("last=1"), std::string::npos) << cookie;
}

TEST(HttpSession, FollowsRedirectsAndAnswersWithTheFinalResponse) {
  FakePlatform platform;
  const std::string port = std::to_string(platform.port());
  // Each Location is read from its own hop, and each hop's cookies are kept.
  platform.route(
      "/a/old",
      Reply{302, "", "text/plain", {{"Location", "new?x=1"}, {"Set-Cookie", "hop=1; Path=/"}}});
  platform.route("/a/new",
                 Reply{301, "", "text/plain", {{"Location", "//localhost:" + port + "/b"}}});
  platform.route("/b", Reply{307, "", "text/plain", {{"Location", "/last#part"}}});
  platform.route("/last", Reply{403, "forbidden"});
  // Only a redirect's Location is followed.
  platform.route("/here", Reply{200, "here", "text/plain", {{"Location", "/last"}}});
  platform.route("/unchanged", Reply{304, "", "text/plain", {{"Location", "/last"}}});
  HttpSession session = make_session();

  const HttpResponse response = session.get(platform.url("/a/old"));

  EXPECT_EQ(response.status_code, 403);
  EXPECT_EQ(response.text, "forbidden");
  const std::vector<RecordedRequest> requests = platform.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].path + "?" + requests[1].query, "/a/new?x=1");
  EXPECT_EQ(requests[1].cookie, "hop=1");
  EXPECT_EQ(requests[2].host, "localhost");
  EXPECT_EQ(requests[2].cookie, "") << "another host";
  EXPECT_EQ(requests[3].path, "/last");
  EXPECT_EQ(session.get(platform.url("/here")).text, "here");
  EXPECT_EQ(session.get(platform.url("/unchanged")).status_code, 304);
  EXPECT_EQ(platform.requests().size(), 6u);
}

// A Location is read as a browser reads it, and the request sent is the URL as it reads it, on
// every system alike.
TEST(HttpSession, FollowsALocationAsABrowserReadsIt) {
  FakePlatform platform;
  const std::string port = std::to_string(platform.port());
  struct Case {
    std::string location;
    const char* target;
    const char* host;
  };
  const Case cases[] = {
      {" /w ", "/w", "127.0.0.1"},
      {"\\x\\..\\y\\中 文?a b\"<'>中|{}#f",
       "/y/%E4%B8%AD%20%E6%96%87?a%20b%22%3C%27%3E%E4%B8%AD|{}", "127.0.0.1"},
      {"/a/%2e%2E/b/./c/.%2E/d?", "/b/d?", "127.0.0.1"},
      {"http:same-scheme", "/same-scheme", "127.0.0.1"},
      {"http://0x7f.1:0" + port + "/number", "/number", "127.0.0.1"},
      {"http:\\\\LocalHost:" + port + "\\name", "/name", "localhost"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    platform.route("/start" + std::to_string(i), redirect_to(cases[i].location));
  }
  HttpSession session = make_session();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].location);
    EXPECT_EQ(session.get(platform.url("/start" + std::to_string(i))).status_code, 404);
    const RecordedRequest last = platform.requests().back();
    EXPECT_EQ(last.target, cases[i].target);
    EXPECT_EQ(last.host, cases[i].host);
  }
}

// Through a proxy, which sees the Host header of any host: an IPv6 address in its brackets, a
// Unicode name in ASCII.
TEST(HttpSession, SendsTheHostAsBrowsersWriteIt) {
  if (!transport_capabilities().takes_proxy_settings) {
    GTEST_SKIP() << "this transport follows the system's proxy settings";
  }
  FakePlatform proxy;
  proxy.route("/x", Reply{200, "ok"});
  HttpSession session({"test-agent", "", TEST_LIMITS, {.http_proxy = proxy.origin()}});
  const std::pair<const char*, const char*> cases[] = {
      {"http://[2001:DB8:0::1]/x", "[2001:db8::1]"},
      // Over the same connection to the proxy.
      {"http://Bücher.example/x", "xn--bcher-kva.example"},
      {"http://0x7f.1/x", "127.0.0.1"},
  };
  for (const auto& [url, host] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(session.get(url).text, "ok");
    EXPECT_EQ(proxy.requests().back().host, host);
  }
}

TEST(HttpSession, NamesALocationThatIsNoUrl) {
  FakePlatform platform;
  platform.route("/bad", redirect_to("http://256.256.256.256/"));
  HttpSession session = make_session();
  const std::string message = http_error_of([&] { session.get(platform.url("/bad")); });
  EXPECT_NE(message.find("redirected to http://256.256.256.256/, which is not a valid URL"),
            std::string::npos)
      << message;
}

TEST(HttpSession, RejectsWhatCannotBeRequestedWithoutSendingAnything) {
  FakePlatform platform;
  platform.route("/to-file", Reply{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}});
  const std::string cases[] = {
      "relative/path.srt",
      "file:///etc/passwd",
      "ftp://127.0.0.1/x",
      "http://127.0.0.1:1/",  // nobody listens on port 1
      platform.url("/to-file"),
      "ftp://user:secret@127.0.0.1/x",
      "http://user:secret@127.0.0.1:1/",
      "http://user:secret@[::1/",
      "http:\\\\user:secret@127.0.0.1/x",
      "//user:secret@127.0.0.1/x",
  };
  HttpSession session = make_session();
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    const std::string message = http_error_of([&] { session.get(url); });
    EXPECT_NE(message, "");
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
  EXPECT_EQ(platform.requests().size(), 1u) << "only the redirecting request reaches a server";
}

TEST(HttpSessionSlow, EndsAnAnswerPastItsLimitsAndStaysUsable) {
  using std::chrono::seconds;
  constexpr std::size_t KIB = 1024;
  constexpr std::size_t MIB = KIB * KIB;
  struct Case {
    const char* why;
    Reply reply;
    RequestLimits limits;
    const char* error;  // part of the message; empty for an answer
    // The part of the message where the system's transport cannot expand compressed answers
    // (WinHTTP before Windows 8.1, and Wine's) and so refuses them unread.
    const char* error_unexpanded = nullptr;
  };
  Reply drip{200, std::string(40, 'x'), "application/octet-stream"};
  drip.drip = true;  // 20 s in all, each byte well within the stall limit
  // 1.5 s, then 1 s for the answer: each within the deadline, not both.
  Reply slow_hop = redirect_to("/last-hop");
  slow_hop.body = "xxx";
  slow_hop.drip = true;
  Reply last_hop{200, "xx", "application/octet-stream"};
  last_hop.drip = true;
  Reply endless{200, "", "application/octet-stream"};
  endless.endless = true;
  Reply bomb{200, "", "application/octet-stream"};
  bomb.gzip_bomb = std::size_t{300} << 20;
  const Case cases[] = {
      // The server compresses text: the limit is on what it expands to.
      {"at the limit",
       Reply{200, std::string(KIB, 'x'), "text/plain"},
       {seconds(10), seconds(20), KIB},
       ""},
      {"one byte over",
       Reply{200, std::string(KIB + 1, 'x'), "text/plain"},
       {seconds(10), seconds(20), KIB},
       "the answer is larger than 1 KiB"},
      {"endless body", endless, {seconds(10), seconds(20), MIB}, "the answer is larger than 1 MiB"},
      {"gzip bomb",
       bomb,
       {seconds(10), seconds(20), MIB},
       "the answer is larger than 1 MiB",
       "the answer came compressed (gzip) although none was asked for"},
      // Counted again once decoded: each byte of Thai in TIS-620 takes three in UTF-8.
      {"a single-byte charset past the limit once decoded",
       Reply{200, std::string(MIB, '\xA1'), "text/plain; charset=TIS-620"},
       {seconds(10), seconds(20), MIB},
       "the answer is larger than 1 MiB"},
      {"invalid UTF-8 past the limit once repaired",
       Reply{200, std::string(KIB, '\xFF'), "text/plain; charset=utf-8"},
       {seconds(10), seconds(20), 2 * KIB},
       "the answer is larger than 2 KiB"},
      {"a byte every half second", drip, {seconds(10), seconds(2), MIB}, "Timeout was reached"},
      {"a slow redirect, then a slow answer",
       slow_hop,
       {seconds(10), seconds(2), MIB},
       "Timeout was reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePlatform platform;
    platform.route("/fault", c.reply);
    platform.route("/last-hop", last_hop);
    platform.route("/fine", Reply{200, "fine"});
    HttpSession session({"test-agent", "", c.limits, {}});
    const std::string url = platform.url("/fault");

    const std::string message = http_error_of([&] { session.get(url); });

    if (*c.error == '\0') {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_TRUE(message.starts_with("GET " + url + ": ")) << message;
      EXPECT_TRUE(message.find(c.error) != std::string::npos ||
                  (c.error_unexpanded && message.find(c.error_unexpanded) != std::string::npos))
          << message;
    }
    EXPECT_EQ(session.get(platform.url("/fine")).text, "fine");
  }
}

TEST(HttpSession, SendsTheRefererAsBrowsersDo) {
  struct Case {
    const char* why;
    const char* referer;   // {origin} is the platform's
    const char* path;      // the first request; /hop redirects to localhost
    const char* expected;  // the Referer at the end, {origin} as above; empty for none
  };
  const Case cases[] = {
      {"same origin: all but user and fragment", "http://user:secret@{origin}/course?id=1#top",
       "/page", "http://{origin}/course?id=1"},
      {"redirect to another host: the origin alone", "http://user:secret@{origin}/course?id=1#top",
       "/hop", "http://{origin}/"},
      {"another port", "http://{other}/course?id=1", "/page", "http://{other}/"},
      {"https page to http: nothing", "https://{origin}/course", "/page", ""},
      {"none given", "", "/page", ""},
  };
  FakePlatform platform;
  FakePlatform other;
  const std::string origin = "127.0.0.1:" + std::to_string(platform.port());
  const auto fill = [&](std::string text) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{origin}", origin},
                                      {"{other}", "127.0.0.1:" + std::to_string(other.port())}}) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  };
  platform.route("/page", Reply{200, "ok"});
  platform.route("/hop", redirect_to(platform.url("/page", "localhost")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t before = platform.requests().size();
    HttpSession session({"test-agent", fill(c.referer), TEST_LIMITS, {}});

    EXPECT_EQ(session.get(platform.url(c.path)).text, "ok");

    const std::vector<RecordedRequest> requests = platform.requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests.back().referer, fill(c.expected));
    if (std::string(c.path) == "/hop") {
      EXPECT_EQ(requests[before].referer, "http://" + origin + "/course?id=1")
          << "the redirecting request is same-origin";
    }
  }
}

// Once such a cookie was put in as not secure, the jar refused it, and the run ended.
TEST(HttpSession, TakesSecurePrefixedCookiesInAnyLetterCase) {
  // libcurl, as browsers now do, takes these prefixes in any case, and wants such cookies secure.
  FakePlatform platform;
  platform.route("/page", Reply{200, "ok"});
  HttpSession session = make_session();
  session.add_cookies({{"__secure-id", "1"}, {"__HOST-id", "2"}, {"plain", "3"}},
                      {{platform.origin() + "/", true}});
  session.get(platform.url("/page"));
  // libcurl counts 127.0.0.1 as a secure context, so even secure cookies go there over http.
  const std::string cookie = platform.requests().at(0).cookie;
  for (const char* sent : {"__secure-id=1", "__HOST-id=2", "plain=3"}) {
    EXPECT_NE(cookie.find(sent), std::string::npos) << cookie;
  }
}

TEST(HttpSession, CountsTheCookiesItsJarTakesAndThosePastItsCap) {
  HttpSession session = make_session();
  // The jar refuses a "__Secure-" cookie that is not marked secure.
  std::vector<CookieRecord> cookies = {{.domain = "127.0.0.1", .name = "a", .value = "1"},
                                       {.domain = "127.0.0.1", .name = "__Secure-b", .value = "2"},
                                       {.domain = "example.com",
                                        .include_subdomains = true,
                                        .secure = true,
                                        .name = "__Secure-c",
                                        .value = "3"}};
  HttpSession::CookiesTaken taken = session.add_cookies(cookies);
  EXPECT_EQ(taken.taken, 2u);
  EXPECT_EQ(taken.past_cap, 0u);

  cookies.clear();
  for (std::size_t i = 0; i < MAX_JAR_COOKIES + 5; ++i) {
    cookies.push_back({.domain = "example.com", .name = "c" + std::to_string(i), .value = "1"});
  }
  taken = session.add_cookies(cookies);
  EXPECT_EQ(taken.taken, MAX_JAR_COOKIES - 2);
  EXPECT_EQ(taken.past_cap, 7u);
}

// A cookie string past the jar's cap: those past it are left out and counted, where the run once
// ended with "the cookie jar refused the cookie named 'c3000'".
TEST(HttpSession, LeavesOutTheCookieStringsCookiesPastTheCap) {
  CookieMap cookies;
  for (std::size_t i = 0; i < MAX_JAR_COOKIES + 2000; ++i) {
    cookies.emplace_back("c" + std::to_string(i), "1");
  }
  HttpSession session = make_session();
  EXPECT_EQ(session.add_cookies(cookies, {{"http://127.0.0.1/", true}}),
            cookies.size() - MAX_JAR_COOKIES);
  EXPECT_THROW(make_session().add_cookies({{"a", "\x01"}}, {{"http://127.0.0.1/", true}}),
               HttpError);
}

TEST(HttpSession, UsesTheProxyOfItsSettingsForTheUrlsScheme) {
  if (!transport_capabilities().takes_proxy_settings) {
    GTEST_SKIP() << "this build follows the system's proxy settings";
  }
  struct Case {
    const char* why;
    TransportSettings transport;  // "{platform}" for the fake platform as a proxy
    const char* url;              // "{platform}" for a URL on the fake platform
    bool through_platform;        // else a request on it, made directly
    bool fails;
  };
  const char* DEAD = "http://127.0.0.1:1";  // nobody listens on port 1
  const Case cases[] = {
      {"http_proxy", {.http_proxy = "{platform}"}, "http://proxied.invalid/x", true, false},
      {"all_proxy", {.all_proxy = "{platform}"}, "http://proxied.invalid/x", true, false},
      {"own scheme's proxy first",
       {.http_proxy = "{platform}", .all_proxy = DEAD},
       "http://proxied.invalid/x",
       true,
       false},
      // The environment's no_proxy holds 127.0.0.1 (the fake platform sees to that).
      {"not the environment's no_proxy", {.http_proxy = DEAD}, "{platform}/x", false, true},
      {"no_proxy", {.http_proxy = DEAD, .no_proxy = "127.0.0.1"}, "{platform}/x", false, false},
      {"https_proxy is not for http", {.https_proxy = DEAD}, "{platform}/x", false, false},
  };
  FakePlatform platform;
  const auto fill = [&](std::string text) {
    return text == "{platform}" || text.starts_with("{platform}/")
               ? platform.origin() + text.substr(10)
               : text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TransportSettings transport = c.transport;
    transport.http_proxy = fill(transport.http_proxy);
    transport.all_proxy = fill(transport.all_proxy);
    HttpSession session({"test-agent", "", TEST_LIMITS, transport});
    const std::size_t before = platform.requests().size();

    const std::string message = http_error_of([&] { session.get(fill(c.url)); });

    EXPECT_EQ(message.empty(), !c.fails) << message;
    const std::vector<RecordedRequest> requests = platform.requests();
    ASSERT_EQ(requests.size(), before + (c.fails ? 0 : 1));
    if (!c.fails) {
      EXPECT_EQ(requests.back().host, c.through_platform ? "proxied.invalid" : "127.0.0.1");
    }
  }
}

// WinHTTP follows the system's proxy settings, as browsers on Windows do; start-up says so.
TEST(HttpSession, LeavesTheProxySettingsUnusedWhereItFollowsTheSystems) {
  if (transport_capabilities().takes_proxy_settings) {
    GTEST_SKIP() << "this build takes the proxy settings";
  }
  FakePlatform platform;
  platform.route("/x", Reply{200, "direct"});
  const char* DEAD = "http://127.0.0.1:1";
  HttpSession session({"test-agent",
                       "",
                       TEST_LIMITS,
                       {.http_proxy = DEAD, .https_proxy = DEAD, .all_proxy = DEAD}});
  EXPECT_EQ(session.get(platform.url("/x")).text, "direct");
}

// curl quoted the proxy of such settings whole in its message.
TEST(HttpSession, HidesPasswordsInTheTransportsOwnWords) {
  for (const char* proxy : {"http://u:secret@[x", "u:secret@[x", "http://u:secret@exa mple"}) {
    SCOPED_TRACE(proxy);
    HttpSession session({"test-agent", "", TEST_LIMITS, {.http_proxy = proxy}});
    const std::string message = http_error_of([&] { session.get("http://127.0.0.1:1/"); });
    EXPECT_NE(message, "");
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
}

TEST(HttpSession, ThrowsOnTooManyRedirects) {
  FakePlatform platform;
  // Redirects to itself until the hop named by "to".
  platform.route("/chain", [](const RecordedRequest& request) {
    const int hop = request.param("hop").empty() ? 0 : std::stoi(request.param("hop"));
    if (hop == std::stoi(request.param("to"))) {
      return Reply{200, "arrived"};
    }
    return redirect_to("/chain?to=" + request.param("to") + "&hop=" + std::to_string(hop + 1));
  });
  HttpSession session = make_session();
  EXPECT_EQ(session.get(platform.url("/chain"), {{"to", "30"}}).text, "arrived");
  const std::string message = http_error_of([&] {
    session.get(platform.url("/chain"), {{"to", "31"}});
  });
  EXPECT_NE(message.find("too many redirects"), std::string::npos) << message;
}
