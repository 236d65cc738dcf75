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

TEST(CookieRecords, ScopeTheCookieStringAsItsTargetsSay) {
  const auto cookie = [](const char* domain, bool subdomains, bool secure, const char* name) {
    return CookieRecord{domain, subdomains, "/", secure, 0, name, "1"};
  };
  struct Case {
    const char* why;
    std::vector<CookieTarget> targets;
    bool secure;
    std::vector<CookieRecord> expected;
  };
  const Case cases[] = {
      {"the platform's whole site",
       {{"https://mooc1.chaoxing.com/", true}},
       false,
       {cookie("chaoxing.com", true, false, "uid"), cookie("chaoxing.com", true, true, "__Secure-s"),
        cookie("mooc1.chaoxing.com", false, true, "__host-h")}},
      {"secure when the platform is https",
       {{"https://mooc1.chaoxing.com/", true}},
       true,
       {cookie("chaoxing.com", true, true, "uid"), cookie("chaoxing.com", true, true, "__Secure-s"),
        cookie("mooc1.chaoxing.com", false, true, "__host-h")}},
      {"the course URL's own host, not its whole site",
       {{"https://mooc1.chaoxing.com/", true}, {"https://www.example.edu.cn/course?x=1", false}},
       false,
       {cookie("chaoxing.com", true, false, "uid"), cookie("chaoxing.com", true, true, "__Secure-s"),
        cookie("mooc1.chaoxing.com", false, true, "__host-h"),
        cookie("www.example.edu.cn", false, false, "uid"),
        cookie("www.example.edu.cn", false, true, "__Secure-s"),
        cookie("www.example.edu.cn", false, true, "__host-h")}},
      {"a course URL on the platform's site adds nothing",
       {{"https://mooc1.chaoxing.com/", true}, {"https://mooc2.chaoxing.com/c", false}},
       false,
       {cookie("chaoxing.com", true, false, "uid"), cookie("chaoxing.com", true, true, "__Secure-s"),
        cookie("mooc1.chaoxing.com", false, true, "__host-h")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(cookie_records({{"uid", "1"}, {"bad\tname", "x"}, {"__Secure-s", "1"},
                              {"__host-h", "1"}},
                             c.targets, c.secure),
              c.expected);
  }
}

// The one domain-match rule, of the cookie string's scopes and of the jar.
TEST(DomainMatches, IsTheHostOrAHostNameUnderTheDomain) {
  EXPECT_TRUE(domain_matches("example.com", "example.com"));
  EXPECT_TRUE(domain_matches("a.b.example.com", "example.com"));
  EXPECT_FALSE(domain_matches("wwwexample.com", "example.com"));
  EXPECT_FALSE(domain_matches("example.com", "a.example.com"));
  EXPECT_FALSE(domain_matches("1.2.3.4", "2.3.4")) << "an address has no subdomains";
  EXPECT_TRUE(domain_matches("1.2.3.4", "1.2.3.4"));
}
