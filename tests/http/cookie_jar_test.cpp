/*
 * Checks which cookies a jar takes, where and when it sends them back, and how it replaces or
 * drops them. Cookies reach the jar in three ways: as a record, as a line of a cookies file, or
 * from a Set-Cookie header together with the URL that answered. What the jar holds is then mostly
 * read through header_for, which builds the Cookie header for a URL at a given time. That time is
 * always passed in, so expiry is tested without waiting. The last test covers the reading of
 * Expires dates by itself.
 */
#include "http/cookie_jar.hpp"

#include <gtest/gtest.h>

#include "platform/cookie_file.hpp"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Noon UTC on a fixed day. Rows with dates in 2015 and 2099 rely on its lying between them.
const CookieTime NOW = sys_days{2024y / 1 / 1} + 12h;

Url url_of(const char* text) {
  // The result is used without a check, so only text that surely parses may be passed in.
  return *Url::parse(text);
}

// The seconds since 1970 of NOW plus `offset`, as a cookie line writes an expiry.
std::string expiry_in(seconds offset) {
  return std::to_string((NOW + offset).time_since_epoch().count());
}

// The jar takes the cookie of a line of a cookies file, where a cookie is easiest written.
bool add_cookie_line(CookieJar& jar, const std::string& line) {
  const std::optional<CookieRecord> cookie = parse_cookie_line(line);
  // Reports a line that does not parse as a mistake in the test itself. Without this it would look
  // the same as a cookie that the jar refused, since both return false.
  EXPECT_TRUE(cookie.has_value()) << line;
  return cookie && jar.add(*cookie, NOW);
}

}  // namespace

TEST(CookieJar, TakesValidCookiesAndNoOthers) {
  struct Case {
    const char* why;
    std::string line;
    bool taken;
  };
  // The fields are domain, whether subdomains count, path, whether it is secure, expiry, name and
  // value, with tabs between. An expiry of 0 means none, not 1970, or the first row would be
  // refused as expired. A __Host- cookie has to be secure, for the host alone and on the path "/";
  // the rows break the last two of these one at a time.
  const Case cases[] = {
      {"host only", "h.com\tFALSE\t/\tFALSE\t0\ta\t1", true},
      {"not yet expired", "h.com\tFALSE\t/\tFALSE\t" + expiry_in(1h) + "\ta\t1", true},
      {"expired", "h.com\tFALSE\t/\tFALSE\t" + expiry_in(-1s) + "\ta\t1", false},
      {"control character", "h.com\tFALSE\t/\tFALSE\t0\ta\t1\x01", false},
      {"past the size of a cookie", "h.com\tFALSE\t/\tFALSE\t0\ta\t" + std::string(4096, 'v'),
       false},
      {"__Secure- not secure", "h.com\tFALSE\t/\tFALSE\t0\t__Secure-a\t1", false},
      {"__secure- secure", "h.com\tFALSE\t/\tTRUE\t0\t__secure-a\t1", true},
      {"__Host- for subdomains", ".h.com\tTRUE\t/\tTRUE\t0\t__Host-a\t1", false},
      {"__Host- on a path", "h.com\tFALSE\t/x\tTRUE\t0\t__Host-a\t1", false},
      {"__HOST- as it should be", "h.com\tFALSE\t/\tTRUE\t0\t__HOST-a\t1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new jar for each row, so that its size shows the effect of that one cookie.
    CookieJar jar;
    EXPECT_EQ(add_cookie_line(jar, c.line), c.taken);
    EXPECT_EQ(jar.size(), c.taken ? 1u : 0u);
  }
  CookieJar jar;
  // Built as records, these reach the jar without the line parser, so it is the jar itself that
  // has to refuse them.
  EXPECT_FALSE(jar.add({.domain = "", .name = "a", .value = "1"}, NOW)) << "no domain";
  EXPECT_FALSE(jar.add({.domain = "h.com", .name = "", .value = "1"}, NOW)) << "no name";
}

TEST(CookieJar, RefusesNewCookiesOnceFullButStillReplaces) {
  CookieJar jar;
  // The names differ, so each cookie is a new one and the jar fills up instead of replacing.
  for (std::size_t i = 0; i < MAX_JAR_COOKIES; ++i) {
    ASSERT_TRUE(jar.add({.domain = "h.com", .name = "c" + std::to_string(i), .value = "1"}, NOW));
  }
  EXPECT_TRUE(jar.full());
  EXPECT_FALSE(jar.add({.domain = "h.com", .name = "new", .value = "1"}, NOW));
  // c0 is already there with the same domain and path, so it is replaced and needs no new place.
  // If the jar checked for fullness first, sites could no longer renew their cookies in a full
  // jar.
  EXPECT_TRUE(jar.add({.domain = "h.com", .name = "c0", .value = "2"}, NOW));
  EXPECT_EQ(jar.size(), MAX_JAR_COOKIES);
}

TEST(CookieJar, SendsCookiesWhereTheirDomainPathAndSecureFlagAllow) {
  CookieJar jar;
  // The order of the lines matters: cookies with paths of equal length are sent oldest first, so
  // the numbers 1 to 7 show the order expected in the headers below.
  for (const std::string& line : {
           std::string(".example.com\tTRUE\t/\tFALSE\t0\tsite\t1"),
           std::string("www.example.com\tFALSE\t/\tFALSE\t0\thost\t2"),
           std::string(".example.com\tTRUE\t/api\tFALSE\t0\tapi\t3"),
           std::string(".example.com\tTRUE\t/\tTRUE\t0\tsec\t4"),
           std::string(".example.com\tFALSE\t/\tFALSE\t0\tdot_but_false\t5"),
           std::string("127.0.0.1\tTRUE\t/\tTRUE\t0\tlocal\t6"),
           std::string(".example.com\tTRUE\t/\tFALSE\t" + expiry_in(1min) + "\tbrief\t7"),
       }) {
    ASSERT_TRUE(add_cookie_line(jar, line)) << line;
  }
  struct Case {
    const char* why;
    const char* url;
    CookieTime when;
    const char* expected;
  };
  const Case cases[] = {
      {"longer path first, then older first", "http://www.example.com/api/x", NOW,
       "api=3; site=1; host=2; brief=7"},
      {"secure over https", "https://www.example.com/", NOW, "site=1; host=2; sec=4; brief=7"},
      {"the flag decides, not the dot", "http://example.com/", NOW,
       "site=1; dot_but_false=5; brief=7"},
      {"a path matches whole segments", "http://a.b.example.com/apix", NOW, "site=1; brief=7"},
      {"the path itself", "http://a.example.com/api", NOW, "api=3; site=1; brief=7"},
      {"expired by then", "http://example.com/", NOW + 2min, "site=1; dot_but_false=5"},
      {"another domain", "http://notexample.com/", NOW, ""},
      {"a suffix that is not a subdomain", "http://wwwexample.com/", NOW, ""},
      {"127.0.0.1 counts as secure, an address has no subdomains", "http://127.0.0.1:8080/", NOW,
       "local=6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(jar.header_for(url_of(c.url), c.when), c.expected);
  }
}

TEST(CookieJar, KeepsWhatAnswersSetWithinTheirRules) {
  struct Case {
    const char* why;
    const char* url;
    const char* set_cookie;
    // Says that the header obeyed the rules, not that a cookie is now in the jar: Max-Age=0 and a
    // past Expires are accepted and still leave nothing to send.
    bool taken;
    const char* later;     // the URL asked next
    const char* expected;  // the Cookie header sent there
  };
  // Without a Path the cookie gets the folder of the request: set from /x/y it goes to /x/z but
  // not to /other. A Domain has to be the host itself or a parent of it, and no public suffix such
  // as co.uk, which would share the cookie among unrelated sites. Max-Age outranks Expires, and
  // one that cannot be read is ignored as if absent.
  const Case cases[] = {
      {"no Domain: the host alone", "http://a.example.com/", "id=1", true,
       "http://b.a.example.com/", ""},
      {"no Path: the folder of the request", "http://a.example.com/x/y", "id=1", true,
       "http://a.example.com/x/z", "id=1"},
      {"no Path: not elsewhere", "http://a.example.com/x/y", "id=1", true,
       "http://a.example.com/other", ""},
      {"Path", "http://a.example.com/", "id=1; Path=/p", true, "http://a.example.com/p/q", "id=1"},
      {"Domain covers sibling hosts", "http://a.example.com/", "id=1; Domain=.Example.com", true,
       "http://b.example.com/", "id=1"},
      {"Domain of the host itself", "http://example.com/", "id=1; domain=example.com", true,
       "http://www.example.com/", "id=1"},
      {"Domain elsewhere", "http://a.example.com/", "id=1; Domain=other.com", false,
       "http://other.com/", ""},
      {"Domain below the host", "http://example.com/", "id=1; Domain=a.example.com", false,
       "http://a.example.com/", ""},
      {"Domain a public suffix", "http://a.example.co.uk/", "id=1; Domain=co.uk", false,
       "http://b.co.uk/", ""},
      {"Domain a private public suffix", "http://user.github.io/", "id=1; Domain=github.io", false,
       "http://other.github.io/", ""},
      {"Domain an address", "http://127.0.0.1/", "id=1; Domain=127.0.0.1", true,
       "http://127.0.0.1/", "id=1"},
      {"Secure over http", "http://a.example.com/", "id=1; Secure", false, "https://a.example.com/",
       ""},
      {"Secure over https", "https://a.example.com/", "id=1; Secure", true,
       "https://a.example.com/", "id=1"},
      {"Secure from localhost", "http://localhost:8080/", "id=1; Secure", true,
       "http://localhost:8080/", "id=1"},
      {"Max-Age in the future", "http://h.com/", "id=1; Max-Age=60", true, "http://h.com/", "id=1"},
      {"Max-Age=0 sets nothing", "http://h.com/", "id=1; Max-Age=0", true, "http://h.com/", ""},
      {"Expires past", "http://h.com/", "id=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true,
       "http://h.com/", ""},
      {"Expires future", "http://h.com/", "id=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT", true,
       "http://h.com/", "id=1"},
      {"Max-Age before Expires", "http://h.com/",
       "id=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", true, "http://h.com/", "id=1"},
      {"unreadable Max-Age ignored", "http://h.com/", "id=1; Max-Age=soon", true, "http://h.com/",
       "id=1"},
      {"spaces trimmed, = in the value", "http://h.com/", "  id = a=b ; Path = / ", true,
       "http://h.com/", "id=a=b"},
      {"no =", "http://h.com/", "id", false, "http://h.com/", ""},
      {"no name", "http://h.com/", "=1", false, "http://h.com/", ""},
      {"__Host- with a Domain", "https://a.example.com/", "__Host-id=1; Secure; Domain=example.com",
       false, "https://a.example.com/", ""},
      {"__Host- as it should be", "https://a.example.com/x", "__Host-id=1; Secure; Path=/", true,
       "https://a.example.com/", "__Host-id=1"},
      {"__Secure- without Secure", "https://h.com/", "__Secure-id=1", false, "https://h.com/", ""},
      // Hosts as the URL parser writes them.
      {"an IPv6 host, however written", "http://[::1]/", "id=1", true, "http://[0:0::1]/", "id=1"},
      {"an IPv6 host has no other", "http://[::1]/", "id=1", true, "http://[::2]/", ""},
      {"an address in another form", "http://0x7f.1/", "id=1", true, "http://127.0.0.1/",
       "id=1"},
      {"a Unicode host by its ASCII Domain", "http://www.Bücher.example/",
       "id=1; Domain=xn--bcher-kva.example", true, "http://BÜCHER.example/", "id=1"},
      {"a Unicode host is not its look-alike", "http://Bücher.example/", "id=1", true,
       "http://bucher.example/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CookieJar jar;
    EXPECT_EQ(jar.set_from_header(url_of(c.url), c.set_cookie, NOW), c.taken);
    // Asked after a refusal as well, where the answer has to be empty: a cookie refused must not
    // be kept under a narrower domain either.
    EXPECT_EQ(jar.header_for(url_of(c.later), NOW), c.expected);
  }
}

TEST(CookieJar, ReplacesACookieSetAgainAndDropsOneExpired) {
  // One jar for the whole test: each step builds on the cookies that the steps before it left.
  CookieJar jar;
  const Url www = url_of("https://www.example.com/");
  ASSERT_TRUE(add_cookie_line(jar, ".example.com\tTRUE\t/\tFALSE\t0\ta\t1"));
  ASSERT_TRUE(add_cookie_line(jar, "www.example.com\tFALSE\t/\tFALSE\t0\tb\t1"));

  EXPECT_TRUE(jar.set_from_header(www, "a=2; Domain=example.com", NOW));
  // The new value keeps the age of the old cookie. If it counted as newly set, b would come first,
  // since both have the path "/".
  EXPECT_EQ(jar.header_for(www, NOW), "a=2; b=1") << "same name, domain and path: replaced";

  EXPECT_TRUE(jar.set_from_header(www, "a=3", NOW));
  EXPECT_EQ(jar.header_for(www, NOW), "a=2; b=1; a=3") << "the host alone is another cookie";

  // A server deletes a cookie by setting it again already expired. Name, domain and path have to
  // match, which is why the Domain is repeated here and why a=3 stays.
  EXPECT_TRUE(jar.set_from_header(www, "a=; Domain=example.com; Max-Age=0", NOW));
  EXPECT_EQ(jar.header_for(www, NOW), "b=1; a=3");
  // The size shows that the expired cookie has left the jar and is not merely held back from the
  // header.
  EXPECT_EQ(jar.size(), 2u);
}

TEST(CookieJar, LeavesASecureCookieAloneOverHttp) {
  CookieJar jar;
  ASSERT_TRUE(jar.set_from_header(url_of("https://h.com/"), "id=1; Secure", NOW));
  // The new cookie does not ask for Secure and would be fine by itself. It is refused because it
  // would take the place of a secure one, which a plain http answer may not do.
  EXPECT_FALSE(jar.set_from_header(url_of("http://h.com/"), "id=2", NOW));
  EXPECT_EQ(jar.header_for(url_of("https://h.com/"), NOW), "id=1");
}

TEST(ParseCookieDate, ReadsTheDatesServersWrite) {
  struct Case {
    const char* text;
    std::optional<CookieTime> expected;
  };
  // The parts are found by their form and not by their place, so the year may also come last.
  // Two-digit years from 70 on belong to the 1900s and those up to 69 to the 2000s: 70 is 1970, 69
  // is 2069 and 15 is 2015. Years before 1601, days that do not exist, hour 24, a missing time and
  // seconds of three digits make the whole date unreadable; nothing is rounded or carried over.
  const Case cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", sys_days{2015y / 10 / 21} + 7h + 28min},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", sys_days{2015y / 10 / 21} + 7h + 28min},
      {"Sun Nov  6 08:49:37 1994", sys_days{1994y / 11 / 6} + 8h + 49min + 37s},
      {"Thu, 01 Jan 70 00:00:00 GMT", sys_days{1970y / 1 / 1}},
      {"Sat, 01 Jan 69 00:00:00 GMT", sys_days{2069y / 1 / 1}},
      {"1 jan 1601 0:0:0", sys_days{1601y / 1 / 1}},
      {"1 Jan 1600 00:00:00", std::nullopt},
      {"31 Feb 2020 00:00:00", std::nullopt},
      {"Wed, 21 Oct 2015", std::nullopt},
      {"21 Oct 2015 24:00:00", std::nullopt},
      {"21 Oct 2015 7:28:000", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_cookie_date(c.text), c.expected);
  }
}
