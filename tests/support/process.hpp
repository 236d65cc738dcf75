// Runs the built program as a child process, as a user would in a course folder.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

struct ProcessResult {
  int exit_status = -1;
  std::string out;
  std::string err;
  double wall_seconds = 0;  // from start to end of the child
  long peak_rss_kib = 0;    // the child's peak resident set size

  /// Standard output split into lines, without the line feeds.
  std::vector<std::string> out_lines() const;
};

/// Runs `program` with `args` in `folder` with an environment of `env` alone (plus PATH), so
/// settings of the test runner's own environment never leak in. Waits for it to end.
ProcessResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& env);

/// The program started as run_program starts it, for a test that acts while it runs (sends it a
/// signal, closes its output). A program still running when this ends is killed.
class RunningProgram {
 public:
  /// Standard output goes to a file, or to `output_fd` when one is given; the child closes every
  /// other descriptor marked close-on-exec, so a pipe made with O_CLOEXEC reaches it by one end.
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& folder, const std::map<std::string, std::string>& env,
                 int output_fd = -1);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const {
    return pid_;
  }
  /// Waits for the program to end; `out` is empty when standard output went to `output_fd`.
  ProcessResult finish();

 private:
  TempDir capture_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point start_;
};
