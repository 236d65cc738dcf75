// A test fixture for platform client code: a fake platform that the program's origin setting points
// at, a fresh working folder, the course settings unset, and a platform session.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_session.hpp"
#include "platform/session_profiles.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

/// Unsets an environment variable for one test and restores its earlier state afterwards.
class ScopedSetting {
 public:
  explicit ScopedSetting(const char* name) : name_(name) {
    if (const char* value = getenv(name)) {
      saved_ = value;
    }
    unsetenv(name);
  }
  ~ScopedSetting() {
    set(saved_ ? saved_->c_str() : nullptr);
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

  /// Sets the variable to `value`, or unsets it for nullptr.
  void set(const char* value) {
    if (value != nullptr) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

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
  PlatformFixture() {
    origin.set(platform.origin().c_str());
  }

  /// The requests recorded after the first `skip` ones.
  std::vector<RecordedRequest> requests_after(std::size_t skip) const {
    std::vector<RecordedRequest> all = platform.requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end()};
  }

  // Declared in the order they must be made; they end in reverse.
  CurlGlobal curl_;
  FakePlatform platform;
  TempDir folder;
  ScopedWorkingDir working_dir_{folder.path()};
  ScopedSetting origin{"CHAOXING_ORIGIN"};
  ScopedSetting clazzid{"CHAOXING_CLAZZID"};
  ScopedSetting courseid{"CHAOXING_COURSEID"};
  ScopedSetting cpi{"CHAOXING_CPI"};
  HttpSession session{BROWSER_USER_AGENT, platform.origin()};
};
