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
      {"scheme and host lower-cased, the default port dropped, dot segments gone",
       "HTTP://Example.COM:0080/a/./b/../c?q=1#frag",
       "http://example.com/a/c?q=1#frag",
       {"http", "example.com", "80"}},
      {"https default port", "https://h.com/x", "https://h.com/x", {"https", "h.com", "443"}},
      {"user and password kept",
       "https://user:pw@h.com/",
       "https://user:pw@h.com/",
       {"https", "h.com", "443"}},
      {"the last @ ends them", "http://a@b@c.com/", "http://a%40b@c.com/", {"http", "c.com", "80"}},
      {"space and bytes past ASCII percent-encoded",
       "http://h.com/字幕 第1讲.srt",
       "http://h.com/%E5%AD%97%E5%B9%95%20%E7%AC%AC1%E8%AE%B2.srt",
       {"http", "h.com", "80"}},
      {"IPv6 with port", "http://[::1]:8080/x", "http://[::1]:8080/x", {"http", "[::1]", "8080"}},
      {"IPv6 with IPv4 tail",
       "http://[::FFFF:1.2.3.4]/",
       "http://[::ffff:102:304]/",
       {"http", "[::ffff:102:304]", "80"}},
      {"IPv6 in full",
       "http://[1:2:3:4:5:6:7:8]/",
       "http://[1:2:3:4:5:6:7:8]/",
       {"http", "[1:2:3:4:5:6:7:8]", "80"}},
      {"empty port is the default", "http://h.com:/x", "http://h.com/x", {"http", "h.com", "80"}},
      {"query without path", "http://h.com?x", "http://h.com/?x", {"http", "h.com", "80"}},
      {"empty query kept, as browsers send it",
       "http://h.com/?",
       "http://h.com/?",
       {"http", "h.com", "80"}},
      {"dot segments never climb above the root",
       "http://x.com/a/../../..",
       "http://x.com/",
       {"http", "x.com", "80"}},
      {"file URL has no host", "file:///etc/passwd", "file:///etc/passwd", {"file", "", ""}},
      {"other schemes parse", "ftp://127.0.0.1/x", "ftp://127.0.0.1/x", {"ftp", "127.0.0.1", "21"}},
      {"relative", "relative/path.srt", nullptr, {}},
      {"absolute path", "/abs", nullptr, {}},
      {"one slash after the scheme", "http:/x.com/", "http://x.com/", {"http", "x.com", "80"}},
      {"three slashes after the scheme", "http:///x", "http://x/", {"http", "x", "80"}},
      {"no host", "http:///", nullptr, {}},
      {"unclosed IPv6", "http://user:secret@[::1/", nullptr, {}},
      {"IPv6 with nine groups", "http://[1:2:3:4:5:6:7:8:9]/", nullptr, {}},
      {"IPv6 with two gaps", "http://[1::2::3]/", nullptr, {}},
      {"IPv6 with a bad IPv4 tail", "http://[::1.2.3.256]/", nullptr, {}},
      {"port too large", "http://h.com:65536/", nullptr, {}},
      {"port not a number", "http://h.com:abc/", nullptr, {}},
      {"control character encoded",
       "http://h.com/a\x01"
       "b",
       "http://h.com/a%01b",
       {"http", "h.com", "80"}},
      {"line break dropped", "http://h.com/a\nb", "http://h.com/ab", {"http", "h.com", "80"}},
      {"host percent-decoded", "http://h%41.com/", "http://ha.com/", {"http", "ha.com", "80"}},
      {"a backslash ends the host", "http://evil.com\\x/", "http://evil.com/x/",
       {"http", "evil.com", "80"}},
      {"no scheme name", "://h.com/", nullptr, {}},
      {"another scheme kept as written", "mailto:x@y.com", "mailto:x@y.com", {"mailto", "", ""}},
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

// Rows as the URL Standard reads them (many of them also in the web-platform-tests' URL data):
// what a redirect, COURSE_URL or a track URL may hold.
TEST(Url, ReadsUrlsAsBrowsersDo) {
  struct Case {
    const char* input;
    const char* base;  // nullptr: parsed alone
    const char* href;  // nullptr when it must not parse
  };
  const char* const PAGE = "http://h.com/a/b?q#f";
  const Case cases[] = {
      // Blanks: controls and spaces around trimmed, tabs and line breaks anywhere dropped.
      {" \x01 http://h.com/a \x1f", nullptr, "http://h.com/a"},
      {"ht\ttp://h.c\nom/a\rb", nullptr, "http://h.com/ab"},
      {" /w ", PAGE, "http://h.com/w"},
      // Backslashes are slashes.
      {"http:\\\\h.com\\a\\b", nullptr, "http://h.com/a/b"},
      {"\\x", PAGE, "http://h.com/x"},
      {"/\\localhost/w", PAGE, "http://localhost/w"},
      // What each part percent-encodes.
      {"http://h.com/中/\"<>`{}^|[]", nullptr,
       "http://h.com/%E4%B8%AD/%22%3C%3E%60%7B%7D%5E|[]"},
      {"http://h.com/?a b\"<>'`{}中", nullptr, "http://h.com/?a%20b%22%3C%3E%27`{}%E4%B8%AD"},
      {"http://h.com/#a b\"<>`中", nullptr, "http://h.com/#a%20b%22%3C%3E%60%E4%B8%AD"},
      {"http://us er:p@ss:wo rd@h.com/", nullptr, "http://us%20er:p%40ss%3Awo%20rd@h.com/"},
      {"http://h.com/%zz%41", nullptr, "http://h.com/%zz%41"},
      // Dot segments, also percent-encoded.
      {"http://h.com/a/%2e%2E/b/./%2e/c/..", nullptr, "http://h.com/b/"},
      {"http://h.com/a/.%2e?x", nullptr, "http://h.com/?x"},
      {"http://h.com/a/..%2f", nullptr, "http://h.com/a/..%2f"},
      // Ports.
      {"http://h.com:00080/", nullptr, "http://h.com/"},
      {"https://h.com:080/", nullptr, "https://h.com:80/"},
      {"http://h.com:65535/", nullptr, "http://h.com:65535/"},
      {"http://h.com:65536/", nullptr, nullptr},
      {"http://h.com:8a/", nullptr, nullptr},
      {"http://h.com:-1/", nullptr, nullptr},
      // IPv4 in every form browsers read, and the numbers they refuse.
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
      {"http://0300.0250.1/", nullptr, "http://192.168.0.1/"},
      {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
      {"http://4294967295/", nullptr, "http://255.255.255.255/"},
      {"http://%31.2.3.4/", nullptr, "http://1.2.3.4/"},
      {"http://256.256.256.256/", nullptr, nullptr},
      {"http://4294967296/", nullptr, nullptr},
      {"http://1.2.3.09/", nullptr, nullptr},
      {"http://1.2.3.4.5/", nullptr, nullptr},
      {"http://a.0x/", nullptr, nullptr},
      {"http://0x.a/", nullptr, "http://0x.a/"},
      // IPv6, compressed as browsers write it.
      {"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/"},
      {"http://[2001:DB8:0:0:1:0:0:1]:8080/", nullptr, "http://[2001:db8::1:0:0:1]:8080/"},
      {"http://[1:0:0:2::3:0]/", nullptr, "http://[1::2:0:0:3:0]/"},
      {"http://[::1%25eth0]/", nullptr, nullptr},
      {"http://[::1.2.3.04]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
      {"http://[::1]x/", nullptr, nullptr},
      // Host names: Unicode through IDNA, percent-decoded first; forbidden characters refused.
      {"http://Bücher.example/", nullptr, "http://xn--bcher-kva.example/"},
      {"http://中文.CN/", nullptr, "http://xn--fiq228c.cn/"},
      {"http://%E4%B8%AD%E6%96%87.cn/", nullptr, "http://xn--fiq228c.cn/"},
      {"http://XN--FIQ228C.cn/", nullptr, "http://xn--fiq228c.cn/"},
      {"http://a b.com/", nullptr, nullptr},
      {"http://a%20b.com/", nullptr, nullptr},
      {"http://a<b.com/", nullptr, nullptr},
      {"http://h%ff.com/", nullptr, nullptr},
      // Relative forms against the page.
      {"http:foo.com", PAGE, "http://h.com/a/foo.com"},
      {"http:/x", PAGE, "http://h.com/x"},
      {"///test", PAGE, "http://test/"},
      {"https:x", PAGE, "https://x/"},
      {"?z", PAGE, "http://h.com/a/b?z"},
      {"", PAGE, "http://h.com/a/b?q"},
      {"../../../x", PAGE, "http://h.com/x"},
      // Nothing to request.
      {"http://", nullptr, nullptr},
      {"http://user@/", nullptr, nullptr},
      {"http://:80/", nullptr, nullptr},
      {"//", PAGE, nullptr},
      {"/path", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " against " + (c.base ? c.base : "nothing"));
    const std::optional<Url> url =
        c.base ? Url::parse(c.base)->resolve(c.input) : Url::parse(c.input);
    ASSERT_EQ(url.has_value(), c.href != nullptr) << (url ? url->text() : "");
    if (url) {
      EXPECT_EQ(url->text(), c.href);
      EXPECT_EQ(Url::parse(url->text())->text(), c.href) << "reads back the same";
    }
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
      {"http://[::1]:81/p?", "/p?", "http://[::1]:81/p?", "http://[::1]:81/"},
      {"http://Bücher.example/中?中#中", "/%E4%B8%AD?%E4%B8%AD",
       "http://xn--bcher-kva.example/%E4%B8%AD?%E4%B8%AD", "http://xn--bcher-kva.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Url url = *Url::parse(c.url);
    EXPECT_EQ(url.request_target(), c.request_target);
    EXPECT_EQ(url.referer_text(), c.referer);
    EXPECT_EQ(url.origin_text(), c.origin);
  }
}

TEST(Url, GivesTheRefererOfAnyHostForm) {
  struct Case {
    const char* page;
    const char* target;
    const char* referer;  // nullptr for none
  };
  const Case cases[] = {
      {"http://[::1]:81/a?q#f", "http://[0::1]:81/b", "http://[::1]:81/a?q"},
      {"http://[::1]/a", "http://[::2]/a", "http://[::1]/"},
      {"https://Bücher.example/a", "https://xn--bcher-kva.example/b",
       "https://xn--bcher-kva.example/a"},
      {"https://Bücher.example/a", "https://bucher.example/b", "https://xn--bcher-kva.example/"},
      {"https://u:p@0x7f.1/a", "https://127.0.0.1/b", "https://127.0.0.1/a"},
      {"https://[::1]/a", "http://[::1]/a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " to " + c.target);
    const std::optional<std::string> referer =
        referer_for(*Url::parse(c.page), *Url::parse(c.target));
    ASSERT_EQ(referer.has_value(), c.referer != nullptr);
    if (referer) {
      EXPECT_EQ(*referer, c.referer);
    }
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
      // A line break never reaches a request: browsers drop it.
      {"x\r\n/Set-Cookie: a=b", "http://u:p@a.com/b/c/x/Set-Cookie:%20a=b"},
      {"http:other", "http://u:p@a.com/b/c/other"},
      {"\\\\other.com\\p", "http://other.com/p"},
      {" /w ", "http://u:p@a.com/w"},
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
      // Whatever the password holds: the last "@" before the host ends it.
      {"http://user:SECRET pw@h.com/", "http://user:***@h.com/"},
      {"http://user:SE\tCRET@h.com/x", "http://user:***@h.com/x"},
      {"[WARN] Failed to fetch SRT from http://user:SECRET pw@h.com/a.srt",
       "[WARN] Failed to fetch SRT from http://user:***@h.com/a.srt"},
      {"http://user:a b@c d@h.com/", "http://user:***@h.com/"},
      {"the proxy http://u:SECRET pw@h:8080 cannot be used",
       "the proxy http://u:***@h:8080 cannot be used"},
      {"'u:SECRET pw@[x'", "'u:***@[x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(redact_password(c.url), c.expected);
  }
}
