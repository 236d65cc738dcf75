// The two kinds of session the program makes: one for downloading the course page, one for every
// request to the platform after start-up.
#pragma once
#include <chrono>
#include <cstddef>

#include "http/http_session.hpp"
#include "platform/settings.hpp"
#include "util/limits.hpp"

inline constexpr char BROWSER_USER_AGENT[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/127.0 Safari/537.36";

inline constexpr RequestLimits COURSE_PAGE_LIMITS{std::chrono::seconds(15),
                                                  std::chrono::seconds(300), MAX_COURSE_PAGE_BYTES};
inline constexpr RequestLimits PLATFORM_LIMITS{std::chrono::seconds(10), std::chrono::seconds(120),
                                               MAX_ANSWER_BYTES};

/// A session with the course URL as Referer and `cookies` (when any) scoped to the platform and
/// to the course URL's host, and the cookies file's cookies with their own domains.
HttpSession make_course_page_session(const Settings& settings, const CookieMap& cookies,
                                     const RequestLimits& limits = COURSE_PAGE_LIMITS);

/// The platform session and how many cookies went into it.
struct PlatformSession {
  HttpSession session;
  std::size_t string_cookies = 0;  // from the cookie string
  std::size_t file_cookies = 0;    // from the cookies file, when one is set
  // Left out because the jar was full (MAX_JAR_COOKIES): of the cookie string's scoped cookies,
  // and of the cookies file's.
  std::size_t string_cookies_past_cap = 0;
  std::size_t file_cookies_past_cap = 0;
};

/// A session with the platform as Referer and `cookies` scoped to the platform and to the course
/// URL's host, then the cookies file's cookies with their own domains. Prints nothing.
PlatformSession make_platform_session(const Settings& settings, const CookieMap& cookies,
                                      const RequestLimits& limits = PLATFORM_LIMITS);
