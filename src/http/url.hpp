// Reading absolute URLs the way the transport requests them, on every platform alike.
#pragma once
#include <optional>
#include <string>
#include <string_view>

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 address in brackets; empty for URLs without one
  std::string port;    // the URL's port, else its scheme's default; empty when neither is known
};

/// An absolute URL parsed once: its parts, the query appended, and the forms sent.
class Url {
 public:
  /// Absent for anything that is not an absolute URL with "//" after its scheme: relative URLs,
  /// control characters, a host with characters no host name holds, a bad IPv6 address or port.
  /// A space is taken as "%20", which is how browsers send it; other bytes stay as they are.
  /// Dot segments of the path are removed; an empty path is "/".
  static std::optional<Url> parse(const std::string& text);

  UrlParts parts() const;
  bool is_http() const;  // http or https
  bool same_origin(const Url& other) const;

  /// Where `reference` (absolute, or relative as in a link or a redirect's Location) leads from
  /// this URL; absent when the result would not parse.
  std::optional<Url> resolve(const std::string& reference) const;

  /// Appends the encoded query string `query`, after "&" when the URL has a query already; the
  /// fragment, which is never sent, goes.
  void append_query(const std::string& query);

  /// The path, "/" at least.
  const std::string& path() const {
    return path_;
  }
  /// The path and query, as a request line names them.
  std::string request_target() const;

  std::string text() const;
  /// The URL without user name, password, fragment and a default port, as a Referer may show it.
  std::string referer_text() const;
  /// Scheme, host and port (when not the default), then "/".
  std::string origin_text() const;

 private:
  Url() = default;
  bool set_authority(std::string_view authority);
  void set_path_and_after(std::string_view rest);
  std::string origin_without_slash() const;

  std::string scheme_;
  std::string userinfo_;  // as written, "@" escaped; empty when none
  std::string host_;
  std::string port_;  // as written, without leading zeros; empty when none
  std::string path_ = "/";
  std::string query_;     // without "?"; empty when none
  std::string fragment_;  // without "#"; empty when none
};

/// The Referer a browser sends by default (strict-origin-when-cross-origin) for a request of
/// `target` from the page `page`: the page's `referer_text` to its own origin, its origin alone to
/// another, nothing from https to a URL that is not https.
std::optional<std::string> referer_for(const Url& page, const Url& target);

/// Whether a URL's host (as `UrlParts::host` gives it) is an IP address: an IPv6 address in
/// brackets, or digits and dots alone, which no host name is and every IPv4 form is.
bool is_ip_host(std::string_view host);

/// The scheme, host and port of an absolute URL; absent as for `Url::parse`.
std::optional<UrlParts> parse_url(const std::string& url);

/// `text` as it may be shown: the password of every URL in it replaced by "***", however the URL
/// is written ("http://u:p@h", "http:\\u:p@h", "//u:p@h", "u:p@h" alone, inside a message).
/// Anything else stays as it is.
std::string redact_password(const std::string& text);
