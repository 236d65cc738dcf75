#include "http/query.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using nlohmann::json;

TEST(QueryFormUrlEncode, EncodesAsABrowserEncodesAForm) {
  struct Case {
    const char* why;
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"letters, digits and -._~ stay", "AZaz09-._~", "AZaz09-._~"},
      {"space becomes +", "a b", "a+b"},
      {"+ itself is encoded", "a+b", "a%2Bb"},
      {"query delimiters", "&=?#/%", "%26%3D%3F%23%2F%25"},
      {"quotes and backslash", "'\"\\", "%27%22%5C"},
      {"other punctuation", "*!()", "%2A%21%28%29"},
      {"control characters", "\t\n\r", "%09%0A%0D"},
      {"NUL byte", std::string("a\0b", 3), "a%00b"},
      {"UTF-8 bytes in upper-case hex", "视频", "%E8%A7%86%E9%A2%91"},
      {"no-break space is not a space", "\u00a0", "%C2%A0"},
      {"invalid byte passed on", "\xff", "%FF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(form_url_encode(c.text), c.expected);
  }
}

TEST(QueryEncodeQuery, JoinsThePairsInMapOrder) {
  struct Case {
    const char* why;
    QueryMap params;
    const char* expected;
  };
  const Case cases[] = {
      {"pairs in map order, not sorted", {{"z", "1"}, {"a", "2"}}, "z=1&a=2"},
      {"empty value sent as key=", {{"isMicroCourse", ""}, {"b", "x"}}, "isMicroCourse=&b=x"},
      {"absent value left out", {{"mid", nullptr}, {"objectid", "o"}}, "objectid=o"},
      {"absent value in the middle", {{"a", "1"}, {"mid", nullptr}, {"b", "2"}}, "a=1&b=2"},
      {"absent value last", {{"a", "1"}, {"mid", nullptr}}, "a=1"},
      {"all absent", {{"mid", nullptr}}, ""},
      {"number as decimal text", {{"mid", 1234567890123}}, "mid=1234567890123"},
      {"negative number", {{"n", -5}}, "n=-5"},
      {"largest unsigned number",
       {{"n", std::numeric_limits<std::uint64_t>::max()}},
       "n=18446744073709551615"},
      {"zero", {{"num", 0}}, "num=0"},
      {"keys and values encoded", {{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
      {"repeated key kept", {{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
      {"no entries", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(encode_query(c.params), c.expected);
  }
}

}  // namespace
