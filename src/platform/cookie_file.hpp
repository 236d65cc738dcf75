// Cookies files in the Netscape format, as browser extensions export them ("cookies.txt"): the
// only Netscape text the program reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "http/cookies.hpp"

struct CookieFile {
  std::vector<CookieRecord> cookies;  // what a cookie jar may take
  std::size_t expired = 0;            // cookies left out because they expired before `now`
  std::size_t public_suffix = 0;      // cookies left out because their domain is a public suffix
  std::size_t other_lines = 0;        // lines that are neither cookies, comments nor blank
  bool json = false;                  // the text is JSON, as some extensions export cookies
};

/// The cookie of one line in the Netscape format, the format of libcurl's jar and of the
/// "cookies.txt" files browser extensions export: seven tab-separated fields (domain, a leading
/// "." dropped; TRUE when it goes to the hosts under the domain too; path; TRUE when only for
/// https; expiry in seconds since 1970, 0 for the run; name; value), the flags TRUE or FALSE in any
/// letter case, and "#HttpOnly_" allowed before the domain; absent for anything else (comments,
/// blank and broken lines).
std::optional<CookieRecord> parse_cookie_line(std::string_view line);

/// The cookies of a cookies file that a cookie jar can take (parse_cookie_line; other "#" lines are
/// comments); lines it cannot use are skipped, cookies whose expiry is before `now` are counted
/// and left out, and so are cookies for a public suffix (".co.uk", ".github.io"), which would go
/// to every site under it. Lines of anything else are counted, and a text that starts with "[" or
/// "{" is taken for JSON.
CookieFile parse_cookie_file(std::string_view text, std::int64_t now);
