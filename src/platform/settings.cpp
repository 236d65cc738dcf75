#include "platform/settings.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>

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

// Whether `bytes` are all GB18030 (of which GBK, Notepad's "ANSI" on a Chinese Windows, is a
// part): ASCII, two-byte sequences and four-byte sequences.
bool is_gb18030(std::string_view bytes) {
  const auto in = [](unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto at = [&](std::size_t k) {
      return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
    };
    if (at(0) < 0x80) {
      ++i;
    } else if (in(at(0), 0x81, 0xFE) && (in(at(1), 0x40, 0x7E) || in(at(1), 0x80, 0xFE))) {
      i += 2;
    } else if (in(at(0), 0x81, 0xFE) && in(at(1), 0x30, 0x39) && in(at(2), 0x81, 0xFE) &&
               in(at(3), 0x30, 0x39)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// What a settings file that is not UTF-8 most likely is, and how Notepad names it; what to do.
std::string not_utf8_note(std::string_view bytes, const std::string& name) {
  const std::string resave =
      "请用记事本打开 " + name + "，选“文件”→“另存为”，编码选“UTF-8”，保存后再运行";
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
      bytes.find('\0') != std::string_view::npos) {
    return name + " 是 UTF-16 编码（记事本里叫“Unicode”或“UTF-16”），程序只读 UTF-8：" + resave;
  }
  if (is_gb18030(bytes)) {
    return name + " 看来是 GBK 编码（记事本里叫“ANSI”），程序只读 UTF-8：" + resave;
  }
  return name + " 不是 UTF-8 编码：" + resave;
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
    // A NUL is valid UTF-8 but no settings text: UTF-16 without a byte-order mark is full of them.
    const bool nul = bytes[pos] == '\0';
    if (!next_code_point(bytes, pos) || nul) {
      throw SettingError(
          "invalid UTF-8 in " + display_path(path) + " on line " + std::to_string(line),
          {not_utf8_note(bytes, display_path(path))});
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

// A COURSE_URL that cannot be the study page's address would fail only later, as a malformed URL
// or with the placeholder's dots sent as the course's identifiers.
void check_course_url(std::string_view url) {
  const std::string example =
      "例如 COURSE_URL='https://mooc1.chaoxing.com/mycourse/studentstudy?chapterId=1&courseId=2"
      "&clazzid=3&cpi=4'";
  for (const std::string_view quote : FULL_WIDTH_QUOTES) {
    if (url.find(quote) != std::string_view::npos) {
      throw SettingError("COURSE_URL 里有中文引号 " + std::string(quote) +
                         "：请在 .env 里用英文单引号把整个网址括起来，" + example);
    }
  }
  for_each_code_point(url, [](std::optional<char32_t> c, std::size_t, std::size_t) {
    if (c && is_white_space(*c)) {
      throw SettingError(
          "COURSE_URL 里有空格：网址是连着的一整段，请从浏览器地址栏重新复制整个网址，"
          "放在英文单引号里");
    }
  });
  if (url.find("...") != std::string_view::npos || url.find("\u2026") != std::string_view::npos) {
    throw SettingError(
        "COURSE_URL 还是样例里的占位网址（里面有 ...）：请换成浏览器地址栏里学习页面的完整网址，"
        "放在英文单引号里");
  }
  // Browsers hide the scheme in the address bar, so a copy may lack it.
  const std::string start = ascii_lower(url.substr(0, 8));
  if (!url.empty() && !start.starts_with("http://") && !start.starts_with("https://")) {
    throw SettingError(
        "COURSE_URL 没有以 https:// 开头：请在网址前面加上 https://（或者从浏览器"
        "地址栏重新复制整个网址），" +
        example);
  }
}

// The example settings file's cookie, which can never sign in.
void check_cookie_placeholder(std::string_view cookie) {
  if (cookie.find("粘贴在这里") != std::string_view::npos ||
      cookie.find("paste the cookie here") != std::string_view::npos) {
    throw SettingError(
        std::string(COOKIE_SETTING) +
        " 还是样例里的占位文字：请在浏览器里登录学习通，打开这门课的学习页面，从开发者"
        "工具复制请求里的整个 Cookie（见使用指南“从开发者工具里复制 Cookie”），"
        "粘贴在 .env 里 " +
        COOKIE_SETTING + "= 后面的单引号中，替换掉占位文字");
  }
}

// Every name the settings are read from; any other name in the settings file is unknown.
constexpr std::string_view READ_NAMES[] = {"CHAOXING_ORIGIN",
                                           "COURSE_URL",
                                           "CHAOXING_CLAZZID",
                                           "CHAOXING_COURSEID",
                                           "CHAOXING_CPI",
                                           COOKIE_SETTING,
                                           "CHAOXING_COOKIE_FILE",
                                           "CURL_CA_BUNDLE",
                                           "SSL_CERT_FILE",
                                           "SSL_CERT_DIR",
                                           "http_proxy",
                                           "https_proxy",
                                           "HTTPS_PROXY",
                                           "all_proxy",
                                           "ALL_PROXY",
                                           "no_proxy",
                                           "NO_PROXY",
                                           "NO_COLOR",
                                           "COURSESUBS_SKIP_EXISTING",
                                           "COURSESUBS_TRANSCRIPT"};

// The program's own settings, which a misspelt name is matched against.
constexpr std::string_view OWN_NAMES[] = {
    "COURSE_URL",           COOKIE_SETTING,      "CHAOXING_COOKIE_FILE", "CHAOXING_ORIGIN",
    "CHAOXING_CLAZZID",     "CHAOXING_COURSEID", "CHAOXING_CPI",         "COURSESUBS_SKIP_EXISTING",
    "COURSESUBS_TRANSCRIPT"};

// What stays of a name when the slips setting_name_like forgives are taken out: its words in
// capitals, each without a final "S", the program's prefix dropped.
std::vector<std::string> name_key(std::string_view name) {
  std::vector<std::string> words{{}};
  for (const char c : name) {
    if (c == '_' || c == '-') {
      words.emplace_back();
    } else {
      words.back().push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
  }
  for (std::string& word : words) {
    if (word.size() > 1 && word.back() == 'S') {
      word.pop_back();
    }
  }
  if (words.size() > 1 && (words.front() == "COURSESUB" || words.front() == "CHAOXING")) {
    words.erase(words.begin());
  }
  return words;
}

// Reads a setting that switches something on: "1" on, "0" or empty off.
bool switch_setting(const std::string& name, const std::string& value) {
  const std::string lower = ascii_lower(value);
  if (lower.empty() || lower == "0" || lower == "no" || lower == "false" || lower == "off") {
    return false;
  }
  if (lower == "1" || lower == "yes" || lower == "true" || lower == "on") {
    return true;
  }
  throw SettingError(name + "=" + value + " 看不懂：写 " + name +
                     "=1 表示要，写 0 或删掉这一行表示不要");
}

// A file that Windows saved as "{name}.txt", its extension hidden: the first file beside `file`
// whose name is `file`'s and an extension more ("cookies.txt.txt", ".env.txt"); empty when there
// is none.
std::string name_with_extension_more(const std::filesystem::path& file) {
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const std::string prefix = path_to_utf8(file.filename()) + ".";
  std::string found;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::string name = path_to_utf8(entries->path().filename());
    std::error_code ignored;
    if (name.starts_with(prefix) && name.size() > prefix.size() &&
        entries->is_regular_file(ignored) && (found.empty() || name < found)) {
      found = name;
    }
  }
  return found;
}

// The cookies file; a missing one ends the run with a note on the file Windows may have named
// "cookies.txt.txt".
std::string read_cookie_file(const std::string& setting) {
  const std::filesystem::path path = path_from_utf8(setting);
  try {
    return read_file_bytes(path, MAX_COOKIE_FILE_BYTES);
  } catch (const FileError& error) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      throw;
    }
    const std::string beside = name_with_extension_more(path);
    const std::string name = path_to_utf8(path.filename());
    throw SettingError(
        error.what(),
        {beside.empty() ? "没有找到 Cookie 文件 " + setting +
                              "：请把浏览器扩展导出的文件放进课程文件夹并改名为 " + name +
                              "，或者改正 .env 里的 CHAOXING_COOKIE_FILE=" + setting
                        : "文件夹里有 " + beside + "：Windows 可能把扩展名藏起来了，请把它改名为 " +
                              name + "（或者在 .env 里写 CHAOXING_COOKIE_FILE=" + beside + "）"});
  }
}

}  // namespace

std::optional<std::string> setting_name_like(std::string_view name) {
  if (std::find(std::begin(READ_NAMES), std::end(READ_NAMES), name) != std::end(READ_NAMES)) {
    return std::nullopt;
  }
  const std::vector<std::string> key = name_key(name);
  for (const std::string_view own : OWN_NAMES) {
    if (name_key(own) == key) {
      return std::string(own);
    }
  }
  return std::nullopt;
}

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
  check_course_url(settings.course_url);
  settings.clazzid = trimmed("CHAOXING_CLAZZID");
  settings.courseid = trimmed("CHAOXING_COURSEID");
  settings.cpi = trimmed("CHAOXING_CPI");
  settings.cookie_string = raw(COOKIE_SETTING);
  if (settings.cookie_string) {
    check_cookie_string(*settings.cookie_string);
    check_cookie_placeholder(*settings.cookie_string);
  }
  settings.cookie_file = trimmed("CHAOXING_COOKIE_FILE");
  if (!settings.cookie_file.empty()) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    CookieFile file =
        parse_cookie_file(read_cookie_file(settings.cookie_file),
                          std::chrono::duration_cast<std::chrono::seconds>(now).count());
    if (file.cookies.empty() && file.expired == 0 && file.public_suffix == 0 &&
        (file.json || file.other_lines > 0)) {
      settings.cookie_file_format = file.json ? CookieFileFormat::json : CookieFileFormat::other;
    }
    settings.cookie_file_cookies = std::move(file.cookies);
    settings.cookie_file_expired = file.expired;
  }
  settings.dotenv_found = dotenv_found;
  if (!dotenv_found) {
    settings.misnamed_dotenv = name_with_extension_more(dotenv);
  }
  for (const DotenvEntry& entry : entries) {
    if (std::optional<std::string> meant = setting_name_like(entry.name)) {
      MisspelledSetting misspelled{entry.name, std::move(*meant)};
      if (std::find(settings.misspelled.begin(), settings.misspelled.end(), misspelled) ==
          settings.misspelled.end()) {
        settings.misspelled.push_back(std::move(misspelled));
      }
    }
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
  settings.skip_existing =
      switch_setting("COURSESUBS_SKIP_EXISTING", trimmed("COURSESUBS_SKIP_EXISTING"));
  settings.transcript = switch_setting("COURSESUBS_TRANSCRIPT", trimmed("COURSESUBS_TRANSCRIPT"));
  return settings;
}

CookieMap parse_cookie_string(std::string_view raw) {
  CookieMap cookies;
  std::unordered_map<std::string, std::size_t> places;  // name -> place in cookies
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
    // Found by name in one step: a search of the map for each cookie took 10 s for 1 MiB.
    const auto [known, added] = places.try_emplace(name, cookies.size());
    if (added) {
      cookies.emplace_back(std::move(name), std::move(value));
    } else {
      cookies[known->second].second = std::move(value);
    }
  }
  return cookies;
}

CookieMap load_cookie_from_env(const Settings& settings) {
  return parse_cookie_string(settings.cookie_string.value_or(""));
}
