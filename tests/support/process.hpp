// Runs the built program as a child process, as a user would in a course folder.
#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProcessResult {
  int exit_status = -1;    // 128 + signal number when a signal ended the child
  bool timed_out = false;  // the child outlived its deadline and was killed
  std::string out;
  std::string err;
  double wall_seconds = 0;  // from start to end of the child
  long peak_rss_kib = 0;    // the child's peak resident set size

  /// Standard output split into lines, without the line feeds.
  std::vector<std::string> out_lines() const;
};

/// Runs `program` with `args` in `folder` with an environment of `env` alone (plus PATH), so
/// settings of the test runner's own environment never leak in. Standard input is /dev/null.
/// Waits for it to end, or kills it once `deadline` has passed. Throws when it cannot be started.
ProcessResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& env,
                          std::chrono::milliseconds deadline = std::chrono::seconds(60));
