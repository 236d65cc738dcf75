/*
 * Takes URLs apart into percent-encoded parts, puts them together again for requests and headers,
 * and hides passwords in text. Parser::run walks a state machine over the input, encoding the
 * parts as it stores them, while parse_host decides on the host and a base supplies what a
 * relative reference leaves out. The text methods rely on what the parser leaves behind: a default
 * port is stored as empty, and an absent query or fragment differs from an empty one.
 * redact_password scans raw text without parsing it, so it also works on messages that merely
 * contain a URL.
 */
#include "http/url.hpp"

#include <algorithm>
#include <utility>

#include "http/url_host.hpp"
#include "http/query.hpp"
#include "util/text.hpp"

namespace {

constexpr int END = -1;  // the end of the input, as the parser sees it

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower_char(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// The schemes whose URLs have a host and a path of segments; all but file have a default port.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return "80";
  }
  if (scheme == "https" || scheme == "wss") {
    return "443";
  }
  return scheme == "ftp" ? "21" : "";
}

// Spaces and control characters around the URL go, tabs and line breaks anywhere in it.
std::string without_blanks(std::string_view text) {
  // Unsigned, so that UTF-8 bytes, negative where char is signed, are not taken for control
  // characters.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_c0_or_space(text.back())) {
    text.remove_suffix(1);
  }
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

// The characters each part of a URL percent-encodes, beyond controls and bytes past ASCII.
enum class EncodeSet { fragment, query, special_query, path, userinfo };

// Works on single bytes, so "é" becomes "%C3%A9". "%" is in none of the sets: an escape already in
// the input stays as it is and is not encoded twice.
bool is_encoded(int c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) {
    return true;
  }
  std::string_view extra;
  switch (set) {
    case EncodeSet::fragment:
      extra = " \"<>`";
      break;
    case EncodeSet::query:
      extra = " \"#<>";
      break;
    case EncodeSet::special_query:
      extra = " \"#<>'";
      break;
    case EncodeSet::path:
      extra = " \"#<>?^`{}";
      break;
    case EncodeSet::userinfo:
      extra = " \"#<>?^`{}/:;=@[\\]|";
      break;
  }
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& out, int c, EncodeSet set) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  if (is_encoded(c, set)) {
    out += '%';
    out += HEX[(c >> 4) & 0x0F];
    out += HEX[c & 0x0F];
  } else {
    out += static_cast<char>(c);
  }
}

// The segment arrives already encoded, but append_encoded leaves "%" alone, so a dot written as
// "%2e" still has to be recognised here and in is_double_dot.
bool is_single_dot(std::string_view segment) {
  return segment == "." || ascii_lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const std::string lower = ascii_lower(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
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
  // Inside a run of slashes the answer waits for the position after the last one.
  if (!is_slash(before) || is_slash(text[pos])) {
    return false;
  }
  // Finds where the run of slashes begins. Two or more are enough, a single one only after a
  // colon: "http:/u:p@h" has its user name after the slash, while in "a/b:c@d" the slash belongs
  // to a path.
  std::size_t run = pos - 1;
  while (run > 0 && is_slash(text[run - 1])) {
    --run;
  }
  return pos - run >= 2 || (run > 0 && text[run - 1] == ':');
}

}  // namespace

// The URL Standard's basic URL parser for the special schemes, state for state (its state
// override aside, which nothing here uses). A file URL's Windows drive letters and a file base
// are not looked for: only http and https are ever requested.
struct Url::Parser {
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    query,
    fragment,
  };

  static std::optional<Url> run(const std::string& text, const Url* base);
};

// Each turn handles one character, and END after the last. A state that leaves its character to
// the next state steps p back, which the loop's ++p undoes. The base may be null; only no_scheme
// lets a reference without a scheme go on, and only with a special base, so the relative states
// can dereference it.
std::optional<Url> Url::Parser::run(const std::string& text, const Url* base) {
  const std::string input = without_blanks(text);
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  // Bytes come out as 0 to 255 and can't be mistaken for END; looking one past the end with at(p +
  // 1) is allowed.
  const auto at = [&](std::ptrdiff_t i) {
    return i >= 0 && i < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)])
                              : END;
  };
  const auto ends_authority = [](int c) {
    return c == END || c == '/' || c == '\\' || c == '?' || c == '#';
  };
  Url url;
  State state = State::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer += ascii_lower_char(c);
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;
      case State::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower_char(c);
        } else if (c == ':') {
          url.scheme_ = std::exchange(buffer, std::string());
          url.special_ = is_special_scheme(url.scheme_);
          if (!url.special_) {
            // A scheme outside the special ones is not parsed further: "mailto:a@b" keeps "a@b" as
            // it stands.
            url.opaque_ = input.substr(static_cast<std::size_t>(p + 1));
            return url;
          }
          if (url.scheme_ == "file") {
            state = State::file;
          } else if (base && base->scheme_ == url.scheme_) {
            state = State::special_relative_or_authority;
          } else {
            state = State::special_authority_slashes;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          // What was gathered was no scheme, as in "page.html?x", so reading starts again; ++p
          // makes this 0.
          p = -1;
        }
        break;
      case State::no_scheme:
        // Only a special base resolves references: every page this program reads from is one.
        if (!base || !base->special_) {
          return std::nullopt;
        }
        state = base->scheme_ == "file" ? State::file : State::relative;
        --p;
        break;
      case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;
      case State::relative:
        url.scheme_ = base->scheme_;
        url.special_ = true;
        if (c == '/' || c == '\\') {
          state = State::relative_slash;
        } else {
          // Everything but the fragment comes from the base, so an empty reference gives the
          // base's address without its fragment.
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment_ = "";
            state = State::fragment;
          } else if (c != END) {
            // A path replaces the base's last segment and its query: "c" against "/a/b?x" shortens
            // the path to "/a", and the path state then adds "/c".
            url.query_.reset();
            url.shorten_path();
            state = State::path;
            --p;
          }
        }
        break;
      case State::relative_slash:
        // A second slash means a new host follows ("//host/x"); after one slash only the path is
        // new, and the base's user name, host and port stay.
        if (c == '/' || c == '\\') {
          state = State::special_authority_ignore_slashes;
        } else {
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          state = State::path;
          --p;
        }
        break;
      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          // Missing slashes are tolerated: the next state skips however many there are, even none.
          --p;
        }
        break;
      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;
      case State::authority:
        if (c == '@') {
          // The last "@" ends the user name and password; one before it belongs to them.
          if (at_sign_seen) {
            // append_encoded does not touch this "%", so "u@v@h" gives the user name "u%40v".
            buffer.insert(0, "%40");
          }
          at_sign_seen = true;
          for (const char b : buffer) {
            // Only the first ":" separates the user name from the password; later ones are stored
            // as "%3A".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password_ : url.username_,
                           static_cast<unsigned char>(b), EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen && buffer.empty()) {
            return std::nullopt;
          }
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::host:
        if ((c == ':' && !inside_brackets) || ends_authority(c)) {
          if (buffer.empty()) {
            return std::nullopt;
          }
          std::optional<std::string> host = parse_host(buffer);
          if (!host) {
            return std::nullopt;
          }
          url.host_ = std::move(*host);
          buffer.clear();
          if (c == ':') {
            state = State::port;
          } else {
            state = State::path_start;
            --p;
          }
        } else {
          // Colons between brackets belong to an IPv6 address: in "[::1]:80" only the last one
          // starts the port.
          inside_brackets = c == '[' || (inside_brackets && c != ']');
          buffer += static_cast<char>(c);
        }
        break;
      case State::port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (ends_authority(c)) {
          if (!buffer.empty()) {
            // Leading zeros go, but one digit has to remain: "0080" gives "80" and "000" gives
            // "0".
            const std::size_t digits = std::min(buffer.find_first_not_of('0'), buffer.size());
            const std::string port = digits == buffer.size() ? "0" : buffer.substr(digits);
            // The length is tested first, so std::stol never sees more than five digits and can't
            // overflow.
            if (port.size() > 5 || std::stol(port) > 65535) {
              return std::nullopt;
            }
            url.port_ = port == default_port(url.scheme_) ? std::string() : port;
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return std::nullopt;
        }
        break;
      case State::file:
        url.host_.clear();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          state = State::path;
          --p;
        }
        break;
      case State::file_host:
        if (ends_authority(c)) {
          if (!buffer.empty()) {
            std::optional<std::string> host = parse_host(buffer);
            if (!host) {
              return std::nullopt;
            }
            url.host_ = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::path_start:
        state = State::path;
        if (c != '/' && c != '\\') {
          --p;
        }
        break;
      case State::path:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          const bool slash = c == '/' || c == '\\';
          // Segments are judged once complete: "/a/b/../c" is cut back to "/a" at the ".." and
          // ends as "/a/c".
          if (is_double_dot(buffer)) {
            url.shorten_path();
            // A dot segment at the end of the path leaves a directory, so the slash is kept:
            // "/a/b/.." gives "/a/".
            if (!slash) {
              url.path_ += '/';
            }
          } else if (is_single_dot(buffer)) {
            if (!slash) {
              url.path_ += '/';
            }
          } else {
            // An empty buffer is stored as well, which keeps the final slash of "/a/" and both
            // slashes of "/a//b".
            url.path_ += '/';
            url.path_ += buffer;
          }
          buffer.clear();
          if (c == '?') {
            url.query_ = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment_ = "";
            state = State::fragment;
          }
        } else {
          append_encoded(buffer, c, EncodeSet::path);
        }
        break;
      case State::query:
        if (c == '#') {
          url.fragment_ = "";
          state = State::fragment;
        } else if (c != END) {
          // Each transition into this state sets query_ to an empty string first, so the
          // dereference holds; fragment_ is prepared the same way.
          append_encoded(*url.query_, c, EncodeSet::special_query);
        }
        break;
      case State::fragment:
        if (c != END) {
          append_encoded(*url.fragment_, c, EncodeSet::fragment);
        }
        break;
    }
    if (p >= size) {
      return url;
    }
  }
}

std::optional<Url> Url::parse(const std::string& text) {
  return Parser::run(text, nullptr);
}

// Drops the last segment with its slash. On an empty path rfind finds nothing and the clamp erases
// nothing, so ".." can't climb above the root.
void Url::shorten_path() {
  path_.erase(std::min(path_.rfind('/'), path_.size()));
}

UrlParts Url::parts() const {
  return {scheme_, host_, port_.empty() ? default_port(scheme_) : port_};
}

bool Url::is_http() const {
  return scheme_ == "http" || scheme_ == "https";
}

// Compares parts(), where an empty port has been replaced by the scheme's default; user name, path
// and query play no role.
bool Url::same_origin(const Url& other) const {
  const UrlParts mine = parts();
  const UrlParts theirs = other.parts();
  return mine.scheme == theirs.scheme && mine.host == theirs.host && mine.port == theirs.port;
}

std::optional<Url> Url::resolve(const std::string& reference) const {
  return Parser::run(reference, this);
}

// Joins the text on as it is, so it must already be encoded, for instance by encode_query.
// "/p?a=1#top" with "b=2" becomes "/p?a=1&b=2"; an empty query leaves even the fragment in place.
void Url::append_query(const std::string& query) {
  if (query.empty()) {
    return;
  }
  query_ = query_ && !query_->empty() ? *query_ + "&" + query : query;
  fragment_.reset();
}

// A query that is present but empty keeps its "?", so "/a?" and "/a" remain different targets.
std::string Url::request_target() const {
  return query_ ? path_ + "?" + *query_ : path_;
}

std::string Url::text_without_fragment(bool with_userinfo) const {
  if (!special_) {
    const std::size_t hash = opaque_.find('#');
    return scheme_ + ":" + opaque_.substr(0, hash);
  }
  std::string text = scheme_ + "://";
  // Either one is enough: a password without a user name is written as ":p@".
  if (with_userinfo && (!username_.empty() || !password_.empty())) {
    text += username_;
    if (!password_.empty()) {
      text += ":" + password_;
    }
    text += "@";
  }
  text += host_;
  if (!port_.empty()) {
    text += ":" + port_;
  }
  return text + request_target();
}

std::string Url::text() const {
  if (!special_) {
    return scheme_ + ":" + opaque_;
  }
  std::string text = text_without_fragment(true);
  if (fragment_) {
    text += "#" + *fragment_;
  }
  return text;
}

std::string Url::request_text() const {
  return text_without_fragment(true);
}

// The port appears only when it is not the scheme's default, since the parser stores a default one
// as empty.
std::string Url::host_header() const {
  return port_.empty() ? host_ : host_ + ":" + port_;
}

std::string Url::origin_without_slash() const {
  return scheme_ + "://" + host_header();
}

std::string Url::referer_text() const {
  return text_without_fragment(false);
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

// Goes by the characters alone: an opening bracket marks IPv6, and nothing but digits and dots
// marks IPv4; an empty host is neither.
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
  // Text before this index is already in out; the rest is appended at the end, so whatever is not
  // a password is kept unchanged.
  std::size_t copied = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!starts_authority(text, pos)) {
      ++pos;
      continue;
    }
    // What browsers end a host with; not white space, which a password may hold ("u:a b@h" is
    // read with the password "a%20b").
    const std::size_t end = std::min(text.find_first_of("/\\?#", pos), text.size());
    // The last "@" ends the user name and password, the first ":" the user name.
    const std::size_t at = end > pos ? text.rfind('@', end - 1) : std::string::npos;
    // Without a colon this is npos, which is not below at, so a lone user name stays readable. at
    // >= pos is needed because rfind may find an "@" from before this piece.
    const std::size_t colon = text.find(':', pos);
    if (at != std::string::npos && at >= pos && colon < at) {
      out.append(text, copied, colon + 1 - copied);
      out += "***";
      copied = at;
    }
    // end equals pos when the piece starts with a slash; pos + 1 keeps the loop moving then.
    pos = std::max(end, pos + 1);
  }
  return out.append(text, copied);
}
