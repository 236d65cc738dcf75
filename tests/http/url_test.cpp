#include "http/url.hpp"

#include <gtest/gtest.h>

TEST(Url, ParsesAbsoluteUrlsIntoTheirParts) {
  struct Case {
    const char* why;
    const char* url;
    const char* text;  // nullptr when the URL must not parse
    UrlParts parts;
  };
  const Case cases[] = {
      {"empty path is /",
       "http://example.com",
       "http://example.com/",
       {"http", "example.com", "80"}},
      {"scheme and host lower-cased, port without zeros, dot segments gone",
       "HTTP://Example.COM:0080/a/./b/../c?q=1#frag",
       "http://example.com:80/a/c?q=1#frag",
       {"http", "example.com", "80"}},
      {"https default port", "https://h.com/x", "https://h.com/x", {"https", "h.com", "443"}},
      {"user and password kept",
       "https://user:pw@h.com/",
       "https://user:pw@h.com/",
       {"https", "h.com", "443"}},
      {"the last @ ends them", "http://a@b@c.com/", "http://a%40b@c.com/", {"http", "c.com", "80"}},
      {"space as %20, other bytes as they are",
       "http://h.com/字幕 第1讲.srt",
       "http://h.com/字幕%20第1讲.srt",
       {"http", "h.com", "80"}},
      {"IPv6 with port", "http://[::1]:8080/x", "http://[::1]:8080/x", {"http", "[::1]", "8080"}},
      {"IPv6 with IPv4 tail",
       "http://[::FFFF:1.2.3.4]/",
       "http://[::ffff:1.2.3.4]/",
       {"http", "[::ffff:1.2.3.4]", "80"}},
      {"IPv6 in full",
       "http://[1:2:3:4:5:6:7:8]/",
       "http://[1:2:3:4:5:6:7:8]/",
       {"http", "[1:2:3:4:5:6:7:8]", "80"}},
      {"empty port is the default", "http://h.com:/x", "http://h.com/x", {"http", "h.com", "80"}},
      {"query without path", "http://h.com?x", "http://h.com/?x", {"http", "h.com", "80"}},
      {"empty query dropped", "http://h.com/?", "http://h.com/", {"http", "h.com", "80"}},
      {"dot segments never climb above the root",
       "http://x.com/a/../../..",
       "http://x.com/",
       {"http", "x.com", "80"}},
      {"file URL has no host", "file:///etc/passwd", "file:///etc/passwd", {"file", "", ""}},
      {"other schemes parse", "ftp://127.0.0.1/x", "ftp://127.0.0.1/x", {"ftp", "127.0.0.1", "21"}},
      {"relative", "relative/path.srt", nullptr, {}},
      {"absolute path", "/abs", nullptr, {}},
      {"no // after the scheme", "http:/x.com/", nullptr, {}},
      {"no host", "http:///x", nullptr, {}},
      {"unclosed IPv6", "http://user:secret@[::1/", nullptr, {}},
      {"IPv6 with nine groups", "http://[1:2:3:4:5:6:7:8:9]/", nullptr, {}},
      {"IPv6 with two gaps", "http://[1::2::3]/", nullptr, {}},
      {"IPv6 with a bad IPv4 tail", "http://[::1.2.3.256]/", nullptr, {}},
      {"port too large", "http://h.com:65536/", nullptr, {}},
      {"port not a number", "http://h.com:abc/", nullptr, {}},
      {"control character", "http://h.com/a\x01", nullptr, {}},
      {"line break", "http://h.com/a\nb", nullptr, {}},
      {"host with a percent", "http://h%41.com/", nullptr, {}},
      {"host with a backslash", "http://evil.com\\x/", nullptr, {}},
      {"no scheme name", "://h.com/", nullptr, {}},
      {"mailto has no //", "mailto:x@y.com", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<Url> url = Url::parse(c.url);
    ASSERT_EQ(url.has_value(), c.text != nullptr);
    if (!url) {
      EXPECT_FALSE(parse_url(c.url).has_value());
      continue;
    }
    EXPECT_EQ(url->text(), c.text);
    const UrlParts parts = url->parts();
    EXPECT_EQ(parts.scheme, c.parts.scheme);
    EXPECT_EQ(parts.host, c.parts.host);
    EXPECT_EQ(parts.port, c.parts.port);
    // Reading its own text back gives the same URL.
    EXPECT_EQ(Url::parse(url->text())->text(), c.text);
  }
}

TEST(Url, GivesTheFormsARequestSends) {
  struct Case {
    const char* url;
    const char* request_target;
    const char* referer;
    const char* origin;
  };
  const Case cases[] = {
      {"http://user:pw@h.com:80/a/b?q=1#top", "/a/b?q=1", "http://h.com/a/b?q=1", "http://h.com/"},
      {"https://h.com:8443/x#f", "/x", "https://h.com:8443/x", "https://h.com:8443/"},
      {"https://h.com:443", "/", "https://h.com/", "https://h.com/"},
      {"http://[::1]:81/p?", "/p", "http://[::1]:81/p", "http://[::1]:81/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Url url = *Url::parse(c.url);
    EXPECT_EQ(url.request_target(), c.request_target);
    EXPECT_EQ(url.referer_text(), c.referer);
    EXPECT_EQ(url.origin_text(), c.origin);
  }
}

TEST(Url, ComparesOriginsByTheirParts) {
  const Url page = *Url::parse("http://H.com/a");
  EXPECT_TRUE(page.same_origin(*Url::parse("http://h.com:80/b?c")));
  EXPECT_FALSE(page.same_origin(*Url::parse("https://h.com/a")));
  EXPECT_FALSE(page.same_origin(*Url::parse("http://h.com:81/a")));
  EXPECT_FALSE(page.same_origin(*Url::parse("http://www.h.com/a")));
  EXPECT_TRUE(page.is_http());
  EXPECT_FALSE(Url::parse("ftp://h.com/")->is_http());
}

TEST(Url, ResolvesReferencesAsBrowsersDo) {
  struct Case {
    const char* reference;
    const char* expected;  // nullptr when it leads nowhere
  };
  const Url base = *Url::parse("http://u:p@a.com/b/c/d;p?q#top");
  const Case cases[] = {
      {"/new", "http://u:p@a.com/new"},
      {"new", "http://u:p@a.com/b/c/new"},
      {"../x", "http://u:p@a.com/b/x"},
      {"../../../../x", "http://u:p@a.com/x"},
      {"./a/../b?c#d", "http://u:p@a.com/b/c/b?c#d"},
      {"?q=2", "http://u:p@a.com/b/c/d;p?q=2"},
      {"#f", "http://u:p@a.com/b/c/d;p?q#f"},
      {"", "http://u:p@a.com/b/c/d;p?q"},
      {"a b", "http://u:p@a.com/b/c/a%20b"},
      {"//other.com/p", "http://other.com/p"},
      {"HTTPS://z.com", "https://z.com/"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"//[::1/", nullptr},
      {"x\r\nSet-Cookie: a=b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const std::optional<Url> target = base.resolve(c.reference);
    ASSERT_EQ(target.has_value(), c.expected != nullptr);
    if (target) {
      EXPECT_EQ(target->text(), c.expected);
    }
  }
}

TEST(Url, AppendsAQueryAndDropsTheFragment) {
  struct Case {
    const char* url;
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {"http://h.com/p", "a=1&b=%2F", "http://h.com/p?a=1&b=%2F"},
      {"http://h.com/p?x=1#f", "a=1", "http://h.com/p?x=1&a=1"},
      {"http://h.com/p#f", "", "http://h.com/p#f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Url url = *Url::parse(c.url);
    url.append_query(c.query);
    EXPECT_EQ(url.text(), c.expected);
  }
}

TEST(RedactPassword, HidesEveryPasswordAlone) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"http://user:secret@h.com/x", "http://user:***@h.com/x"},
      {"http://user:secret@[::1/", "http://user:***@[::1/"},
      {"http://user@h.com/x", "http://user@h.com/x"},
      {"http://h.com/x?mail=a:b@c", "http://h.com/x?mail=a:b@c"},
      {"not a url", "not a url"},
      // Written as browsers also read them.
      {"http:\\\\user:secret@h.com\\x", "http:\\\\user:***@h.com\\x"},
      {"http:/\\user:secret@h.com/x", "http:/\\user:***@h.com/x"},
      {"//user:secret@h.com/x", "//user:***@h.com/x"},
      {"HTTPS://user:p@ss:word@h.com/", "HTTPS://user:***@h.com/"},
      // The user name goes too where no slashes mark where it starts.
      {"http:user:secret@h.com/x", "http:***@h.com/x"},
      // Inside the transport's own words, as curl quotes a proxy.
      {"Unsupported proxy syntax in 'http://u:secret@[x'",
       "Unsupported proxy syntax in 'http://u:***@[x'"},
      {"Unsupported proxy syntax in 'u:secret@[x'", "Unsupported proxy syntax in 'u:***@[x'"},
      {"Unsupported proxy syntax in 'http://u:secret@exa mple'",
       "Unsupported proxy syntax in 'http://u:***@exa mple'"},
      {"GET http://h.com/?next=http://u:secret@g.com/ (http://v:other@k.com)",
       "GET http://h.com/?next=http://u:***@g.com/ (http://v:***@k.com)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(redact_password(c.url), c.expected);
  }
}
