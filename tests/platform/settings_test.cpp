#include "platform/settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/platform_fixture.hpp"

namespace {

TEST(ParseCookieString, FollowsTheFragmentRules) {
  struct Case {
    const char* why;
    std::string raw;
    CookieMap expected;
  };
  const Case cases[] = {
      {"two cookies in order", "a=1; b=2", {{"a", "1"}, {"b", "2"}}},
      {"empty fragments and one without = skipped", "a=1;;  ; b", {{"a", "1"}}},
      {"value keeps later =", "tok=x=y", {{"tok", "x=y"}}},
      {"later duplicate replaces", "a=1; a=2", {{"a", "2"}}},
      {"duplicate keeps first position", "a=1; b=2; a=3", {{"a", "3"}, {"b", "2"}}},
      {"name and value trimmed", " a = 1 ", {{"a", "1"}}},
      {"empty name", "=x", {{"", "x"}}},
      {"empty value", "a=;b", {{"a", ""}}},
      {"trailing semicolon", "a=1;", {{"a", "1"}}},
      {"empty", "", {}},
      {"white space alone", " \t\n", {}},
      {"no fragment with =", "a; b", {}},
      {"wide white space trimmed",
       "\u3000a\u00a0=\u20021\u2028; b=2\u3000",
       {{"a", "1"}, {"b", "2"}}},
      {"invalid UTF-8 kept", "a=\xff ;b=\xe4\xb8", {{"a", "\xff"}, {"b", "\xe4\xb8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_cookie_string(c.raw), c.expected);
  }
}

TEST(ParseDotenv, ReadsTheUsualSyntax) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<DotenvEntry> expected;
  };
  const Case cases[] = {
      {"plain lines", "A=1\nB=two\n", {{"A", "1"}, {"B", "two"}}},
      {"no final line end", "A=1", {{"A", "1"}}},
      {"export prefix", "export A=1\nexport\tB=2", {{"A", "1"}, {"B", "2"}}},
      {"export as a name", "export=1\nexport =2", {{"export", "1"}, {"export", "2"}}},
      {"blank and comment lines", "\n  \n# A=1\n  # B=2\nC=3", {{"C", "3"}}},
      {"white space around name and =", "  A  =  1  \n\tB\t=\t2\t", {{"A", "1"}, {"B", "2"}}},
      {"name characters", "_a.B9=1\n9A=2\nA-B=3\nA B=4", {{"_a.B9", "1"}}},
      {"empty values", "A=\nB=''\nC=\"\"", {{"A", ""}, {"B", ""}, {"C", ""}}},
      {"= inside value", "COOKIE=a=1; b=2", {{"COOKIE", "a=1; b=2"}}},
      {"# without white space before it is text", "A=b#c", {{"A", "b#c"}}},
      {"# after white space is a comment",
       "A=b #c\nB=x\t# y\nC= #z",
       {{"A", "b"}, {"B", "x"}, {"C", ""}}},
      {"# at the start of a value is text", "A=#c", {{"A", "#c"}}},
      {"unquoted values trimmed with the wide set", "A=\u3000b c\u00a0", {{"A", "b c"}}},
      {"single quotes literal", R"(A='x \n "y" # z  ')", {{"A", R"(x \n "y" # z  )"}}},
      {"double quote escapes", R"(A="1\n2\t3\"4\\5")", {{"A", "1\n2\t3\"4\\5"}}},
      {"other escapes kept as written", R"(A="\x\$\'")", {{"A", R"(\x\$\')"}}},
      {"escaped backslash before quote", R"(A="x\\" )", {{"A", "x\\"}}},
      {"double quotes keep # and white space", "A=\" b # c \"", {{"A", " b # c "}}},
      {"comment after closing quote", "A=\"b\" # c\nB='d'#e", {{"A", "b"}, {"B", "d"}}},
      {"text after closing quote skips the line", "A=\"b\" c\nB=2", {{"B", "2"}}},
      {"double quotes span lines", "A=\"1\n2\"\nB=3", {{"A", "1\n2"}, {"B", "3"}}},
      {"unclosed quote skips its line only", "A=\"1\nB=2\nC='3", {{"B", "2"}}},
      {"line without =", "A\nB 1\nC=3", {{"C", "3"}}},
      {"byte-order mark", "\uFEFFA=1", {{"A", "1"}}},
      {"CR LF line ends", "A=1\r\nB=\"x\r\ny\"\r\n", {{"A", "1"}, {"B", "x\ny"}}},
      {"repeated name kept twice", "A=1\nA=2", {{"A", "1"}, {"A", "2"}}},
      {"invalid UTF-8 survives", "A= \xff \nB=2", {{"A", "\xff"}, {"B", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<DotenvEntry> entries = parse_dotenv(c.text);
    ASSERT_EQ(entries.size(), c.expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].name, c.expected[i].name);
      EXPECT_EQ(entries[i].value, c.expected[i].value);
    }
  }
}

// Runs each test in a fresh temporary working folder.
class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "settings_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  ~SettingsFile() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  static void write_dotenv(const std::string& text) {
    std::ofstream(".env", std::ios::binary) << text;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

std::string env_or_unset(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? "<unset>" : value;
}

TEST_F(SettingsFile, EnvironmentWinsOverDotenv) {
  ScopedSetting kept("COURSESUBS_TEST_KEPT");
  ScopedSetting added("COURSESUBS_TEST_ADDED");
  ScopedSetting twice("COURSESUBS_TEST_TWICE");
  kept.set("from environment");
  write_dotenv(
      "COURSESUBS_TEST_KEPT=from file\n"
      "COURSESUBS_TEST_ADDED=\" from file \"\n"
      "COURSESUBS_TEST_TWICE=first\n"
      "COURSESUBS_TEST_TWICE=second\n");
  load_settings();
  EXPECT_EQ(env_or_unset("COURSESUBS_TEST_KEPT"), "from environment");
  EXPECT_EQ(env_or_unset("COURSESUBS_TEST_ADDED"), " from file ");
  EXPECT_EQ(env_or_unset("COURSESUBS_TEST_TWICE"), "second");
  EXPECT_EQ(read_setting("COURSESUBS_TEST_ADDED"), "from file");
}

TEST_F(SettingsFile, MissingDotenvChangesNothing) {
  ScopedSetting set("COURSESUBS_TEST_SET");
  ScopedSetting unset("COURSESUBS_TEST_UNSET");
  set.set("value");
  EXPECT_NO_THROW(load_settings());
  EXPECT_EQ(env_or_unset("COURSESUBS_TEST_SET"), "value");
  EXPECT_EQ(env_or_unset("COURSESUBS_TEST_UNSET"), "<unset>");
}

TEST_F(SettingsFile, UnreadableDotenvThrowsButCookiesStillLoad) {
  ScopedSetting cookie("COURSESUBS_TEST_COOKIE");
  cookie.set("a=1; b=2");
  std::filesystem::create_directory(".env");
  try {
    load_settings();
    ADD_FAILURE() << "load_settings did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(".env"), std::string::npos) << e.what();
  }
  EXPECT_EQ(load_cookie_from_env("COURSESUBS_TEST_COOKIE"), (CookieMap{{"a", "1"}, {"b", "2"}}));
}

TEST_F(SettingsFile, CookieComesFromDotenvWhenNotInEnvironment) {
  ScopedSetting cookie("COURSESUBS_TEST_COOKIE");
  write_dotenv("COURSESUBS_TEST_COOKIE='a=1; a=2;c = 3'\n");
  EXPECT_EQ(load_cookie_from_env("COURSESUBS_TEST_COOKIE"), (CookieMap{{"a", "2"}, {"c", "3"}}));
  EXPECT_EQ(load_cookie_from_env("COURSESUBS_TEST_NO_SUCH_COOKIE"), CookieMap{});
}

TEST(ReadSetting, TrimsWhiteSpace) {
  struct Case {
    const char* why;
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const Case cases[] = {
      {"unset", nullptr, ""},
      {"plain", "https://x/y", "https://x/y"},
      {"wide white space", "\u3000\t https://x/y \u00a0\u205f", "https://x/y"},
      {"white space alone", " \u2028 ", ""},
      {"invalid UTF-8 trims ASCII white space", " \xff x\t", "\xff x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScopedSetting setting("COURSESUBS_TEST_SETTING");
    if (c.value != nullptr) {
      setting.set(c.value);
    }
    EXPECT_EQ(read_setting("COURSESUBS_TEST_SETTING"), c.expected);
  }
}

}  // namespace
