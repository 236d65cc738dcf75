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

/// A URL read as browsers read it (the WHATWG URL Standard) for http, https and the other special
/// schemes: parsed once, then held in the serialised form it is sent and shown in.
class Url {
 public:
  /// Absent when `text` is not an absolute URL as a browser's address bar or a link would take
  /// it: relative, no host, a host that no browser accepts (an invalid IPv4 or IPv6 address, a
  /// forbidden character, a Unicode name IDNA refuses), a port past 65535. As browsers do,
  /// surrounding spaces and control characters are trimmed, tabs and line breaks dropped,
  /// backslashes taken as slashes, dot segments (also "%2e") removed, a default port dropped,
  /// what a request may not hold percent-encoded and a Unicode host name written in ASCII.
  /// A URL of another scheme ("mailto:x", "foo://y") parses, but is kept only as written.
  static std::optional<Url> parse(const std::string& text);

  UrlParts parts() const;
  bool is_http() const;  // http or https
  bool same_origin(const Url& other) const;

  /// Where `reference` (absolute, or relative as in a link or a redirect's Location) leads from
  /// this URL, as a browser resolves it; absent when that is not a URL.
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

  /// The whole URL, as browsers show it; ASCII alone.
  std::string text() const;
  /// The URL as a request is made of it: without the fragment, which is never sent.
  std::string request_text() const;
  /// The Host header's value: the host, and the port when it is not the scheme's default.
  std::string host_header() const;
  /// The URL without user name, password and fragment, as a Referer may show it.
  std::string referer_text() const;
  /// Scheme, host and port (when not the default), then "/".
  std::string origin_text() const;

 private:
  struct Parser;
  Url() = default;
  void shorten_path();
  std::string origin_without_slash() const;
  std::string text_without_fragment(bool with_userinfo) const;

  std::string scheme_;    // lower case
  bool special_ = false;  // http, https, ws, wss, ftp or file: the URLs read in parts
  std::string opaque_;    // for another scheme, all after its ":" as written
  std::string username_;  // percent-encoded
  std::string password_;  // percent-encoded
  std::string host_;      // serialised: ASCII, IPv4 dotted, IPv6 in brackets; empty for none
  std::string port_;      // empty when none or the scheme's default
  std::string path_;      // "/" and a segment, for each segment
  std::optional<std::string> query_;     // without "?"
  std::optional<std::string> fragment_;  // without "#"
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
/// is written ("http://u:p@h", "http:\\u:p@h", "//u:p@h", "u:p@h" alone, inside a message) and
/// whatever the password holds (spaces, "@", ":"): as in browsers, the last "@" before the host
/// ends it. Anything else stays as it is.
std::string redact_password(const std::string& text);
