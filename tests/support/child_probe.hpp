// Runs the work of one test again in a child copy of the test program, for what only a process of
// its own shows: its peak memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

inline constexpr const char* CHILD_PROBE_VARIABLE = "COURSESUBS_CHILD_PROBE";
inline constexpr std::string_view PEAK_RSS_LINE = "probe peak RSS KiB: ";

/// The probe this process was started for by run_probe_in_child; empty in the test run itself.
inline std::string child_probe() {
  const char* probe = std::getenv(CHILD_PROBE_VARIABLE);
  return probe != nullptr ? probe : "";
}

/// Ends a probe child with `status`, telling its parent the child's own peak resident set. Read
/// from /proc (VmHWM), not from wait4: a child started by posix_spawn shares its parent's memory
/// until exec, and the peak wait4 reports counts the parent's.
[[noreturn]] inline void finish_probe(int status) {
  std::ifstream status_file("/proc/self/status");
  std::string line;
  long peak_kib = -1;
  while (std::getline(status_file, line)) {
    if (line.starts_with("VmHWM:")) {
      peak_kib = std::stol(line.substr(6));
    }
  }
  std::printf("%s%ld\n", std::string(PEAK_RSS_LINE).c_str(), peak_kib);
  std::fflush(stdout);
  std::_Exit(status);
}

struct ProbeResult {
  int exit_status = -1;
  long peak_rss_kib = -1;  // the child's own, as finish_probe told it
  std::string err;
};

/// Runs the current test alone in a child copy of this test program, where child_probe() gives
/// `probe`: the test does that probe's work there, and nothing else, and calls finish_probe.
inline ProbeResult run_probe_in_child(const std::string& probe) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  const TempDir folder;
  const ProcessResult result =
      run_program(std::filesystem::read_symlink("/proc/self/exe"),
                  {std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()},
                  folder.path(), {{CHILD_PROBE_VARIABLE, probe}});
  ProbeResult probed{result.exit_status, -1, result.err};
  for (const std::string& line : result.out_lines()) {
    if (line.starts_with(PEAK_RSS_LINE)) {
      probed.peak_rss_kib = std::stol(line.substr(PEAK_RSS_LINE.size()));
    }
  }
  return probed;
}
