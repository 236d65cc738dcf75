// The program's settings: read once at start-up from the environment and the settings file
// `.env`, then passed down as a value. The only place that reads the process environment.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/cookies.hpp"
#include "http/http_session.hpp"

inline constexpr std::string_view DEFAULT_PLATFORM_ORIGIN = "https://mooc1.chaoxing.com";

/// A setting that cannot be used, or a settings file that cannot be read; the run ends before any
/// request. Its message is the line the run ends with; each note, in Chinese, says what the
/// student can do about it.
class SettingError : public std::runtime_error {
 public:
  explicit SettingError(const std::string& message, std::vector<std::string> notes = {})
      : std::runtime_error(message), notes_(std::move(notes)) {}
  const std::vector<std::string>& notes() const {
    return notes_;
  }

 private:
  std::vector<std::string> notes_;
};

/// What a cookies file's text is: the Netscape format, or, when no cookie could be read from it,
/// what it looked like instead.
enum class CookieFileFormat { netscape, json, other };

/// A name in the settings file that is no setting, and the setting it most likely means.
struct MisspelledSetting {
  std::string written;
  std::string meant;

  bool operator==(const MisspelledSetting&) const = default;
};

struct Settings {
  std::string origin = std::string(DEFAULT_PLATFORM_ORIGIN);  // http(s), no trailing slash
  std::string course_url;  // COURSE_URL, trimmed; empty when not configured
  // CHAOXING_CLAZZID, CHAOXING_COURSEID, CHAOXING_CPI, trimmed; empty when unset (make_course
  // then looks in COURSE_URL).
  std::string clazzid;
  std::string courseid;
  std::string cpi;
  std::optional<std::string> cookie_string;    // CHAOXING_COOKIE; absent when unset
  std::string cookie_file;                     // CHAOXING_COOKIE_FILE, trimmed; empty when unset
  std::vector<CookieRecord> cookie_file_cookies;  // its usable cookies, read at start-up
  std::size_t cookie_file_expired = 0;         // its cookies left out because they expired
  CookieFileFormat cookie_file_format = CookieFileFormat::netscape;
  bool dotenv_found = false;    // whether the settings file exists
  std::string misnamed_dotenv;  // no `.env`, but this file beside it (".env.txt"); else empty
  // Names in the settings file that the program does not read, each with the setting it is close
  // to (setting_name_like), in the file's order.
  std::vector<MisspelledSetting> misspelled;
  TransportSettings transport;
  bool no_color = false;  // NO_COLOR set and not empty
  // COURSESUBS_SKIP_EXISTING and COURSESUBS_TRANSCRIPT: what --skip-existing and --transcript do,
  // for a run started by a double click, which has no command line.
  bool skip_existing = false;
  bool transcript = false;
};

/// The setting that `name`, which the program does not read, is close to: the same in another
/// letter case, with "-" for "_", with or without a final "S", or without the "COURSESUBS_" or
/// "CHAOXING_" its setting begins with; absent for a name the program reads, or close to none.
std::optional<std::string> setting_name_like(std::string_view name);

/// Looks a variable up; absent when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

/// The process environment.
Environment process_environment();

/// Whether the user asks for Chinese messages: the first of LC_ALL, LC_MESSAGES and LANG that is
/// set and not empty (the order POSIX gives them) starts with "zh"; without any of them, as
/// `ui_language_chinese` says (Windows' display language, is_ui_language_chinese).
bool prefers_chinese(const Environment& environment, bool ui_language_chinese);

/// The settings from `environment` and, for names it lacks, from the dotenv file `dotenv` (of a
/// name given twice there the later line wins). A missing file gives nothing. Throws SettingError
/// for a cookie string holding full-width quotes or a line break, or a COURSE_URL holding
/// full-width quotes, white space, no http:// or https:// at its start, or the example's
/// placeholder, or a cookie string that is still the example's placeholder (naming what to fix);
/// throws std::runtime_error when the dotenv file exists but cannot be read or is not a regular
/// file of at most 1 MiB, or when the cookies file cannot be read (SettingError, with a note, when
/// it is missing); SettingError when the dotenv file is not UTF-8 (naming the line, with a note
/// naming its likely encoding), CHAOXING_ORIGIN is not an http(s) origin, or
/// COURSESUBS_SKIP_EXISTING or COURSESUBS_TRANSCRIPT is neither 1 nor 0 (yes, no, true, false, on,
/// off and empty are taken too).
Settings load_settings(const std::filesystem::path& dotenv, const Environment& environment);

/// The cookie map of a raw `Cookie:` header value, the header's name before it dropped in any
/// letter case: fragments split at ";", each "name=value" split at its first "=" and trimmed;
/// fragments without "=" skipped.
CookieMap parse_cookie_string(std::string_view raw);

/// The cookie string's map; empty when none is set.
CookieMap load_cookie_from_env(const Settings& settings);
