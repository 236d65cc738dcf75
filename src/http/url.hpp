// Reading URLs the way libcurl will request them.
#pragma once
#include <optional>
#include <string>

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for URLs without one (file:///x)
};

/// The scheme and host of an absolute URL; absent for anything libcurl cannot parse without
/// guessing a scheme, relative URLs included. Spaces are accepted, as browsers accept them.
std::optional<UrlParts> parse_url(const std::string& url);

/// `url` as it may be shown: a password in it replaced by "***". Anything else stays as it is.
std::string redact_password(const std::string& url);
