#include "platform/endpoints.hpp"

#include <gtest/gtest.h>

#include "platform/settings.hpp"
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    std::map<std::string, std::string> values;
    if (c.setting != nullptr) {
      values["CHAOXING_ORIGIN"] = c.setting;
    }
    const Environment environment = environment_of(values);
    if (c.expected) {
      const Settings settings = load_settings("no-such-folder/.env", environment);
      EXPECT_EQ(settings.origin, c.expected);
      const Endpoints endpoints = make_endpoints(settings.origin);
      EXPECT_EQ(endpoints.cards_url, c.expected + std::string(CARDS_PATH));
      EXPECT_EQ(endpoints.rich_allsubtitle_url, c.expected + std::string(RICH_ALLSUBTITLE_PATH));
      EXPECT_EQ(endpoints.rich_subtitle_url, c.expected + std::string(RICH_SUBTITLE_PATH));
      EXPECT_EQ(endpoints.editor_subtitle_url, c.expected + std::string(EDITOR_SUBTITLE_PATH));
    } else {
      EXPECT_THROW(load_settings("no-such-folder/.env", environment), SettingError);
    }
  }
}

TEST(PlatformOrigin, NeverShowsAPasswordInItsDiagnostic) {
  try {
    load_settings("no-such-folder/.env",
                  environment_of({{"CHAOXING_ORIGIN", "https://me:hunter2@mooc1.chaoxing.com/x"}}));
    ADD_FAILURE() << "accepted";
  } catch (const SettingError& error) {
    EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("https://me:***@mooc1"), std::string::npos)
        << error.what();
  }
}
