// The settings file `.env`, the settings the program reads from the environment, and the cookie
// string of the signed-in browser.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Ordered cookie name -> value; names are unique, a later duplicate replaces the value in place.
using CookieMap = std::vector<std::pair<std::string, std::string>>;

struct DotenvEntry {
  std::string name;
  std::string value;

  bool operator==(const DotenvEntry&) const = default;
};

/// The variables of a dotenv text, in order: `NAME=value` lines with an optional `export ` prefix,
/// blank and `#` comment lines, white space around the name and "=" ignored, single-quoted values
/// literal, double-quoted values with \n \t \" \\ escapes, quoted values free to run over line
/// breaks, " #" starting a comment behind an unquoted value; a leading byte-order mark and CR LF
/// line ends accepted. Lines that cannot be parsed are skipped.
std::vector<DotenvEntry> parse_dotenv(std::string_view text);

/// Copies the variables of `.env` in the working folder into the environment; variables already
/// set keep their values. A missing `.env` loads nothing. Throws std::runtime_error when `.env`
/// exists but cannot be read.
void load_settings();

/// The environment variable `name`, white space trimmed; empty when unset.
std::string read_setting(const char* name);

/// The cookie map of a raw `Cookie:` header value: fragments split at ";", each "name=value" split
/// at its first "=" and trimmed; fragments without "=" skipped.
CookieMap parse_cookie_string(std::string_view raw);

/// Reloads `.env` (ignoring any failure) and parses the cookie string in `env_var`. Never fails.
CookieMap load_cookie_from_env(const char* env_var = "CHAOXING_COOKIE");
