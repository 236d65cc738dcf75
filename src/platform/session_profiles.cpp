#include "platform/session_profiles.hpp"

#include "common/console.hpp"
#include "platform/endpoints.hpp"

namespace {

std::vector<std::string> cookie_scope_urls() {
  return {PLATFORM_ORIGIN() + "/", read_setting("COURSE_URL")};
}

}  // namespace

HttpSession make_course_page_session(const std::string& course_url, const CookieMap& cookies) {
  HttpSession session(BROWSER_USER_AGENT, course_url);
  if (!cookies.empty()) {
    session.add_cookies(cookies, cookie_scope_urls());
  }
  return session;
}

HttpSession make_platform_session() {
  HttpSession session(BROWSER_USER_AGENT, PLATFORM_ORIGIN() + "/");
  const CookieMap cookies = load_cookie_from_env();
  if (cookies.empty()) {
    print_line("[WARN] No cookies provided. Requests may fail if authentication is required.");
    return session;
  }
  session.add_cookies(cookies, cookie_scope_urls());
  print_line("[INFO] Loaded " + std::to_string(cookies.size()) + " cookies from environment");
  return session;
}
