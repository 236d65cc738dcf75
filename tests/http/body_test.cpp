#include "http/body.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

}  // namespace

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
      {"UTF-16BE BOM", std::string("\xFE\xFF\x00\x3E\x4E\x2D", 6), "text/plain; charset=gbk",
       ">中"},
      {"invalid UTF-8 replaced",
       "a\xFF"
       "b",
       "text/plain",
       "a\xEF\xBF\xBD"
       "b"},
      {"invalid UTF-8 after a BOM replaced", "\xEF\xBB\xBF\xE4\xB8", "", "\uFFFD\uFFFD"},
      {"unknown charset read as UTF-8", "ok", "text/plain; charset=no-such-charset", "ok"},
      {"invalid GBK replaced", "\xBF", "text/plain; charset=gbk", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(decode_body(c.bytes, c.content_type, {}), c.expected);
  }
}

TEST(DecodeBody, FailsPastItsLimits) {
  using std::chrono::steady_clock;
  const steady_clock::time_point past = steady_clock::now() - std::chrono::seconds(1);
  struct Case {
    const char* why;
    std::string bytes;
    const char* content_type;
    ConversionLimits limits;
    const char* expected;
  };
  const Case cases[] = {
      {"TIS-620 triples",
       std::string(MIB, '\xA1'),
       "text/plain; charset=TIS-620",
       {MIB},
       "too large"},
      {"each invalid UTF-8 byte triples",
       std::string(MIB, '\xFF'),
       "text/plain",
       {MIB},
       "too large"},
      {"after a UTF-8 BOM too", "\xEF\xBB\xBF" + std::string(MIB, '\xFF'), "", {MIB}, "too large"},
      {"UTF-16 from its BOM", "\xFF\xFE" + std::string(MIB, '\x4E'), "", {MIB}, "too large"},
      {"valid UTF-8 one byte over", std::string(MIB + 1, 'x'), "", {MIB}, "too large"},
      {"invalid UTF-8 at the limit", std::string(MIB, '\xFF'), "", {3 * MIB}, "decoded"},
      {"a conversion past the deadline",
       std::string(MIB, '\xFF'),
       "text/plain; charset=us-ascii",
       {3 * MIB, past},
       "timed out"},
      {"a repair past the deadline",
       std::string(MIB, '\xFF'),
       "text/plain",
       {3 * MIB, past},
       "timed out"},
      {"no work, no look at the clock", "tiny", "", {4, past}, "decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string outcome = "decoded";
    try {
      decode_body(c.bytes, c.content_type, c.limits);
    } catch (const ConversionTooLarge&) {
      outcome = "too large";
    } catch (const ConversionTimedOut&) {
      outcome = "timed out";
    }
    EXPECT_EQ(outcome, c.expected);
  }
}
