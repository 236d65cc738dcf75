/*
 * Decides which cookies the jar keeps and which of them a request carries. A cookie enters as a
 * ready record through add or as a Set-Cookie line through set_from_header; both build a Cookie,
 * make the checks that need their own input, and hand it to store, which applies the common rules
 * and changes cookies_. header_for reads the same vector and leaves it as it is. The caller passes
 * the current time in, so expiry is judged against that value and not against a clock read here.
 */
#include "http/cookie_jar.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "http/cookies.hpp"
#include "util/text.hpp"

namespace {

// Bounds a cookie, as browsers bound theirs.
constexpr std::size_t MAX_COOKIE_BYTES = 4096;  // name and value together

// Gives at least one field, even for empty text, so a caller may read the first without a check;
// "a;" gives "a" and an empty field.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return fields;
    }
    text.remove_prefix(at + 1);
  }
}

// HTTP's optional white space: spaces and tabs.
std::string_view trim_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "/docs" covers "/docs" and "/docs/a" but not "/docsx". The sizes are compared before the index
// is used, since equal paths have no character there.
bool path_matches(const std::string& request_path, const std::string& cookie_path) {
  if (!request_path.starts_with(cookie_path)) {
    return false;
  }
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
         request_path[cookie_path.size()] == '/';
}

// The folder of the request's path: where a cookie set without a Path goes.
std::string default_path(const std::string& request_path) {
  // "/a/b" gives "/a"; "/a" has its one slash at 0 and gives "/".
  const std::size_t slash = request_path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return "/";
  }
  return request_path.substr(0, slash);
}

// libcurl's secure context: https, or a host that never leaves the machine.
bool is_secure_origin(const Url& url) {
  const UrlParts parts = url.parts();
  return parts.scheme == "https" || parts.host == "localhost" || parts.host == "127.0.0.1" ||
         parts.host == "[::1]";
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// `prefix` must be in lower case, since `text` alone is lowered before they are compared.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// Digits, letters and the colon (0x3A) lie outside these ranges, so "08:49:37" stays one token
// while "06-Nov-94" splits into three.
bool is_cookie_date_delimiter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40) ||
         (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

// The number of 1 to `max_digits` digits that `token` starts with, when no digit follows them.
std::optional<int> leading_number(std::string_view token, std::size_t max_digits) {
  std::size_t digits = 0;
  while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') {
    ++digits;
  }
  // The whole run of digits is counted, so "1994" with a limit of 2 gives nothing rather than 19,
  // while "6th" gives 6.
  if (digits == 0 || digits > max_digits) {
    return std::nullopt;
  }
  int value = 0;
  std::from_chars(token.data(), token.data() + digits, value);
  return value;
}

// "hh:mm:ss", each part one or two digits, anything but a digit after it.
std::optional<std::array<int, 3>> parse_time_token(std::string_view token) {
  std::array<int, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The search gives npos when digits run to the end; min turns that into the length. Ranges are
    // not checked here: "99:99:99" passes, and parse_cookie_date refuses it.
    const std::size_t digits = std::min(token.find_first_not_of("0123456789"), token.size());
    if (digits == 0 || digits > 2) {
      return std::nullopt;
    }
    std::from_chars(token.data(), token.data() + digits, parts[i]);
    token.remove_prefix(digits);
    if (i + 1 < parts.size()) {
      if (!token.starts_with(':')) {
        return std::nullopt;
      }
      token.remove_prefix(1);
    }
  }
  return parts;
}

// The first three letters decide: "November" gives 11.
std::optional<unsigned> month_of(std::string_view token) {
  static constexpr std::array<std::string_view, 12> MONTHS{
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (unsigned i = 0; i < MONTHS.size(); ++i) {
    if (starts_with_ignoring_case(token, MONTHS[i])) {
      return i + 1;
    }
  }
  return std::nullopt;
}

// Unix seconds as written in a cookie line; absent unless a whole, optionally negative, number.
std::optional<long long> parse_seconds(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for long long also gives nothing; set_from_header then ignores that
  // Max-Age, and an Expires beside it still counts.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// `now` plus `seconds`, kept within what the clock can hold.
CookieTime later_by(CookieTime now, long long seconds) {
  // Keeps the sum at or below half the int64 maximum, so a huge `seconds` is cut down instead of
  // overflowing. The lower end is not bounded: the caller handles zero and less itself.
  const long long limit =
      std::numeric_limits<std::int64_t>::max() / 2 - now.time_since_epoch().count();
  return now + std::chrono::seconds(std::min(seconds, limit));
}

}  // namespace

// Each token is offered to the slots still empty, in the order time, day, month, year, and the
// first that accepts it takes it. In "Sun, 06 Nov 1994 08:49:37 GMT", "06" is the day, "1994" has
// too many digits for a day and becomes the year, and "Sun" and "GMT" fit nowhere and are skipped.
// The order matters for "06-Nov-94": 94 reaches the year because 06 has already filled the day.
std::optional<CookieTime> parse_cookie_date(std::string_view text) {
  std::optional<std::array<int, 3>> time;
  std::optional<int> day;
  std::optional<unsigned> month;
  std::optional<int> year;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_cookie_date_delimiter(text[pos])) {
      ++pos;
    }
    const std::size_t start = pos;
    while (pos < text.size() && !is_cookie_date_delimiter(text[pos])) {
      ++pos;
    }
    const std::string_view token = text.substr(start, pos - start);
    // Delimiters at the end of the text leave an empty token, after which the loop ends.
    if (token.empty()) {
      continue;
    }
    if (!time && (time = parse_time_token(token))) {
      continue;
    }
    if (!day && (day = leading_number(token, 2))) {
      continue;
    }
    if (!month && (month = month_of(token))) {
      continue;
    }
    if (!year) {
      const std::optional<int> number = leading_number(token, 4);
      if (number && token.find_first_not_of("0123456789") >= 2) {
        year = number;
      }
    }
  }
  if (!time || !day || !month || !year) {
    return std::nullopt;
  }
  // Two-digit years turn at 70: 94 is 1994, 70 is 1970 and 69 is 2069. A year such as 150 stays as
  // it is and fails the 1601 check below.
  int full_year = *year;
  if (full_year >= 70 && full_year <= 99) {
    full_year += 1900;
  } else if (full_year >= 0 && full_year <= 69) {
    full_year += 2000;
  }
  const auto [hour, minute, second] = *time;
  const std::chrono::year_month_day date{std::chrono::year(full_year), std::chrono::month(*month),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // The tokens were checked for their digits but not their range: ok() refuses day 0 and 31
  // February, and a leap second written as 60 is refused too.
  if (full_year < 1601 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

bool CookieJar::add(const CookieRecord& record, CookieTime now) {
  if (record.domain.empty()) {
    return false;
  }
  Cookie cookie;
  cookie.domain = ascii_lower(record.domain);
  // The flag decides, as for libcurl; a leading "." goes with "TRUE" in the files browsers write.
  cookie.include_subdomains = record.include_subdomains;
  cookie.path = record.path.starts_with('/') ? record.path : std::string("/");
  cookie.secure = record.secure;
  // 0 means a session cookie and leaves `expires` absent. A past time is refused here, before
  // store, so an expired record does not remove a held cookie as an expired Set-Cookie does.
  if (record.expires != 0) {
    cookie.expires = CookieTime(std::chrono::seconds(record.expires));
    if (*cookie.expires <= now) {
      return false;
    }
  }
  cookie.name = record.name;
  cookie.value = record.value;
  return store(std::move(cookie), now);
}

bool CookieJar::set_from_header(const Url& url, std::string_view header, CookieTime now) {
  const std::vector<std::string_view> parts = split(header, ';');
  // The first "=" alone separates name from value, so "a=b=c" sets a to "b=c". An empty name gets
  // through here and is refused by store.
  const std::size_t equals = parts[0].find('=');
  if (equals == std::string_view::npos) {
    return false;
  }
  const std::string host = url.parts().host;
  Cookie cookie;
  cookie.name = trim_spaces(parts[0].substr(0, equals));
  cookie.value = trim_spaces(parts[0].substr(equals + 1));
  cookie.domain = host;
  cookie.path = default_path(url.path());
  std::optional<CookieTime> expires;
  std::optional<CookieTime> max_age;
  std::optional<std::string> domain;
  // A repeated attribute replaces the earlier one, but an Expires or Max-Age that cannot be read
  // leaves the earlier value standing.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t at = parts[i].find('=');
    const std::string name = ascii_lower(trim_spaces(parts[i].substr(0, at)));
    const std::string_view value =
        at == std::string_view::npos ? std::string_view() : trim_spaces(parts[i].substr(at + 1));
    if (name == "expires") {
      if (const std::optional<CookieTime> date = parse_cookie_date(value)) {
        expires = date;
      }
    } else if (name == "max-age") {
      const std::optional<long long> seconds = parse_seconds(value);
      if (seconds) {
        // Zero or less becomes the earliest time there is, which store sees as expired, so it
        // drops the held cookie.
        max_age = *seconds <= 0 ? CookieTime::min() : later_by(now, *seconds);
      }
    } else if (name == "domain" && !value.empty()) {
      domain = ascii_lower(value.starts_with('.') ? value.substr(1) : value);
    } else if (name == "path") {
      cookie.path = value.starts_with('/') ? std::string(value) : default_path(url.path());
    } else if (name == "secure") {
      cookie.secure = true;
    }
  }
  // Max-Age wins over Expires whichever comes first in the header.
  cookie.expires = max_age ? max_age : expires;
  if (domain && *domain != host) {
    // A Domain must cover the host and lie within its registrable domain: never a public suffix.
    const CookieScope scope = cookie_scope(host);
    if (!domain_matches(host, *domain) || !scope.include_subdomains ||
        !domain_matches(*domain, scope.domain)) {
      return false;
    }
    cookie.domain = *domain;
    cookie.include_subdomains = true;
  } else if (domain) {
    // The host named as the Domain: its subdomains too, unless it is an address, a single label or
    // a public suffix.
    cookie.include_subdomains = cookie_scope(host).include_subdomains;
  }
  const bool secure_origin = is_secure_origin(url);
  if (cookie.secure && !secure_origin) {
    return false;
  }
  // An origin that is not secure leaves alone a secure cookie of the same name that covers it.
  if (!secure_origin) {
    // Domains are compared both ways, since either cookie may be the wider one, but paths one way:
    // a secure cookie at "/login" blocks a new one at "/login/en", not one at "/".
    const bool shadows = std::any_of(cookies_.begin(), cookies_.end(), [&](const Cookie& held) {
      return held.secure && held.name == cookie.name &&
             (domain_matches(held.domain, cookie.domain) ||
              domain_matches(cookie.domain, held.domain)) &&
             path_matches(cookie.path, held.path);
    });
    if (shadows) {
      return false;
    }
  }
  return store(std::move(cookie), now);
}

// The last step of add and set_from_header. The refusals come before anything is erased, so a
// cookie that breaks a rule leaves the jar untouched.
bool CookieJar::store(Cookie cookie, CookieTime now) {
  if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > MAX_COOKIE_BYTES ||
      has_control_character(cookie.name) || has_control_character(cookie.value)) {
    return false;
  }
  // The prefixes' promises, which libcurl checks as browsers do.
  if (starts_with_ignoring_case(cookie.name, "__secure-") && !cookie.secure) {
    return false;
  }
  if (starts_with_ignoring_case(cookie.name, "__host-") &&
      (!cookie.secure || cookie.include_subdomains || cookie.path != "/")) {
    return false;
  }
  // Expired cookies go before full() is asked, so they do not take room from a new one.
  std::erase_if(cookies_,
                [now](const Cookie& held) { return held.expires && *held.expires <= now; });
  // Name, domain and path identify a cookie; a change in its value, Secure flag or subdomain flag
  // replaces the held one.
  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& held) {
    return held.name == cookie.name && held.domain == cookie.domain && held.path == cookie.path;
  });
  const bool expired = cookie.expires && *cookie.expires <= now;
  if (same != cookies_.end()) {
    // The replacement keeps its predecessor's place among paths of equal length in header_for.
    cookie.order = same->order;
    if (expired) {
      cookies_.erase(same);
    } else {
      *same = std::move(cookie);
    }
    return true;
  }
  // A new cookie that is already expired has nothing to drop and counts as done (true); a full jar
  // is a refusal (false).
  if (expired || full()) {
    return expired;
  }
  cookie.order = next_order_++;
  cookies_.push_back(std::move(cookie));
  return true;
}

std::string CookieJar::header_for(const Url& url, CookieTime now) const {
  const std::string host = url.parts().host;
  const bool secure_origin = is_secure_origin(url);
  // Pointers into cookies_ stay valid because nothing here changes the vector; expired cookies are
  // skipped, not erased.
  std::vector<const Cookie*> sent;
  for (const Cookie& cookie : cookies_) {
    const bool host_fits =
        cookie.include_subdomains ? domain_matches(host, cookie.domain) : host == cookie.domain;
    if (host_fits && path_matches(url.path(), cookie.path) && (!cookie.secure || secure_origin) &&
        !(cookie.expires && *cookie.expires <= now)) {
      sent.push_back(&cookie);
    }
  }
  // `order` is unique, so no two cookies compare equal and the unstable sort still gives one fixed
  // result.
  std::sort(sent.begin(), sent.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) {
      return a->path.size() > b->path.size();
    }
    return a->order < b->order;
  });
  std::string header;
  for (const Cookie* cookie : sent) {
    if (!header.empty()) {
      header += "; ";
    }
    header += cookie->name + "=" + cookie->value;
  }
  return header;
}
