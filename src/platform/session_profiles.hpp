// The two kinds of session the program makes: one for downloading the course page, one for every
// request to the platform after start-up.
#pragma once
#include <chrono>
#include <string>

#include "platform/http_session.hpp"
#include "platform/settings.hpp"

inline constexpr char BROWSER_USER_AGENT[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/127.0 Safari/537.36";
inline constexpr std::chrono::seconds COURSE_PAGE_TIMEOUT{15};
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{10};

/// A session with the course URL as Referer and `cookies` (when any) scoped to the platform and
/// to the course URL's host. Prints nothing.
HttpSession make_course_page_session(const std::string& course_url, const CookieMap& cookies);

/// A session with the platform as Referer and the cookie map from the environment, scoped to the
/// platform and to the course URL's host; prints how many cookies it loaded, or warns that there
/// are none.
HttpSession make_platform_session();
