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
