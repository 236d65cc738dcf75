#include "http/cookies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The one scoping rule of both builds: the cookie string and the jar's Domain attributes use it.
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
      // A fully qualified name is scoped as the name without its dot, and keeps the dot.
      {"a.b.example.co.uk.", {"example.co.uk.", true}},
      {"user.github.io.", {"user.github.io.", true}},
      {"co.uk.", {"co.uk.", false}},
      {"1.2.3", {"1.2.3", false}},  // an IPv4 address written short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(cookie_scope(c.host), c.expected);
  }
}

TEST(CookieJarLines, ScopeTheCookieStringAsItsTargetsSay) {
  struct Case {
    const char* why;
    std::vector<CookieTarget> targets;
    bool secure;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the platform's whole site",
       {{"https://mooc1.chaoxing.com/", true}},
       false,
       {".chaoxing.com\tTRUE\t/\tFALSE\t0\tuid\t1"}},
      {"secure when the platform is https",
       {{"https://mooc1.chaoxing.com/", true}},
       true,
       {".chaoxing.com\tTRUE\t/\tTRUE\t0\tuid\t1"}},
      {"the course URL's own host, not its whole site",
       {{"https://mooc1.chaoxing.com/", true}, {"https://www.example.edu.cn/course?x=1", false}},
       false,
       {".chaoxing.com\tTRUE\t/\tFALSE\t0\tuid\t1",
        "www.example.edu.cn\tFALSE\t/\tFALSE\t0\tuid\t1"}},
      {"a course URL on the platform's site adds nothing",
       {{"https://mooc1.chaoxing.com/", true}, {"https://mooc2.chaoxing.com/c", false}},
       false,
       {".chaoxing.com\tTRUE\t/\tFALSE\t0\tuid\t1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(cookie_jar_lines({{"uid", "1"}, {"bad\tname", "x"}}, c.targets, c.secure),
              c.expected);
  }
}
