// Runs the work of one test again in a child copy of the test program, for what only a process of
// its own shows: its peak memory (from wait4), or that a fault ends it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

inline constexpr const char* CHILD_PROBE_VARIABLE = "COURSESUBS_CHILD_PROBE";

/// The probe this process was started for by run_probe_in_child; empty in the test run itself.
inline std::string child_probe() {
  const char* probe = std::getenv(CHILD_PROBE_VARIABLE);
  return probe != nullptr ? probe : "";
}

/// Runs the current test alone in a child copy of this test program, where child_probe() gives
/// `probe`: the test does that probe's work there, and nothing else, and returns.
inline ProcessResult run_probe_in_child(const std::string& probe) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  const TempDir folder;
  return run_program(std::filesystem::read_symlink("/proc/self/exe"),
                     {std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()},
                     folder.path(), {{CHILD_PROBE_VARIABLE, probe}});
}
