// How a run ends: the exit statuses, and the failures that choose one other than a completed run.
#pragma once
#include <stdexcept>

enum class ExitStatus {
  completed = 0,  // the run went through, whatever single lessons and tracks did
  stopped = 1,    // start-up stopped: no course page, download refused, no lessons
  failed = 2,     // a failure ended the run, or the command line was not understood
};

/// A start-up stop; its message goes to standard error as it is.
class StartupStop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A command line that is not understood; the message names the argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
