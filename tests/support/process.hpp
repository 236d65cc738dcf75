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
  int exit_status = -1;    // 128 + signal number when a signal ended the child
  bool timed_out = false;  // the child outlived its deadline and was killed
  std::string out;
  std::string err;
  double wall_seconds = 0;  // from start to end of the child
  long peak_rss_kib = 0;    // the child's peak resident set size

  /// Standard output split into lines, without the line feeds.
  std::vector<std::string> out_lines() const;
};

/// Where the child's standard output and error go instead of files, e.g. a pipe or a terminal.
struct ChildStreams {
  int out = -1;
  int err = -1;
};

/// The program started in `folder` with an environment of `env` alone (plus PATH and the
/// sanitizers' settings), so settings of the test runner's own environment never leak in.
/// Standard input is /dev/null; standard output and error go to files unless `streams` names a
/// descriptor for them. A program still running when this ends is killed. Throws when it cannot
/// be started.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& folder, const std::map<std::string, std::string>& env,
                 ChildStreams streams = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const {
    return pid_;
  }
  /// Waits for the program to end, or kills it once `deadline` has passed since its start;
  /// `out` and `err` are empty when they went to a descriptor of `streams`.
  ProcessResult finish(std::chrono::milliseconds deadline = std::chrono::seconds(60));

 private:
  TempDir capture_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point start_;
};

/// Runs `program` as RunningProgram starts it, with output to files, and waits for its end.
ProcessResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& env,
                          std::chrono::milliseconds deadline = std::chrono::seconds(60));
