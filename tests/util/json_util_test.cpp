/*
 * Checks how JSON text is read under limits on depth, bytes, values and token length, and how
 * single values are looked up and judged empty. Tables of rows drive most tests, with the row or
 * its reason in a SCOPED_TRACE. Refusals are compared by their full message, so a changed wording
 * in the parser must be changed here too. The streaming tests pass a KeepSome to a JsonReader,
 * which asks it what to keep, hands it list elements during read and gives up the remaining tree
 * through take.
 */
#include "util/json_util.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/text.hpp"

TEST(IsEmpty, FollowsTheOneRuleForEmptyValues) {
  using nlohmann::json;
  // Signed, unsigned and floating zero are three separate number types in nlohmann::json, so each
  // has its own row.
  const json cases[] = {nullptr, false, 0, 0u, 0.0, "", json::array(), json::object()};
  EXPECT_TRUE(is_empty(nullptr)) << "absent";
  for (const json& value : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_TRUE(is_empty(&value));
  }
  // Emptiness does not look inside: an array holding just 0 and an object holding just a null
  // count as filled. Strings are not trimmed or read as numbers, so " " and "0" count as filled
  // too.
  const json not_empty[] = {true, 1, -1, 0.5, " ", "0", json::array({0}), json{{"a", nullptr}}};
  for (const json& value : not_empty) {
    SCOPED_TRACE(value.dump());
    EXPECT_FALSE(is_empty(&value));
  }
}

TEST(FindMember, GivesAbsentForMissingMembersAndNonObjects) {
  const nlohmann::json object = {{"mid", 5}};
  // ASSERT, not EXPECT, because the next line dereferences the result.
  ASSERT_NE(find_member(object, "mid"), nullptr);
  EXPECT_EQ(*find_member(object, "mid"), 5);
  EXPECT_EQ(find_member(object, "Mid"), nullptr);
  // An array is not searched for objects that have the member, and a string equal to the key is no
  // match either.
  EXPECT_EQ(find_member(nlohmann::json::array({object}), "mid"), nullptr);
  EXPECT_EQ(find_member(nlohmann::json("mid"), "mid"), nullptr);
}

namespace {

// For 3 levels gives "[[[]]]". The count must not be negative, since the cast would turn it into a
// huge size.
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

}  // namespace

TEST(ParseJson, ParsesWithinTheDepthLimit) {
  // The parentheses around the expected value keep the preprocessor from splitting the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(parse_json(" {\"a\": [1, {\"b\": null}]}\n"),
            (nlohmann::json{{"a", {1, {{"b", nullptr}}}}}));
  // The limit itself is allowed. The dump has no white space, so it must equal the input byte for
  // byte.
  EXPECT_EQ(parse_json(nested_arrays(MAX_JSON_DEPTH)).dump(), nested_arrays(MAX_JSON_DEPTH));
  EXPECT_EQ(parse_json("[[{}]]", {.depth = 3}), nlohmann::json::parse("[[{}]]"));
}

TEST(ParseJson, RefusesTextThatIsNotJsonOrTooDeep) {
  struct Case {
    const char* why;
    std::string text;
    int max_depth;
    std::string message;
  };
  // The text [{"a":[{}]}] opens an array, an object, an array and an object: four levels against a
  // limit of 3. In "[[[[ nonsense" the third bracket already passes the limit of 2, so the depth
  // is reported and the bad word is never reached. Columns count from 1, which puts the x of "[]
  // x" at 4.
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
      parse_json(c.text, {.depth = c.max_depth});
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

TEST(ParseJson, RefusesJsonPastItsBounds) {
  struct Case {
    const char* why;
    std::string text;
    JsonBounds bounds;
    std::string message;
  };
  // The two quotes come on top of MAX_JSON_TOKEN_BYTES letters. The longest accepted text, further
  // down, has two letters fewer, so its quotes bring it exactly to the bound.
  const std::string long_text = "\"" + std::string(MAX_JSON_TOKEN_BYTES, 'a') + "\"";
  // Containers count as values too: [1, [2], 3] has five, the two arrays and three numbers. The
  // text [1, 2] is 6 bytes, one over its bound.
  const Case cases[] = {
      {"more bytes", "[1, 2]", {.bytes = 5}, "invalid JSON: larger than 5 bytes"},
      {"more values", "[1, [2], 3]", {.values = 3}, "invalid JSON: more than 3 values"},
      {"a text past the token bound", long_text, {},
       "invalid JSON: a text or number longer than 4 MiB"},
      {"a number past it", std::string(MAX_JSON_TOKEN_BYTES + 1, '1'), {},
       "invalid JSON: a text or number longer than 4 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_json(c.text, c.bounds);
      ADD_FAILURE() << "no exception";
    } catch (const JsonTooLargeError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // At the bounds, and a member given again counts once.
  EXPECT_EQ(parse_json("[1, 2]", {.bytes = 6, .values = 3}), nlohmann::json::parse("[1, 2]"));
  // The object, the second array, 3 and 4 make four values. Were the replaced array and its two
  // numbers still counted, the total would be 7 and the text refused.
  EXPECT_EQ(parse_json(R"({"a": [1, 2], "a": [3, 4]})", {.values = 4}),
            nlohmann::json::parse(R"({"a": [3, 4]})"));
  const std::string longest = "\"" + std::string(MAX_JSON_TOKEN_BYTES - 2, 'a') + "\"";
  EXPECT_EQ(parse_json(longest).get_ref<const std::string&>().size(), MAX_JSON_TOKEN_BYTES - 2);
}

TEST(ParseJson, QuotesAShortPieceOfALongBadToken) {
  // The bad escape comes after 1 MiB of letters in the same string, so quoting the whole token
  // would make an enormous message.
  const std::string text = "[\"" + std::string(1 << 20, 'a') + "\\q\"]";
  try {
    parse_json(text);
    ADD_FAILURE() << "no exception";
  } catch (const JsonError& error) {
    const std::string message = error.what();
    EXPECT_LE(message.size(), std::string_view("invalid JSON: ").size() + MAX_QUOTED_BYTES);
    EXPECT_TRUE(message.starts_with("invalid JSON: parse error at line 1")) << message;
    EXPECT_TRUE(message.ends_with("\u2026")) << message;
  }
}

namespace {

// Keeps only the members named "k" (and what is inside them) and hands over the elements of the
// arrays named "list" one by one.
class KeepSome final : public JsonKeep {
 public:
  // The path holds the keys leading to the object that has this member. In {"k": {"x": [1]}} the
  // member x is kept because its path ends in "k"; z in a list element is dropped because its path
  // ends in "list".
  bool member(const JsonPath& path, std::string_view key) override {
    return key == "k" || key == "list" || (!path.empty() && path.back() == "k");
  }
  bool one_by_one(const JsonPath& path) override {
    return !path.empty() && path.back() == "list";
  }
  void element(const JsonPath& path, nlohmann::json value) override {
    std::string where;
    for (const std::string& key : path) {
      where += "/" + key;
    }
    elements.push_back(where + " " + value.dump());
  }
  std::vector<std::string> elements;
};

}  // namespace

TEST(JsonReader, KeepsWhatItsCallerKeeps) {
  // Declared before the reader, which is given its address, so it is destroyed after it.
  KeepSome keep;
  // Each element is held alone: the values held never pass those kept and one element.
  JsonReader reader({.values = 7}, &keep);
  // Seven is the exact peak: the root, the object k, the array x, its 1 and the empty list make
  // five, and the element {"k": 2} or [4] adds two. Counting the dropped "other" or "z", or
  // holding on to earlier elements, would pass the bound.
  reader.read(R"({"k": {"x": [1]}, "other": [[[0, 0, 0, 0, 0]]],
                  "list": [1, {"k": 2, "z": [3, 3, 3]}, [4]], "k2": 5})");
  EXPECT_EQ(reader.take(), nlohmann::json::parse(R"({"k": {"x": [1]}, "list": []})"));
  EXPECT_EQ(keep.elements,
            (std::vector<std::string>{"/list 1", R"(/list {"k":2})", "/list [4]"}));
}

TEST(JsonReader, GivesWhatItBuiltBeforeAFault) {
  // One text breaks off inside the list, the other has a bad word there. Both fail after 2 was
  // complete, so both elements have been handed over, and the unfinished list stays in the tree as
  // an empty array.
  for (const char* text : {R"({"k": 3, "list": [1, 2)", R"({"k": 3, "list": [1, 2, x])"}) {
    SCOPED_TRACE(text);
    KeepSome keep;
    JsonReader reader({}, &keep);
    EXPECT_THROW(reader.read(text), JsonError);
    EXPECT_EQ(reader.take(), nlohmann::json::parse(R"({"k": 3, "list": []})"));
    EXPECT_EQ(keep.elements, (std::vector<std::string>{"/list 1", "/list 2"}));
  }
}
