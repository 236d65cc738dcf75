/*
 * Builds the two sessions from settings, a cookie map and limits, with the same user agent and
 * transport but different Referers. Both fill their jar in the same order: the cookie string's
 * cookies, then the cookies file's. Only the platform session comes with counts of what went in
 * and what the cap kept out.
 */
#include "platform/session_profiles.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The cookie string goes to the platform's site and to the course URL's own host; over https
// alone when the platform is served so, as the browser it was copied from keeps it.
std::vector<CookieTarget> cookie_targets(const Settings& settings) {
  // The origin is held without a trailing slash, so one is added here.
  return {{settings.origin + "/", true}, {settings.course_url, false}};
}

bool is_secure_platform(const Settings& settings) {
  return settings.origin.starts_with("https://");
}

std::size_t sendable_count(const CookieMap& cookies) {
  return static_cast<std::size_t>(std::count_if(cookies.begin(), cookies.end(), [](const auto& c) {
    return is_sendable_cookie(c.first, c.second);
  }));
}

}  // namespace

HttpSession make_course_page_session(const Settings& settings, const CookieMap& cookies,
                                     const RequestLimits& limits) {
  HttpSession session({BROWSER_USER_AGENT, settings.course_url, limits, settings.transport});
  if (!cookies.empty()) {
    // Counts are dropped here; make_platform_session returns them.
    static_cast<void>(
        session.add_cookies(cookies, cookie_targets(settings), is_secure_platform(settings)));
  }
  static_cast<void>(session.add_cookies(settings.cookie_file_cookies));
  return session;
}

PlatformSession make_platform_session(const Settings& settings, const CookieMap& cookies,
                                      const RequestLimits& limits) {
  PlatformSession made{
      HttpSession({BROWSER_USER_AGENT, settings.origin + "/", limits, settings.transport})};
  if (!cookies.empty()) {
    made.string_cookies_past_cap =
        made.session.add_cookies(cookies, cookie_targets(settings), is_secure_platform(settings));
    made.string_cookies = sendable_count(cookies) - made.string_cookies_past_cap;
  }
  // Added last, so the file's cookies get the room the string's left under the cap.
  const HttpSession::CookiesTaken file = made.session.add_cookies(settings.cookie_file_cookies);
  made.file_cookies = file.taken;
  made.file_cookies_past_cap = file.past_cap;
  return made;
}
