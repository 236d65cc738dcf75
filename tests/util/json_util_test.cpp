#include "util/json_util.hpp"

#include <gtest/gtest.h>

TEST(IsEmpty, FollowsTheOneRuleForEmptyValues) {
  using nlohmann::json;
  const json cases[] = {nullptr, false, 0, 0u, 0.0, "", json::array(), json::object()};
  EXPECT_TRUE(is_empty(nullptr)) << "absent";
  for (const json& value : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_TRUE(is_empty(&value));
  }
  const json not_empty[] = {true, 1, -1, 0.5, " ", "0", json::array({0}), json{{"a", nullptr}}};
  for (const json& value : not_empty) {
    SCOPED_TRACE(value.dump());
    EXPECT_FALSE(is_empty(&value));
  }
}

TEST(FindMember, GivesAbsentForMissingMembersAndNonObjects) {
  const nlohmann::json object = {{"mid", 5}};
  ASSERT_NE(find_member(object, "mid"), nullptr);
  EXPECT_EQ(*find_member(object, "mid"), 5);
  EXPECT_EQ(find_member(object, "Mid"), nullptr);
  EXPECT_EQ(find_member(nlohmann::json::array({object}), "mid"), nullptr);
  EXPECT_EQ(find_member(nlohmann::json("mid"), "mid"), nullptr);
}

namespace {

std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

}  // namespace

TEST(ParseJson, ParsesWithinTheDepthLimit) {
  EXPECT_EQ(parse_json(" {\"a\": [1, {\"b\": null}]}\n"),
            (nlohmann::json{{"a", {1, {{"b", nullptr}}}}}));
  EXPECT_EQ(parse_json(nested_arrays(MAX_JSON_DEPTH)).dump(), nested_arrays(MAX_JSON_DEPTH));
  EXPECT_EQ(parse_json("[[{}]]", 3), nlohmann::json::parse("[[{}]]"));
}

TEST(ParseJson, RefusesTextThatIsNotJsonOrTooDeep) {
  struct Case {
    const char* why;
    std::string text;
    int max_depth;
    std::string message;
  };
  const Case cases[] = {
      {"one level too deep", nested_arrays(MAX_JSON_DEPTH + 1), MAX_JSON_DEPTH,
       "invalid JSON: nested deeper than 512 levels"},
      {"objects count as levels", R"([{"a":[{}]}])", 3,
       "invalid JSON: nested deeper than 3 levels"},
      {"too deep before a syntax error", "[[[[ nonsense", 2,
       "invalid JSON: nested deeper than 2 levels"},
      {"empty text", "", MAX_JSON_DEPTH,
       "invalid JSON: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"text after the value", "[] x", MAX_JSON_DEPTH,
       "invalid JSON: parse error at line 1, column 4: syntax error while parsing value - invalid "
       "literal; last read: '[] x'; expected end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_json(c.text, c.max_depth);
      ADD_FAILURE() << "no exception";
    } catch (const JsonError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(ParseJson, FailsFastOnEndlessNesting) {
  // Stops at the limit: a parse of all of it would take seconds and gigabytes.
  const std::string text(std::size_t{16} << 20, '[');
  try {
    parse_json(text);
    ADD_FAILURE() << "no exception";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.what(), json_too_deep_message(MAX_JSON_DEPTH));
  }
}
