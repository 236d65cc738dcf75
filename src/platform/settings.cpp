#include "platform/settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include "http/url.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A settings file is a few lines; anything this big is not one.
constexpr std::size_t MAX_DOTENV_BYTES = 1u << 20;

constexpr char COOKIE_SETTING[] = "CHAOXING_COOKIE";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
}

void skip_blanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_blank(text[pos])) {
    ++pos;
  }
}

std::size_t next_line(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find('\n', pos);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// "export" is a prefix only when a name follows it; "export=1" names a variable "export".
void skip_export_prefix(std::string_view text, std::size_t& pos) {
  constexpr std::string_view EXPORT = "export";
  if (text.substr(pos, EXPORT.size()) != EXPORT) {
    return;
  }
  std::size_t after = pos + EXPORT.size();
  if (after >= text.size() || !is_blank(text[after])) {
    return;
  }
  skip_blanks(text, after);
  if (after < text.size() && is_name_start(text[after])) {
    pos = after;
  }
}

// Reads a quoted value starting at its opening quote, which may run over line breaks; absent when
// the quote never closes.
std::optional<std::string> read_quoted(std::string_view text, std::size_t& pos) {
  const char quote = text[pos++];
  std::string value;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == quote) {
      return value;
    }
    if (c != '\\' || quote != '"' || pos >= text.size()) {
      value.push_back(c);
      continue;
    }
    const char escaped = text[pos++];
    switch (escaped) {
      case 'n':
        value.push_back('\n');
        break;
      case 't':
        value.push_back('\t');
        break;
      case '"':
      case '\\':
        value.push_back(escaped);
        break;
      default:
        value.push_back('\\');
        value.push_back(escaped);
    }
  }
  return std::nullopt;
}

// `raw` is the rest of the line after "="; a "#" right behind white space starts a comment, so
// "b#c" keeps its "#".
std::string unquoted_value(std::string_view raw) {
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '#' && is_blank(raw[i - 1])) {
      raw = raw.substr(0, i);
      break;
    }
  }
  return std::string(trim_white_space(raw));
}

// Parses the entry whose line starts at `pos` and moves `pos` to the line after it. Absent for
// blank, comment and malformed lines, leaving `pos` anywhere.
std::optional<DotenvEntry> parse_entry(std::string_view text, std::size_t& pos) {
  skip_blanks(text, pos);
  skip_export_prefix(text, pos);
  const std::size_t name_begin = pos;
  if (pos >= text.size() || !is_name_start(text[pos])) {
    return std::nullopt;
  }
  while (pos < text.size() && is_name_char(text[pos])) {
    ++pos;
  }
  DotenvEntry entry{std::string(text.substr(name_begin, pos - name_begin)), ""};
  skip_blanks(text, pos);
  if (pos >= text.size() || text[pos] != '=') {
    return std::nullopt;
  }
  const std::size_t raw_begin = ++pos;
  skip_blanks(text, pos);
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    std::optional<std::string> value = read_quoted(text, pos);
    if (!value) {
      return std::nullopt;
    }
    skip_blanks(text, pos);
    if (pos < text.size() && text[pos] != '\n' && text[pos] != '#') {
      return std::nullopt;
    }
    entry.value = std::move(*value);
  } else {
    const std::size_t line_end = text.find('\n', raw_begin);
    entry.value = unquoted_value(text.substr(raw_begin, line_end - raw_begin));
  }
  pos = next_line(text, pos);
  return entry;
}

}  // namespace

std::vector<DotenvEntry> parse_dotenv(std::string_view text) {
  if (text.starts_with(BYTE_ORDER_MARK)) {
    text.remove_prefix(BYTE_ORDER_MARK.size());
  }
  const std::string lines = normalize_line_ends(text);
  std::vector<DotenvEntry> entries;
  std::size_t pos = 0;
  while (pos < lines.size()) {
    std::size_t next = pos;
    if (std::optional<DotenvEntry> entry = parse_entry(lines, next)) {
      entries.push_back(std::move(*entry));
      pos = next;
    } else {
      // Resume on the line after the failed one, so an unclosed quote loses only its own line.
      pos = next_line(lines, pos);
    }
  }
  return entries;
}

namespace {

// The last value a dotenv text gives `name`.
std::optional<std::string> dotenv_value(const std::vector<DotenvEntry>& entries,
                                        std::string_view name) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->name == name) {
      return entry->value;
    }
  }
  return std::nullopt;
}

std::vector<DotenvEntry> read_dotenv(const std::filesystem::path& path) {
  const std::string bytes = read_file_bytes(path, MAX_DOTENV_BYTES);
  std::size_t line = 1;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!next_code_point(bytes, pos)) {
      throw SettingError("invalid UTF-8 in " + display_path(path) + " on line " +
                         std::to_string(line));
    }
    if (bytes[pos - 1] == '\n') {
      ++line;
    }
  }
  return parse_dotenv(bytes);
}

// An origin is a scheme, a host and an optional port: nothing more, so endpoint paths can follow.
std::string checked_origin(std::string origin) {
  if (origin.empty()) {
    return std::string(DEFAULT_PLATFORM_ORIGIN);
  }
  while (!origin.empty() && origin.back() == '/') {
    origin.pop_back();
  }
  const std::optional<UrlParts> parts = parse_url(origin);
  const std::size_t authority = origin.find("://");
  const bool bare = authority != std::string::npos &&
                    origin.find_first_of("/?#@", authority + 3) == std::string::npos;
  if (!parts || !bare || (parts->scheme != "http" && parts->scheme != "https") ||
      parts->host.empty()) {
    throw SettingError("CHAOXING_ORIGIN must be an http or https origin such as " +
                       std::string(DEFAULT_PLATFORM_ORIGIN) + ", not '" + redact_password(origin) +
                       "'");
  }
  return origin;
}

}  // namespace

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  };
}

Settings load_settings(const std::filesystem::path& dotenv, const Environment& environment) {
  std::vector<DotenvEntry> entries;
  std::error_code ec;
  if (std::filesystem::symlink_status(dotenv, ec).type() != std::filesystem::file_type::not_found) {
    entries = read_dotenv(dotenv);
  }
  // The environment wins over the file, as it would over a file sourced by a shell.
  const auto raw = [&](const char* name) -> std::optional<std::string> {
    if (std::optional<std::string> value = environment(name)) {
      return value;
    }
    return dotenv_value(entries, name);
  };
  const auto trimmed = [&](const char* name) {
    return std::string(trim_white_space(raw(name).value_or("")));
  };
  // Read as curl reads them: the first name given that is set and not empty.
  const auto first_of = [&](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      std::string value = raw(name).value_or("");
      if (!value.empty()) {
        return value;
      }
    }
    return std::string();
  };

  Settings settings;
  settings.origin = checked_origin(trimmed("CHAOXING_ORIGIN"));
  settings.course_url = trimmed("COURSE_URL");
  settings.clazzid = trimmed("CHAOXING_CLAZZID");
  settings.courseid = trimmed("CHAOXING_COURSEID");
  settings.cpi = trimmed("CHAOXING_CPI");
  settings.cookie_string = raw(COOKIE_SETTING);
  settings.dotenv = dotenv;
  settings.transport.ca_bundle = first_of({"CURL_CA_BUNDLE", "SSL_CERT_FILE"});
  settings.transport.ca_path = first_of({"SSL_CERT_DIR"});
  settings.transport.http_proxy = first_of({"http_proxy"});
  settings.transport.https_proxy = first_of({"https_proxy", "HTTPS_PROXY"});
  settings.transport.all_proxy = first_of({"all_proxy", "ALL_PROXY"});
  settings.transport.no_proxy = first_of({"no_proxy", "NO_PROXY"});
  return settings;
}

CookieMap parse_cookie_string(std::string_view raw) {
  CookieMap cookies;
  const std::string_view text = trim_white_space(raw);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find(';', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view fragment = text.substr(begin, end - begin);
    begin = end + 1;
    const std::size_t equals = fragment.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    std::string name(trim_white_space(fragment.substr(0, equals)));
    std::string value(trim_white_space(fragment.substr(equals + 1)));
    auto known = cookies.begin();
    while (known != cookies.end() && known->first != name) {
      ++known;
    }
    if (known != cookies.end()) {
      known->second = std::move(value);
    } else {
      cookies.emplace_back(std::move(name), std::move(value));
    }
  }
  return cookies;
}

CookieMap load_cookie_from_env(const Settings& settings) {
  if (settings.cookie_string) {
    return parse_cookie_string(*settings.cookie_string);
  }
  // Not set at start-up: `.env` may have gained it since.
  try {
    return parse_cookie_string(
        dotenv_value(read_dotenv(settings.dotenv), COOKIE_SETTING).value_or(""));
  } catch (const std::exception&) {
    return {};
  }
}
