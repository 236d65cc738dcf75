// A disk that fails to flush, for the tests of durable writes: while a ScopedFlushStandIn lives,
// its stand-in answers for every flush to the disk (util/files_detail.hpp), which then only seems
// to happen.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "util/files_detail.hpp"

class ScopedFlushStandIn {
 public:
  explicit ScopedFlushStandIn(FlushStandIn stand_in) {
    replace_flushes(std::move(stand_in));
  }
  ~ScopedFlushStandIn() {
    replace_flushes({});
  }
  ScopedFlushStandIn(const ScopedFlushStandIn&) = delete;
  ScopedFlushStandIn& operator=(const ScopedFlushStandIn&) = delete;
};

/// A stand-in whose flush of `failing` (a file's final name, or a folder flushed after the
/// renames) fails with "Input/output error", as a disk's may; every other flush, or each when
/// `failing` is empty, succeeds.
inline FlushStandIn failing_flush_of(std::filesystem::path failing) {
  return [failing = std::move(failing)](const std::filesystem::path& flushed) {
    return !failing.empty() && flushed == failing ? std::optional<std::string>("Input/output error")
                                                  : std::nullopt;
  };
}
