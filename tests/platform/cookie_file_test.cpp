/*
 * Checks cookies files in the tab-separated Netscape format, first through the parser alone and
 * then through a whole platform session. The parser tests pass text and a fixed current time, then
 * compare the records kept and the counts of those left out. The session tests write cookies.txt
 * into the fixture's folder, name it in the settings and open a session. They judge the result by
 * the printed lines, the Cookie headers the platform recorded, or the exception thrown.
 */
#include "platform/cookie_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http/cookie_jar.hpp"

#include "platform/session_profiles.hpp"
#include "run/phase_context.hpp"
#include "support/platform_fixture.hpp"

namespace {

// The braces fill CookieRecord by position, so this order has to match the order of its fields. A
// swap of the two flags would still compile and only show up as failing comparisons.
CookieRecord file_cookie(const char* domain, bool subdomains, const char* path, bool secure,
                    std::int64_t expires, const char* name, const char* value) {
  return {domain, subdomains, path, secure, expires, name, value};
}

TEST(ParseCookieFile, KeepsTheCookiesAJarCanTake) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<CookieRecord> expected;
  };
  // The expected domain has lost its leading dot, and whether subdomains match comes from the
  // second field: x.com with TRUE and no dot still gives true. A line that breaks the format gives
  // no record at all, not a partly filled one.
  const Case cases[] = {
      {"a plain line",
       ".chaoxing.com\tTRUE\t/\tFALSE\t0\tUID\t42\n",
       {file_cookie("chaoxing.com", true, "/", false, 0, "UID", "42")}},
      {"comments and blank lines skipped, HttpOnly kept",
       "# Netscape HTTP Cookie File\n\n#HttpOnly_.x.com\tTRUE\t/\tTRUE\t1893456000\ta\t1\r\n",
       {file_cookie("x.com", true, "/", true, 1893456000, "a", "1")}},
      {"lower-case flags and an empty value",
       "x.com\tfalse\t/p\ttrue\t0\tb\t\n",
       {file_cookie("x.com", false, "/p", true, 0, "b", "")}},
      {"too few fields", "x.com\tTRUE\t/\tFALSE\t0\tb\n", {}},
      {"too many fields", "x.com\tTRUE\t/\tFALSE\t0\tb\t1\t2\n", {}},
      {"a flag that is none", "x.com\tYES\t/\tFALSE\t0\tb\t1\n", {}},
      {"no name", "x.com\tTRUE\t/\tFALSE\t0\t\t1\n", {}},
      {"no domain", "\tTRUE\t/\tFALSE\t0\tb\t1\n", {}},
      {"a lone dot for a domain", ".\tTRUE\t/\tFALSE\t0\tb\t1\n", {}},
      {"expiry not a number", "x.com\tTRUE\t/\tFALSE\tsoon\tb\t1\n", {}},
      {"a comment", "# x.com\tTRUE\t/\tFALSE\t0\tb\t1\n", {}},
      {"a cookie string is no cookies file", "a=1; b=2", {}},
      {"expiring after now", "x.com\tTRUE\t/\tFALSE\t1001\tb\t1\n",
       {file_cookie("x.com", true, "/", false, 1001, "b", "1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The second argument is the current time. Expiry 1001 is therefore still ahead and kept,
    // while expiry 0 marks a session cookie and is kept although it is below 1000.
    const CookieFile file = parse_cookie_file(c.text, 1000);
    EXPECT_EQ(file.cookies, c.expected);
    // A malformed line must not be counted as expired, so the count stays 0 even for the cases
    // that yield no cookie.
    EXPECT_EQ(file.expired, 0u);
  }
}

TEST(ParseCookieFile, CountsExpiredCookiesApart) {
  const CookieFile file = parse_cookie_file(
      "x.com\tTRUE\t/\tFALSE\t999\told\t1\n"
      "#HttpOnly_x.com\tTRUE\t/\tFALSE\t1\tolder\t1\n"
      "x.com\tTRUE\t/\tFALSE\t0\tsession\t1\n",
      1000);
  EXPECT_EQ(file.cookies,
            std::vector<CookieRecord>{file_cookie("x.com", true, "/", false, 0, "session", "1")});
  // Expiries 999 and 1 both lie before 1000. The second one counts too, which shows that a
  // #HttpOnly_ line is parsed as a cookie and not skipped as a comment.
  EXPECT_EQ(file.expired, 2u);
}

// libcurl skips its public-suffix check for lines it loads: such a cookie would go to every site.
TEST(ParseCookieFile, LeavesOutCookiesForAPublicSuffix) {
  // The suffix is recognised with two labels, in mixed case, without a leading dot and with a
  // trailing dot. chaoxing.com sits below the suffix com, so it stays.
  const CookieFile file = parse_cookie_file(
      ".co.uk\tTRUE\t/\tFALSE\t0\ta\t1\n"
      ".GitHub.io\tTRUE\t/\tFALSE\t0\tb\t1\n"
      "com\tTRUE\t/\tFALSE\t0\tc\t1\n"
      ".github.io.\tTRUE\t/\tFALSE\t0\te\t1\n"
      ".chaoxing.com\tTRUE\t/\tFALSE\t0\td\t1\n",
      1000);
  EXPECT_EQ(file.cookies,
            std::vector<CookieRecord>{file_cookie("chaoxing.com", true, "/", false, 0, "d", "1")});
  EXPECT_EQ(file.public_suffix, 4u);
}

// From here down CookieFile means this fixture and hides the parser's result type of the same
// name. Tests that declare a parse result by that name have to stay above this line.
class CookieFile : public PlatformFixture {};

TEST_F(CookieFile, GoesIntoThePlatformSessionWithItsOwnDomains) {
  folder.write("cookies.txt",
               "# Netscape HTTP Cookie File\n"
               "127.0.0.1\tFALSE\t/\tFALSE\t0\tfromfile\tyes\n"
               "127.0.0.1\tFALSE\t/only\tFALSE\t0\tpathed\tyes\n"
               "elsewhere.example\tFALSE\t/\tFALSE\t0\tforeign\tno\n"
               "a broken line\n");
  // Both cookie sources are set at once, to show that the file adds to the environment's cookies
  // and does not replace them.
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

  // The environment is reported before the file. The 3 includes the foreign and the pathed cookie,
  // since it counts what was loaded, not what a request sends; the broken line is passed over
  // without a message.
  EXPECT_EQ(printed, "[INFO] Loaded 1 cookies from environment\n[INFO] Loaded 3 cookies from " +
                         (folder.path() / "cookies.txt").string() + "\n");
  const std::vector<RecordedRequest> requests = platform.requests();
  // The checks below index up to 2, so a wrong number of requests has to stop the test here.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].cookie.find("fromfile=yes"), std::string::npos) << requests[0].cookie;
  EXPECT_NE(requests[0].cookie.find("uid=1"), std::string::npos) << requests[0].cookie;
  EXPECT_EQ(requests[0].cookie.find("pathed"), std::string::npos) << requests[0].cookie;
  EXPECT_NE(requests[1].cookie.find("pathed=yes"), std::string::npos) << requests[1].cookie;
  EXPECT_EQ(requests[2].cookie, "") << "a foreign host gets none";
}

TEST_F(CookieFile, PastTheJarsCapSaysHowManyItLeftOut) {
  std::string text;
  // Each name is different, c0, c1 and so on, so no cookie replaces another and exactly 12 are
  // over the cap. The expected text spells out 3000, so it has to change along with
  // MAX_JAR_COOKIES.
  for (std::size_t i = 0; i < MAX_JAR_COOKIES + 12; ++i) {
    text += "127.0.0.1\tFALSE\t/\tFALSE\t0\tc" + std::to_string(i) + "\t1\n";
  }
  folder.write("cookies.txt", text);
  const std::string file = (folder.path() / "cookies.txt").string();
  const Settings with_file = settings_with({{"CHAOXING_COOKIE_FILE", file}});
  const std::string printed = stdout_of([&] { open_platform_session(with_file); });
  EXPECT_EQ(printed, "[INFO] Loaded 3000 cookies from " + file + "\n[WARN] 12 cookies of " + file +
                         " left out: a session holds at most 3000\n");
}

TEST_F(CookieFile, ThatCannotBeReadEndsTheRunAtStartUp) {
  // The exception comes from building the settings, before any session is opened.
  EXPECT_THROW(settings_with({{"CHAOXING_COOKIE_FILE", "no-such-cookies.txt"}}),
               std::runtime_error);
  // A folder exists under the given name but cannot be read as a file, so a mere check that the
  // path exists would not pass this case.
  std::filesystem::create_directory(folder.path() / "folder.txt");
  EXPECT_THROW(settings_with({{"CHAOXING_COOKIE_FILE", (folder.path() / "folder.txt").string()}}),
               std::runtime_error);
}

}  // namespace
