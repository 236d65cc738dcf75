#include "platform/session_profiles.hpp"

#include <string>
#include <vector>

#include "util/console.hpp"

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

HttpSession make_platform_session(const Settings& settings, const CookieMap& cookies,
                                  const RequestLimits& limits) {
  HttpSession session({BROWSER_USER_AGENT, settings.origin + "/", limits, settings.transport});
  if (cookies.empty()) {
    print_line("[WARN] No cookies provided. Requests may fail if authentication is required.");
  } else {
    session.add_cookies(cookies, cookie_scope_urls(settings));
    print_line("[INFO] Loaded " + std::to_string(cookies.size()) + " cookies from environment");
  }
  if (!settings.cookie_file.empty()) {
    const std::size_t taken = session.add_cookie_lines(settings.cookie_file_lines);
    print_line("[INFO] Loaded " + std::to_string(taken) + " cookies from " + settings.cookie_file);
  }
  return session;
}
