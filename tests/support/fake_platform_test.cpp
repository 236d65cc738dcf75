#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Windows has no setenv; an empty value there removes the variable.
void set_variable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
#endif
}

// A platform keeps requests off any proxy while it runs, and leaves the proxy settings of the
// test process as it found them, so a later test sees its own.
TEST(FakePlatform, SetsNoProxyWhileItRunsAndRestoresItAfter) {
  const std::optional<std::string> lower_before = variable("no_proxy");
  const std::optional<std::string> upper_before = variable("NO_PROXY");
  struct Case {
    const char* why;
    std::optional<std::string> lower;
    std::optional<std::string> upper;
  };
  const Case cases[] = {
      {"both unset", std::nullopt, std::nullopt},
      {"both set alike", "example.org", "example.org"},
#ifndef _WIN32  // Windows' variable names ignore case: there the two are one variable
      {"both set", "example.org", "example.net"},
      {"only the lower-case one set", "example.org", std::nullopt},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    set_variable("no_proxy", c.lower);
    set_variable("NO_PROXY", c.upper);
    {
      const FakePlatform outer;
      { const FakePlatform inner; }
      EXPECT_EQ(variable("no_proxy"), "127.0.0.1,localhost") << "while the outer one runs";
      EXPECT_EQ(variable("NO_PROXY"), "127.0.0.1,localhost");
    }
    EXPECT_EQ(variable("no_proxy"), c.lower);
    EXPECT_EQ(variable("NO_PROXY"), c.upper);
  }
  set_variable("no_proxy", lower_before);
  set_variable("NO_PROXY", upper_before);
}

}  // namespace
