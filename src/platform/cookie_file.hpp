// Cookies files in the Netscape format, as browser extensions export them ("cookies.txt").
#pragma once
#include <string>
#include <string_view>
#include <vector>

/// The cookie lines of a cookies file that a cookie jar can take: seven tab-separated fields
/// (domain, subdomains flag, path, secure flag, expiry, name, value) with a domain and a name;
/// "#HttpOnly_" before the domain is kept, other "#" lines are comments. Lines it cannot use are
/// skipped.
std::vector<std::string> parse_cookie_file(std::string_view text);
