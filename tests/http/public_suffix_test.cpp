#include "http/public_suffix.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// libpsl's answers with Debian's list; Windows matches the same rules itself and must agree.
TEST(PublicSuffix, FindsTheRegistrableDomainAsLibpslDoes) {
  struct Case {
    const char* why;
    std::string host;
    std::optional<std::string> registrable;
    bool is_public;
  };
  const Case cases[] = {
      {"the platform", "mooc1.chaoxing.com", "chaoxing.com", false},
      {"a registrable domain itself", "chaoxing.com", "chaoxing.com", false},
      {"a top-level domain", "com", std::nullopt, true},
      {"a two-label suffix", "co.uk", std::nullopt, true},
      {"under a two-label suffix", "www.a.co.uk", "a.co.uk", false},
      {"unlisted second level", "a.b.uk", "b.uk", false},
      {"wildcard rule", "a.b.c.kawasaki.jp", "b.c.kawasaki.jp", false},
      {"a wildcard's own name", "kawasaki.jp", std::nullopt, true},
      {"exception to a wildcard", "x.city.kawasaki.jp", "city.kawasaki.jp", false},
      {"exception rule's own name", "www.ck", "www.ck", false},
      {"private rule", "a.github.io", "a.github.io", false},
      {"private rule's own name", "github.io", std::nullopt, true},
      {"Chinese rule in UTF-8", "www.食狮.中国", "食狮.中国", false},
      {"the same rule in punycode", "www.xn--85x722f.xn--fiqs8s", "xn--85x722f.xn--fiqs8s", false},
      {"Chinese top-level domain", "中国", std::nullopt, true},
      {"second-level rule in UTF-8", "a.公司.cn", "a.公司.cn", false},
      {"single label", "localhost", std::nullopt, true},
      {"unknown top-level domain", "foo.bar.invalidtld", "bar.invalidtld", false},
      {"IP address, which callers must not ask about", "127.0.0.1", "0.1", false},
      {"leading dot", ".com", std::nullopt, true},
      // A trailing dot, which libpsl itself reads otherwise, is compared as if absent.
      {"trailing dot", "example.com.", "example.com.", false},
      {"top-level domain with a trailing dot", "com.", std::nullopt, true},
      {"private rule's own name with a trailing dot", "github.io.", std::nullopt, true},
      {"under a private rule with a trailing dot", "a.github.io.", "a.github.io.", false},
      {"under a two-label suffix with a trailing dot", "www.a.co.uk.", "a.co.uk.", false},
      {"two trailing dots", "com..", "com..", false},
      {"empty label", "a..com", "a..com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(registrable_domain(c.host), c.registrable);
    EXPECT_EQ(is_public_suffix(c.host), c.is_public);
  }
}

}  // namespace
