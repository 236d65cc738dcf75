#include "platform/settings.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include "http/url.hpp"
#include "platform/cookie_file.hpp"
#include "platform/dotenv.hpp"
#include "util/environment.hpp"
#include "util/files.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

constexpr char COOKIE_SETTING[] = "CHAOXING_COOKIE";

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

// OpenSSL's name for a certificate in a folder: its hash, a dot, a number ("5ad8a5d6.0").
bool is_certificate_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == 8 && dot + 1 < name.size() && name.find_first_not_of("0123456789abcdef") == dot &&
         name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos;
}

// The certificates of a folder, as OpenSSL would find them there, read as every file is read: a
// FIFO among them is passed over, never waited on. A folder that cannot be listed gives none, as
// curl goes on without it.
std::string read_certificate_folder(const std::filesystem::path& folder) {
  std::string certificates;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (certificates.size() >= MAX_CA_BUNDLE_BYTES) {
      break;
    }
    if (!is_certificate_name(path_to_utf8(entry->path().filename()))) {
      continue;
    }
    try {
      certificates += read_file_bytes(entry->path(), MAX_CA_BUNDLE_BYTES - certificates.size());
      certificates += '\n';
    } catch (const FileError&) {
      // Not a regular file, unreadable, or past the bound all certificates share.
    }
  }
  return certificates;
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

// Quotes a Chinese keyboard types in place of the apostrophe and the double quote.
constexpr std::string_view FULL_WIDTH_QUOTES[] = {"\u2018", "\u2019", "\u201C", "\u201D"};

// A cookie string copied with the wrong quotes or over several lines would be sent as it is and
// refused, and the run would then blame an expired cookie.
void check_cookie_string(std::string_view cookie) {
  for (const std::string_view quote : FULL_WIDTH_QUOTES) {
    if (cookie.find(quote) != std::string_view::npos) {
      throw SettingError(std::string(COOKIE_SETTING) + " 里有中文引号 " + std::string(quote) +
                         "：请在 .env 里用英文单引号把整个 Cookie 括起来，例如 " + COOKIE_SETTING +
                         "='a=1; b=2'");
    }
  }
  if (cookie.find_first_of("\r\n") != std::string_view::npos) {
    throw SettingError(std::string(COOKIE_SETTING) +
                       " 跨了多行：Cookie 应是一整行，请删掉其中的换行后再运行");
  }
}

// A settings file that Windows saved under another name, its extension hidden (".env.txt");
// empty when there is none.
std::string misnamed_dotenv(const std::filesystem::path& dotenv) {
  const std::filesystem::path folder =
      dotenv.has_parent_path() ? dotenv.parent_path() : std::filesystem::path(".");
  const std::string prefix = dotenv.filename().string() + ".";
  std::string found;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::string name = entries->path().filename().string();
    std::error_code ignored;
    if (name.starts_with(prefix) && name.size() > prefix.size() &&
        entries->is_regular_file(ignored) && (found.empty() || name < found)) {
      found = name;
    }
  }
  return found;
}

}  // namespace

Environment process_environment() {
  return environment_variable;
}

bool prefers_chinese(const Environment& environment, bool ui_language_chinese) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = environment(name);
    if (value && !value->empty()) {
      return value->starts_with("zh");
    }
  }
  return ui_language_chinese;
}

Settings load_settings(const std::filesystem::path& dotenv, const Environment& environment) {
  std::vector<DotenvEntry> entries;
  std::error_code ec;
  const bool dotenv_found =
      std::filesystem::symlink_status(dotenv, ec).type() != std::filesystem::file_type::not_found;
  if (dotenv_found) {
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
  if (settings.cookie_string) {
    check_cookie_string(*settings.cookie_string);
  }
  settings.cookie_file = trimmed("CHAOXING_COOKIE_FILE");
  if (!settings.cookie_file.empty()) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    CookieFileLines file = parse_cookie_file(
        read_file_bytes(path_from_utf8(settings.cookie_file), MAX_COOKIE_FILE_BYTES),
        std::chrono::duration_cast<std::chrono::seconds>(now).count());
    settings.cookie_file_lines = std::move(file.lines);
    settings.cookie_file_expired = file.expired;
  }
  if (!dotenv_found) {
    settings.misnamed_dotenv = misnamed_dotenv(dotenv);
  }
  const std::string ca_bundle = first_of({"CURL_CA_BUNDLE", "SSL_CERT_FILE"});
  if (!ca_bundle.empty()) {
    settings.transport.ca_certificates =
        read_file_bytes(path_from_utf8(ca_bundle), MAX_CA_BUNDLE_BYTES) + "\n";
  }
  if (const std::string ca_folder = first_of({"SSL_CERT_DIR"}); !ca_folder.empty()) {
    settings.transport.ca_certificates += read_certificate_folder(path_from_utf8(ca_folder));
  }
  settings.transport.http_proxy = first_of({"http_proxy"});
  settings.transport.https_proxy = first_of({"https_proxy", "HTTPS_PROXY"});
  settings.transport.all_proxy = first_of({"all_proxy", "ALL_PROXY"});
  settings.transport.no_proxy = first_of({"no_proxy", "NO_PROXY"});
  settings.no_color = !first_of({"NO_COLOR"}).empty();
  return settings;
}

CookieMap parse_cookie_string(std::string_view raw) {
  CookieMap cookies;
  std::string_view text = trim_white_space(raw);
  // Copied from the browser's request headers together with the header's name.
  constexpr std::string_view HEADER_NAME = "cookie:";
  if (ascii_lower(text.substr(0, HEADER_NAME.size())) == HEADER_NAME) {
    text = trim_white_space(text.substr(HEADER_NAME.size()));
  }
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
  return parse_cookie_string(settings.cookie_string.value_or(""));
}
