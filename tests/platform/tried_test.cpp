/*
 * Fixes the exact texts made from platform queries: the quoted notation of failure messages and
 * the encoded form sent as a query. quote_value is checked on single JSON values first, then
 * format_tried, whose output shows the same notation for whole attempts. The last test passes
 * parameters through to_query and encode_query, where null and text are written differently from
 * the messages.
 */
#include "platform/tried.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/endpoints.hpp"
#include "platform/platform_query.hpp"

namespace {

using nlohmann::json;

// The notation reads like Python's repr: None, True and False, with text in single quotes where
// possible.
TEST(QuoteValue, WritesTheFailureMessageNotation) {
  struct Case {
    const char* why;
    json value;
    std::string expected;
  };
  const Case cases[] = {
      {"absent media id", nullptr, "None"},
      {"numeric media id", 123456789, "123456789"},
      {"negative number", -5, "-5"},
      {"largest unsigned number", std::numeric_limits<std::uint64_t>::max(),
       "18446744073709551615"},
      {"float", 1.5, "1.5"},
      {"true", true, "True"},
      {"false", false, "False"},
      {"plain text", "abc", "'abc'"},
      {"empty text", "", "''"},
      {"apostrophe alone: double quotes", "it's", R"("it's")"},
      {"both quotes: apostrophe escaped", R"(it's "x")", R"('it\'s "x"')"},
      {"double quote alone stays", R"(say "hi")", R"('say "hi"')"},
      {"backslash doubled", R"(a\b)", R"('a\\b')"},
      {"backslash doubled inside double quotes", R"(\')", R"("\\'")"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", R"('a\tb\nc\rd')"},
      {"control characters", "\x01\x1f\x7f", R"('\x01\x1f\x7f')"},
      {"no-break space", "a\u00a0b", R"('a\xa0b')"},
      {"next line", "\u0085", R"('\x85')"},
      {"printable Latin-1 stays", "caf\u00e9", "'caf\u00e9'"},
      {"ideographic space", "\u3000", R"('\u3000')"},
      {"line separator", "\u2028", R"('\u2028')"},
      {"zero-width space is a format character", "\u200b", R"('\u200b')"},
      {"Chinese stays", "用户登录", "'用户登录'"},
      {"astral emoji stays", "\U0001F600", "'\U0001F600'"},
      {"astral private use", "\U000F0000", R"('\U000f0000')"},
      {"astral format character", "\U000E0001", R"('\U000e0001')"},
      {"unassigned", "\u0378", R"('\u0378')"},
      {"invalid bytes one by one", "a\xff\xe4\xb8", R"('a\xff\xe4\xb8')"},
      {"array", json::array({1, "a", nullptr}), "[1, 'a', None]"},
      {"object", json{{"k", true}, {"it's", json::array()}}, R"({"it's": [], 'k': True})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(quote_value(c.value), c.expected);
  }
}

TEST(FormatTried, ListsEveryAttemptInOrder) {
  const std::string origin = "https://mooc1.chaoxing.com";
  // The keys are deliberately out of alphabetical order, so the expected text also proves that a
  // query keeps the order it was given in.
  const PlatformQuery rich = {{"mid", nullptr}, {"objectid", "abc"}, {"courseId", "256005147"}};
  const std::vector<Attempt> tried = {
      {origin + RICH_ALLSUBTITLE_PATH, rich},
      {origin + RICH_SUBTITLE_PATH, rich},
      {origin + EDITOR_SUBTITLE_PATH, {{"objectid", "abc"}}},
  };
  const std::string rich_text = "{'mid': None, 'objectid': 'abc', 'courseId': '256005147'}";
  EXPECT_EQ(format_tried(tried), "[('" + origin + RICH_ALLSUBTITLE_PATH + "', " + rich_text +
                                     "), ('" + origin + RICH_SUBTITLE_PATH + "', " + rich_text +
                                     "), ('" + origin + EDITOR_SUBTITLE_PATH +
                                     "', {'objectid': 'abc'})]");
  // The url follows the same quoting rules as the values, so its apostrophe brings double quotes,
  // and keys are escaped too. An attempt without parameters shows `{}`.
  EXPECT_EQ(format_tried({{"u'rl", {{"mid", 42}, {"k\\", "v\n"}}}, {"x", {}}}),
            R"([("u'rl", {'mid': 42, 'k\\': 'v\n'}), ('x', {})])");
  EXPECT_EQ(format_tried({}), "[]");
}

TEST(ToQuery, WritesValuesInThePlatformsNotation) {
  struct Case {
    const char* why;
    PlatformQuery params;
    const char* expected;
  };
  // Null and empty text must stay distinct: a null parameter vanishes together with its name,
  // while an empty text leaves `b=`.
  const Case cases[] = {
      {"texts as they are", {{"a", "x y"}, {"b", ""}}, "a=x+y&b="},
      {"null left out", {{"mid", nullptr}, {"objectid", "o"}}, "objectid=o"},
      {"number as decimal text", {{"mid", 1234567890123}}, "mid=1234567890123"},
      {"negative number", {{"n", -5}}, "n=-5"},
      {"largest unsigned number",
       {{"n", std::numeric_limits<std::uint64_t>::max()}},
       "n=18446744073709551615"},
      {"zero", {{"num", 0}}, "num=0"},
      {"booleans as the failure message shows them", {{"t", true}, {"f", false}}, "t=True&f=False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Compared after encoding, which is why the space in `x y` is expected as a plus sign.
    EXPECT_EQ(encode_query(to_query(c.params)), c.expected);
  }
}

}  // namespace
