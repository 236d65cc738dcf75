// The command line: a request for help or the version, or the options of a run.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> directory;  // -C DIR: work as if started there
  bool quiet = false;                    // no status line or summary on a terminal
  // Keep track lists and SRT files of an earlier run; readable text of the subtitles after the
  // SRT phase. Absent when the command line says neither yes nor no, so that the setting decides
  // (COURSESUBS_SKIP_EXISTING, COURSESUBS_TRANSCRIPT).
  std::optional<bool> skip_existing;
  std::optional<bool> transcript;
  bool list = false;  // print the lessons and stop
};

/// The usage text `--help` prints, in English and in Chinese.
extern const char USAGE[];
extern const char USAGE_ZH[];

/// Every option the parser knows, as written on the command line ("-C", "--directory", ...).
std::vector<std::string> option_names();

/// The options in `arguments` (without the program name). Throws UsageError, with a one-line
/// message naming it, for an argument that is not understood.
CommandLine parse_command_line(const std::vector<std::string>& arguments);
