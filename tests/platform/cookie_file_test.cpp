#include "platform/cookie_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/session_profiles.hpp"
#include "run/phase_context.hpp"
#include "support/platform_fixture.hpp"

namespace {

TEST(ParseCookieFile, KeepsTheLinesAJarCanTake) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a plain line",
       ".chaoxing.com\tTRUE\t/\tFALSE\t0\tUID\t42\n",
       {".chaoxing.com\tTRUE\t/\tFALSE\t0\tUID\t42"}},
      {"comments and blank lines skipped, HttpOnly kept",
       "# Netscape HTTP Cookie File\n\n#HttpOnly_.x.com\tTRUE\t/\tTRUE\t1893456000\ta\t1\r\n",
       {"#HttpOnly_.x.com\tTRUE\t/\tTRUE\t1893456000\ta\t1"}},
      {"lower-case flags and an empty value",
       "x.com\tfalse\t/p\ttrue\t0\tb\t\n",
       {"x.com\tfalse\t/p\ttrue\t0\tb\t"}},
      {"too few fields", "x.com\tTRUE\t/\tFALSE\t0\tb\n", {}},
      {"too many fields", "x.com\tTRUE\t/\tFALSE\t0\tb\t1\t2\n", {}},
      {"a flag that is none", "x.com\tYES\t/\tFALSE\t0\tb\t1\n", {}},
      {"no name", "x.com\tTRUE\t/\tFALSE\t0\t\t1\n", {}},
      {"no domain", "\tTRUE\t/\tFALSE\t0\tb\t1\n", {}},
      {"a cookie string is no cookies file", "a=1; b=2", {}},
      {"expiring after now", "x.com\tTRUE\t/\tFALSE\t1001\tb\t1\n",
       {"x.com\tTRUE\t/\tFALSE\t1001\tb\t1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CookieFileLines file = parse_cookie_file(c.text, 1000);
    EXPECT_EQ(file.lines, c.expected);
    EXPECT_EQ(file.expired, 0u);
  }
}

TEST(ParseCookieFile, CountsExpiredCookiesApart) {
  const CookieFileLines file = parse_cookie_file(
      "x.com\tTRUE\t/\tFALSE\t999\told\t1\n"
      "#HttpOnly_x.com\tTRUE\t/\tFALSE\t1\tolder\t1\n"
      "x.com\tTRUE\t/\tFALSE\t0\tsession\t1\n",
      1000);
  EXPECT_EQ(file.lines, std::vector<std::string>{"x.com\tTRUE\t/\tFALSE\t0\tsession\t1"});
  EXPECT_EQ(file.expired, 2u);
}

// libcurl skips its public-suffix check for lines it loads: such a cookie would go to every site.
TEST(ParseCookieFile, LeavesOutCookiesForAPublicSuffix) {
  const CookieFileLines file = parse_cookie_file(
      ".co.uk\tTRUE\t/\tFALSE\t0\ta\t1\n"
      ".GitHub.io\tTRUE\t/\tFALSE\t0\tb\t1\n"
      "com\tTRUE\t/\tFALSE\t0\tc\t1\n"
      ".github.io.\tTRUE\t/\tFALSE\t0\te\t1\n"
      ".chaoxing.com\tTRUE\t/\tFALSE\t0\td\t1\n",
      1000);
  EXPECT_EQ(file.lines, std::vector<std::string>{".chaoxing.com\tTRUE\t/\tFALSE\t0\td\t1"});
  EXPECT_EQ(file.public_suffix, 4u);
}

class CookieFile : public PlatformFixture {};

TEST_F(CookieFile, GoesIntoThePlatformSessionWithItsOwnDomains) {
  folder.write("cookies.txt",
               "# Netscape HTTP Cookie File\n"
               "127.0.0.1\tFALSE\t/\tFALSE\t0\tfromfile\tyes\n"
               "127.0.0.1\tFALSE\t/only\tFALSE\t0\tpathed\tyes\n"
               "elsewhere.example\tFALSE\t/\tFALSE\t0\tforeign\tno\n"
               "a broken line\n");
  const Settings with_file =
      settings_with({{"CHAOXING_COOKIE_FILE", (folder.path() / "cookies.txt").string()},
                     {"CHAOXING_COOKIE", "uid=1"}});
  platform.route("/page", Reply{200, "ok"});
  platform.route("/only/page", Reply{200, "ok"});
  std::string printed = stdout_of([&] {
    PlatformSession made = open_platform_session(with_file);
    made.session.get(platform.url("/page"));
    made.session.get(platform.url("/only/page"));
    made.session.get(platform.url("/page", "localhost"));
  });

  EXPECT_EQ(printed, "[INFO] Loaded 1 cookies from environment\n[INFO] Loaded 3 cookies from " +
                         (folder.path() / "cookies.txt").string() + "\n");
  const std::vector<RecordedRequest> requests = platform.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].cookie.find("fromfile=yes"), std::string::npos) << requests[0].cookie;
  EXPECT_NE(requests[0].cookie.find("uid=1"), std::string::npos) << requests[0].cookie;
  EXPECT_EQ(requests[0].cookie.find("pathed"), std::string::npos) << requests[0].cookie;
  EXPECT_NE(requests[1].cookie.find("pathed=yes"), std::string::npos) << requests[1].cookie;
  EXPECT_EQ(requests[2].cookie, "") << "a foreign host gets none";
}

TEST_F(CookieFile, ThatCannotBeReadEndsTheRunAtStartUp) {
  EXPECT_THROW(settings_with({{"CHAOXING_COOKIE_FILE", "no-such-cookies.txt"}}),
               std::runtime_error);
  std::filesystem::create_directory(folder.path() / "folder.txt");
  EXPECT_THROW(settings_with({{"CHAOXING_COOKIE_FILE", (folder.path() / "folder.txt").string()}}),
               std::runtime_error);
}

}  // namespace
