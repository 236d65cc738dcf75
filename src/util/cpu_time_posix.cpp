/*
 * Reads the process-wide CPU clock, which sums the time of all threads.
 */
#include <time.h>

#include "util/cpu_time.hpp"

std::chrono::nanoseconds process_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
