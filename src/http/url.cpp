#include "http/url.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "util/text.hpp"

namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The name before ":" of an absolute URL: a letter, then letters, digits, "+", "-" and ".".
bool is_scheme(std::string_view text) {
  return !text.empty() && is_ascii_alpha(text.front()) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
         });
}

// The length of the scheme and its ":" at the start of `text`; 0 when it starts with none.
std::size_t scheme_length(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon > text.find_first_of("/?#")) {
    return 0;
  }
  return is_scheme(text.substr(0, colon)) ? colon + 1 : 0;
}

std::string default_port(const std::string& scheme) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PORTS{{
      {"http", "80"},
      {"https", "443"},
      {"ftp", "21"},
      {"ftps", "990"},
      {"ws", "80"},
      {"wss", "443"},
  }};
  for (const auto& [name, port] : PORTS) {
    if (scheme == name) {
      return std::string(port);
    }
  }
  return {};
}

// Characters no host name holds, as libcurl refuses them; "%" included, so a host is never
// percent-encoded.
bool is_host_name(std::string_view host) {
  return host.find_first_of(" /:#?!@{}[]\\$'\"^`*<>=;,+&()%") == std::string_view::npos &&
         std::none_of(host.begin(), host.end(), is_control);
}

bool is_ipv4_address(std::string_view text) {
  int parts = 0;
  while (parts < 4) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_ascii_digit) ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    ++parts;
    if (dot == text.size()) {
      break;
    }
    text.remove_prefix(dot + 1);
  }
  return parts == 4 && text.find('.') == std::string_view::npos;
}

// How many 16-bit pieces the colon-separated groups of `text` make, an IPv4 address at the end
// (when `tail`) counting two; -1 when a group is malformed.
int ipv6_pieces(std::string_view text, bool tail) {
  int pieces = 0;
  while (!text.empty()) {
    const std::size_t colon = std::min(text.find(':'), text.size());
    const std::string_view group = text.substr(0, colon);
    if (tail && colon == text.size() && group.find('.') != std::string_view::npos) {
      return is_ipv4_address(group) ? pieces + 2 : -1;
    }
    if (group.empty() || group.size() > 4 ||
        !std::all_of(group.begin(), group.end(), is_hex_digit)) {
      return -1;
    }
    ++pieces;
    if (colon == text.size()) {
      break;
    }
    text.remove_prefix(colon + 1);
    if (text.empty()) {
      return -1;  // a trailing single colon
    }
  }
  return pieces;
}

// An IPv6 address as written between brackets, with an optional zone ("%25eth0" or "%eth0").
bool is_ipv6_address(std::string_view text) {
  const std::size_t zone = text.find('%');
  if (zone != std::string_view::npos) {
    const std::string_view name = text.substr(zone + 1);
    const std::string_view bare = name.starts_with("25") ? name.substr(2) : name;
    if (bare.empty() || !is_host_name(bare)) {
      return false;
    }
    text = text.substr(0, zone);
  }
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    return ipv6_pieces(text, true) == 8;
  }
  if (text.find("::", gap + 1) != std::string_view::npos) {
    return false;
  }
  const int head = ipv6_pieces(text.substr(0, gap), false);
  const int tail = ipv6_pieces(text.substr(gap + 2), true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

// RFC 3986's removal of "." and ".." segments, as libcurl does it for every path it sends.
std::string remove_dot_segments(std::string_view in) {
  std::string out;
  const auto drop_last_segment = [&out] {
    const std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      drop_last_segment();
    } else if (in == "/..") {
      in = "/";
      drop_last_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const std::size_t end = std::min(in.find('/', 1), in.size());
      out.append(in.substr(0, end));
      in.remove_prefix(end);
    }
  }
  return out;
}

// `text` with each space as "%20"; absent when it holds any other control character.
std::optional<std::string> escape_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == ' ') {
      out += "%20";
    } else if (is_control(c)) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

bool is_slash(char c) {
  return c == '/' || c == '\\';
}

// Whether a user name and password may start at `pos`, where a piece of text starts (after white
// space, a quote or a bracket: curl quotes URLs in its messages) or after the slashes of a URL,
// written "scheme://", "scheme:\\" or "//", all of which browsers read alike. Anything else is a
// path, a query or the rest of a word.
bool starts_authority(std::string_view text, std::size_t pos) {
  if (pos == 0) {
    return true;
  }
  const char before = text[pos - 1];
  if (std::string_view(" \t\r\n'\"`<>()[]{},;").find(before) != std::string_view::npos) {
    return true;
  }
  if (!is_slash(before) || is_slash(text[pos])) {
    return false;
  }
  std::size_t run = pos - 1;
  while (run > 0 && is_slash(text[run - 1])) {
    --run;
  }
  return pos - run >= 2 || (run > 0 && text[run - 1] == ':');
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
  const std::optional<std::string> escaped = escape_spaces(text);
  if (!escaped) {
    return std::nullopt;
  }
  std::string_view rest = *escaped;
  const std::size_t scheme_end = scheme_length(rest);
  if (scheme_end == 0 || rest.substr(scheme_end, 2) != "//") {
    return std::nullopt;
  }
  Url url;
  url.scheme_ = ascii_lower(rest.substr(0, scheme_end - 1));
  rest.remove_prefix(scheme_end + 2);
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  if (!url.set_authority(rest.substr(0, authority_end))) {
    return std::nullopt;
  }
  if (url.host_.empty() && url.scheme_ != "file") {
    return std::nullopt;
  }
  url.set_path_and_after(rest.substr(authority_end));
  return url;
}

bool Url::set_authority(std::string_view authority) {
  // The last "@" ends the user name and password, as browsers read it; one written inside them is
  // escaped, so that the text reads back the same everywhere.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    for (const char c : authority.substr(0, at)) {
      userinfo_ += c == '@' ? std::string("%40") : std::string(1, c);
    }
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || !is_ipv6_address(authority.substr(1, close - 1))) {
      return false;
    }
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return false;
    }
    has_port = !after.empty();
    port = has_port ? after.substr(1) : after;
  } else {
    const std::size_t colon = authority.find(':');
    has_port = colon != std::string_view::npos;
    host = authority.substr(0, colon);
    port = has_port ? authority.substr(colon + 1) : std::string_view();
    if (!is_host_name(host)) {
      return false;
    }
  }
  host_ = ascii_lower(host);
  if (has_port && !port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_ascii_digit) ||
        std::stoi(std::string(port)) > 65535) {
      return false;
    }
    port_ = std::to_string(std::stoi(std::string(port)));
  }
  return true;
}

void Url::set_path_and_after(std::string_view rest) {
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    fragment_ = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  const std::size_t mark = rest.find('?');
  if (mark != std::string_view::npos) {
    query_ = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  std::string path = remove_dot_segments(rest);
  path_ = path.empty() ? std::string(1, '/') : std::move(path);
}

UrlParts Url::parts() const {
  return {scheme_, host_, port_.empty() ? default_port(scheme_) : port_};
}

bool Url::is_http() const {
  return scheme_ == "http" || scheme_ == "https";
}

bool Url::same_origin(const Url& other) const {
  const UrlParts mine = parts();
  const UrlParts theirs = other.parts();
  return mine.scheme == theirs.scheme && mine.host == theirs.host && mine.port == theirs.port;
}

std::optional<Url> Url::resolve(const std::string& reference) const {
  if (scheme_length(reference) != 0) {
    return parse(reference);
  }
  if (reference.starts_with("//")) {
    return parse(scheme_ + ":" + reference);
  }
  const std::optional<std::string> escaped = escape_spaces(reference);
  if (!escaped) {
    return std::nullopt;
  }
  std::string_view rest = *escaped;
  Url target = *this;
  target.fragment_.clear();
  const std::size_t path_end = std::min(rest.find_first_of("?#"), rest.size());
  const std::string_view path = rest.substr(0, path_end);
  if (path.empty()) {
    // Only a query or fragment: the path stays, and the query unless a new one is given.
    target.set_path_and_after(path_ + std::string(rest));
    return target;
  }
  target.query_.clear();
  if (path.starts_with('/')) {
    target.set_path_and_after(rest);
  } else {
    target.set_path_and_after(path_.substr(0, path_.rfind('/') + 1) + std::string(rest));
  }
  return target;
}

void Url::append_query(const std::string& query) {
  if (query.empty()) {
    return;
  }
  query_ = query_.empty() ? query : query_ + "&" + query;
  fragment_.clear();
}

std::string Url::request_target() const {
  return query_.empty() ? path_ : path_ + "?" + query_;
}

std::string Url::text() const {
  std::string text = scheme_ + "://";
  if (!userinfo_.empty()) {
    text += userinfo_ + "@";
  }
  text += host_;
  if (!port_.empty()) {
    text += ":" + port_;
  }
  text += request_target();
  if (!fragment_.empty()) {
    text += "#" + fragment_;
  }
  return text;
}

std::string Url::origin_without_slash() const {
  std::string text = scheme_ + "://" + host_;
  if (!port_.empty() && port_ != default_port(scheme_)) {
    text += ":" + port_;
  }
  return text;
}

std::string Url::referer_text() const {
  return origin_without_slash() + request_target();
}

std::string Url::origin_text() const {
  return origin_without_slash() + "/";
}

std::optional<std::string> referer_for(const Url& page, const Url& target) {
  if (page.same_origin(target)) {
    return page.referer_text();
  }
  if (page.parts().scheme == "https" && target.parts().scheme != "https") {
    return std::nullopt;
  }
  return page.origin_text();
}

bool is_ip_host(std::string_view host) {
  return host.starts_with('[') ||
         (!host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos);
}

std::optional<UrlParts> parse_url(const std::string& url) {
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed) {
    return std::nullopt;
  }
  return parsed->parts();
}

std::string redact_password(const std::string& text) {
  if (text.find('@') == std::string::npos) {
    return text;
  }
  std::string out;
  std::size_t copied = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!starts_authority(text, pos)) {
      ++pos;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of("/\\?# \t\r\n", pos), text.size());
    // The last "@" ends the user name and password, the first ":" the user name.
    const std::size_t at = end > pos ? text.rfind('@', end - 1) : std::string::npos;
    const std::size_t colon = text.find(':', pos);
    if (at != std::string::npos && at >= pos && colon < at) {
      out.append(text, copied, colon + 1 - copied);
      out += "***";
      copied = at;
    }
    pos = std::max(end, pos + 1);
  }
  return out.append(text, copied);
}
