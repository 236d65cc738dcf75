#include "platform/settings.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include "http/url.hpp"
#include "platform/cookie_file.hpp"
#include "util/environment.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace {

// A settings file is a few lines; anything this big is not one.
constexpr std::size_t MAX_DOTENV_BYTES = 1u << 20;

constexpr char COOKIE_SETTING[] = "CHAOXING_COOKIE";

// A browser's export of every cookie it holds is well under this.
constexpr std::size_t MAX_COOKIE_FILE_BYTES = std::size_t{16} << 20;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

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
    // CR LF, a lone CR and a lone LF each end a line.
    const char c = bytes[pos - 1];
    if (c == '\n' || (c == '\r' && (pos == bytes.size() || bytes[pos] != '\n'))) {
      ++line;
    }
  }
  return parse_dotenv(bytes);
}

// The value of the first `name=value` pair of `url`'s query whose name equals `name` in any letter
// case, percent-decoded ("+" as space); empty when there is none.
std::string query_parameter(std::string_view url, std::string_view name) {
  const std::size_t mark = url.find('?');
  if (mark == std::string_view::npos) {
    return {};
  }
  std::string_view query = url.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || ascii_lower(pair.substr(0, equals)) != name) {
      continue;
    }
    return percent_decode(pair.substr(equals + 1));
  }
  return {};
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
  return environment_variable;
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
  // A setting wins; else the study page's own URL names its course.
  const auto course_identifier = [&](const char* setting, std::string_view key) {
    const std::string value = trimmed(setting);
    return value.empty() ? std::string(trim_white_space(query_parameter(settings.course_url, key)))
                         : value;
  };
  settings.clazzid = course_identifier("CHAOXING_CLAZZID", "clazzid");
  settings.courseid = course_identifier("CHAOXING_COURSEID", "courseid");
  settings.cpi = course_identifier("CHAOXING_CPI", "cpi");
  settings.cookie_string = raw(COOKIE_SETTING);
  settings.cookie_file = trimmed("CHAOXING_COOKIE_FILE");
  if (!settings.cookie_file.empty()) {
    settings.cookie_file_lines = parse_cookie_file(
        read_file_bytes(path_from_utf8(settings.cookie_file), MAX_COOKIE_FILE_BYTES));
  }
  settings.dotenv = dotenv;
  settings.transport.ca_bundle = first_of({"CURL_CA_BUNDLE", "SSL_CERT_FILE"});
  settings.transport.ca_path = first_of({"SSL_CERT_DIR"});
  settings.transport.http_proxy = first_of({"http_proxy"});
  settings.transport.https_proxy = first_of({"https_proxy", "HTTPS_PROXY"});
  settings.transport.all_proxy = first_of({"all_proxy", "ALL_PROXY"});
  settings.transport.no_proxy = first_of({"no_proxy", "NO_PROXY"});
  settings.no_color = !first_of({"NO_COLOR"}).empty();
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
