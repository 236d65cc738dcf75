// A test fixture for platform client code: a fake platform that the settings point at, a fresh
// working folder, and a platform session.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/http_session.hpp"
#include "platform/endpoints.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

/// An environment that holds `values` alone.
inline Environment environment_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

/// Limits short enough that a test waiting out a stall stays quick.
inline constexpr RequestLimits TEST_LIMITS{std::chrono::seconds(2), std::chrono::seconds(20),
                                           std::size_t{64} << 20};

/// What `action` printed on standard output.
template <typename Action>
std::string stdout_of(Action&& action) {
  testing::internal::CaptureStdout();
  try {
    action();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

class PlatformFixture : public ::testing::Test {
 protected:
  /// Settings from `values` and the folder's `.env`, aimed at the fake platform.
  Settings settings_with(std::map<std::string, std::string> values) const {
    values.emplace("CHAOXING_ORIGIN", platform.origin());
    return load_settings(folder.path() / ".env", environment_of(std::move(values)));
  }

  /// The requests recorded after the first `skip` ones.
  std::vector<RecordedRequest> requests_after(std::size_t skip) const {
    std::vector<RecordedRequest> all = platform.requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end()};
  }

  // Declared in the order they must be made; they end in reverse.
  HttpGlobal http_global_;
  FakePlatform platform;
  TempDir folder;
  ScopedWorkingDir working_dir_{folder.path()};
  Settings settings = settings_with({});
  Endpoints endpoints = make_endpoints(settings.origin);
  HttpSession session{SessionOptions{BROWSER_USER_AGENT, platform.origin(), TEST_LIMITS, {}}};
};
