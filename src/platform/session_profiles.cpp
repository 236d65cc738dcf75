#include "platform/session_profiles.hpp"

#include <string>
#include <vector>

namespace {

std::vector<std::string> cookie_scope_urls(const Settings& settings) {
  return {settings.origin + "/", settings.course_url};
}

}  // namespace

HttpSession make_course_page_session(const Settings& settings, const CookieMap& cookies,
                                     const RequestLimits& limits) {
  HttpSession session({BROWSER_USER_AGENT, settings.course_url, limits, settings.transport});
  if (!cookies.empty()) {
    session.add_cookies(cookies, cookie_scope_urls(settings));
  }
  static_cast<void>(session.add_cookie_lines(settings.cookie_file_lines));
  return session;
}

PlatformSession make_platform_session(const Settings& settings, const CookieMap& cookies,
                                      const RequestLimits& limits) {
  PlatformSession made{
      HttpSession({BROWSER_USER_AGENT, settings.origin + "/", limits, settings.transport})};
  if (!cookies.empty()) {
    made.session.add_cookies(cookies, cookie_scope_urls(settings));
    made.string_cookies = cookies.size();
  }
  made.file_cookies = made.session.add_cookie_lines(settings.cookie_file_lines);
  return made;
}
