// The settings file `.env`: NAME=value lines as shells and dotenv loaders read them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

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
