#include "util/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A Chinese value comes back as UTF-8 on both builds; on Windows the narrow environment would
// hold it in the ANSI code page, or not at all.
TEST(EnvironmentVariable, GivesTheValueInUtf8) {
#ifdef _WIN32
  ASSERT_EQ(_wputenv_s(L"COURSESUBS_TEST_VALUE", L"\u8BFE\u7A0B \u4E00"), 0);
#else
  ASSERT_EQ(setenv("COURSESUBS_TEST_VALUE", "课程 一", 1), 0);
#endif
  EXPECT_EQ(environment_variable("COURSESUBS_TEST_VALUE"), "课程 一");
  EXPECT_EQ(environment_variable("COURSESUBS_TEST_NOT_SET"), std::nullopt);
}

}  // namespace
