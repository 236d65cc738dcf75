#include "http/query.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    EXPECT_EQ(form_url_decode(c.expected), c.text) << "decoding gives the text back";
  }
}

TEST(QueryPercentDecode, ReadsEscapesAndLeavesThePlusAlone) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"a+b%20c", "a+b c"}, {"%E5%AD%97%2f", "字/"}, {"100%", "100%"},
      {"%4", "%4"},         {"%zz%41", "%zzA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_decode(c.text), c.expected);
  }
  EXPECT_EQ(form_url_decode("a+b%20c"), "a b c");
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
      {"absent value left out", {{"mid", std::nullopt}, {"objectid", "o"}}, "objectid=o"},
      {"absent value in the middle", {{"a", "1"}, {"mid", std::nullopt}, {"b", "2"}}, "a=1&b=2"},
      {"absent value last", {{"a", "1"}, {"mid", std::nullopt}}, "a=1"},
      {"all absent", {{"mid", std::nullopt}}, ""},
      {"keys and values encoded", {{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
      {"repeated key kept", {{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
      {"no entries", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(encode_query(c.params), c.expected);
  }
}

TEST(QueryParameter, ReadsOneValueOutOfAUrl) {
  struct Case {
    const char* why;
    const char* url;
    const char* name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"first pair of that name", "https://x/y?a=1&courseid=22&courseid=33", "courseid", "22"},
      {"any letter case of the name", "https://x/y?CourseId=22", "courseid", "22"},
      {"decoded, + as space", "https://x/y?t=%E8%A7%86+a%2", "t", "视 a%2"},
      {"fragment ignored", "https://x/y?a=1#courseid=5", "courseid", std::nullopt},
      {"empty value is a value", "https://x/y?cpi=&cpi=4", "cpi", ""},
      {"a pair without = is none", "https://x/y?cpi&cpi=4", "cpi", "4"},
      {"no query", "https://x/y", "cpi", std::nullopt},
      {"a name that only ends so", "https://x/y?xcpi=1", "cpi", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(query_parameter(c.url, c.name), c.expected);
  }
}

}  // namespace
