// The processor time the process has used, for bounds that a busy machine must not shorten and
// a stalled one must not stretch.
#pragma once
#include <chrono>

/// The processor time, user and system, that every thread of the process has used so far.
std::chrono::nanoseconds process_cpu_time();

/// A budget of the process's processor time, counted from when it is made.
class CpuTimeLimit {
 public:
  explicit CpuTimeLimit(std::chrono::nanoseconds budget)
      : budget_(budget), end_(process_cpu_time() + budget) {}

  /// Whether the process has used more than the budget since the limit was made. Cheap enough to
  /// ask in a tight loop: the processor time, which takes a system call, is read at most once a
  /// millisecond of wall time (no less often than the process uses a millisecond of it).
  bool passed() {
    const auto now = std::chrono::steady_clock::now();
    if (!passed_ && now - last_look_ >= LOOK_INTERVAL) {
      last_look_ = now;
      passed_ = process_cpu_time() > end_;
    }
    return passed_;
  }
  std::chrono::nanoseconds budget() const {
    return budget_;
  }

 private:
  static constexpr std::chrono::milliseconds LOOK_INTERVAL{1};

  std::chrono::nanoseconds budget_;
  std::chrono::nanoseconds end_;
  std::chrono::steady_clock::time_point last_look_{};
  bool passed_ = false;
};
