// The platform's origin and the endpoint URLs formed from it.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr std::string_view DEFAULT_PLATFORM_ORIGIN = "https://mooc1.chaoxing.com";

/// A setting that cannot be used; the run ends before any request.
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The platform origin: the setting CHAOXING_ORIGIN when set, else the real platform, without a
/// trailing slash. Throws SettingError when the setting is not an http or https origin.
std::string PLATFORM_ORIGIN();

std::string CARDS_URL();
std::string RICH_ALLSUBTITLE_URL();
std::string RICH_SUBTITLE_URL();
std::string EDITOR_SUBTITLE_URL();
