// How a run ends: the exit statuses, and the failures that choose one other than a completed run.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum class ExitStatus {
  completed = 0,  // the run went through, whatever single lessons and tracks did
  stopped = 1,    // start-up stopped: no course page, download refused, no lessons
  failed = 2,     // a failure ended the run, or the command line was not understood
};

/// A start-up stop; its message goes to standard error as it is, then each note on a line of its
/// own: what the student can do about it.
class StartupStop : public std::runtime_error {
 public:
  explicit StartupStop(const std::string& message, std::vector<std::string> notes = {})
      : std::runtime_error(message), notes_(std::move(notes)) {}
  const std::vector<std::string>& notes() const {
    return notes_;
  }

 private:
  std::vector<std::string> notes_;
};

/// A command line that is not understood; the message names the argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
