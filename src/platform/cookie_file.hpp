// Cookies files in the Netscape format, as browser extensions export them ("cookies.txt").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CookieFileLines {
  std::vector<std::string> lines;  // what a cookie jar takes, as written
  std::size_t expired = 0;         // cookies left out because they expired before `now`
  std::size_t public_suffix = 0;   // cookies left out because their domain is a public suffix
  std::size_t other_lines = 0;     // lines that are neither cookies, comments nor blank
  bool json = false;               // the text is JSON, as some extensions export cookies
};

/// The cookie lines of a cookies file that a cookie jar can take (parse_cookie_line: seven
/// tab-separated fields with a domain and a name; "#HttpOnly_" before the domain is kept, other "#"
/// lines are comments); lines it cannot use are skipped, cookies whose expiry (seconds since 1970;
/// 0 for a session cookie) is before `now` are counted and left out, and so are cookies for a
/// public suffix (".co.uk", ".github.io"), which would go to every site under it. Lines of anything
/// else are counted, and a text that starts with "[" or "{" is taken for JSON.
CookieFileLines parse_cookie_file(std::string_view text, std::int64_t now);
