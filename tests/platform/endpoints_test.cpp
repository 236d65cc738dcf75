#include "platform/endpoints.hpp"

#include <gtest/gtest.h>

#include "support/platform_fixture.hpp"

TEST(PlatformOrigin, AcceptsOnlyAnHttpOrHttpsOrigin) {
  struct Case {
    const char* setting;   // nullptr: unset
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {nullptr, "https://mooc1.chaoxing.com"},
      {"  ", "https://mooc1.chaoxing.com"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {" https://mooc1.example.edu.cn ", "https://mooc1.example.edu.cn"},
      {"ftp://127.0.0.1", nullptr},
      {"file:///etc", nullptr},
      {"mooc1.chaoxing.com", nullptr},
      {"https://mooc1.chaoxing.com/mooc-ans", nullptr},
      {"https://mooc1.chaoxing.com?x=1", nullptr},
      {"https://user@mooc1.chaoxing.com", nullptr},
      {"http://", nullptr},
  };
  ScopedSetting origin("CHAOXING_ORIGIN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    origin.set(c.setting);
    if (c.expected) {
      EXPECT_EQ(PLATFORM_ORIGIN(), c.expected);
      EXPECT_EQ(RICH_SUBTITLE_URL(), std::string(c.expected) + "/mooc-ans/richvideo/subtitle");
    } else {
      EXPECT_THROW(PLATFORM_ORIGIN(), SettingError);
    }
  }
}
