#include "util/cpu_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Processor time, not wall time: Microsoft's std::clock() counts the latter, so that a busy
// machine would shorten a bound made of it.
TEST(ProcessCpuTime, CountsWorkAndNotWaiting) {
  using std::chrono::milliseconds;
  const std::chrono::nanoseconds before_sleep = process_cpu_time();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_LT(process_cpu_time() - before_sleep, milliseconds(150)) << "a sleep costs next to none";

  CpuTimeLimit limit(milliseconds(50));
  const auto started = std::chrono::steady_clock::now();
  while (!limit.passed() && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
  }
  EXPECT_TRUE(limit.passed()) << "50 ms of work pass the limit";
  EXPECT_EQ(limit.budget(), milliseconds(50));
}
