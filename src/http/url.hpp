// Reading URLs the way libcurl will request them.
#pragma once
#include <memory>
#include <optional>
#include <string>

struct Curl_URL;  // libcurl's CURLU, named here so that callers need not include libcurl

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for URLs without one (file:///x)
  std::string port;    // the URL's port, else its scheme's default; empty when neither is known
};

/// An absolute URL parsed once by libcurl: its parts, the query appended, and the forms sent.
class Url {
 public:
  /// Absent for anything libcurl cannot parse without guessing a scheme, relative URLs included.
  /// A space is taken as "%20", which is how browsers send it.
  static std::optional<Url> parse(const std::string& text);

  UrlParts parts() const;
  bool is_http() const;  // http or https
  bool same_origin(const Url& other) const;

  /// Appends the encoded query string `query`, after "&" when the URL has a query already; the
  /// fragment, which is never sent, goes.
  void append_query(const std::string& query);

  std::string text() const;
  /// The URL without user name, password and fragment, as a Referer may show it.
  std::string referer_text() const;
  /// Scheme, host and port (when not the default), then "/".
  std::string origin_text() const;

 private:
  struct Deleter {
    void operator()(Curl_URL* url) const;
  };
  explicit Url(std::unique_ptr<Curl_URL, Deleter> handle);
  Url copy() const;
  std::unique_ptr<Curl_URL, Deleter> handle_;
};

/// The scheme, host and port of an absolute URL; absent as for `Url::parse`.
std::optional<UrlParts> parse_url(const std::string& url);

/// `url` as it may be shown: a password in it replaced by "***". Anything else stays as it is.
std::string redact_password(const std::string& url);
