#include <windows.h>

#include <cstdint>

#include "util/cpu_time.hpp"

namespace {

// A FILETIME span counts 100 ns units.
std::chrono::nanoseconds span_of(const FILETIME& time) {
  const std::uint64_t units =
      (std::uint64_t{time.dwHighDateTime} << 32) | std::uint64_t{time.dwLowDateTime};
  return std::chrono::nanoseconds(units * 100);
}

}  // namespace

// Not std::clock(), which counts wall time in Microsoft's C runtime.
std::chrono::nanoseconds process_cpu_time() {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) {
    return {};
  }
  return span_of(kernel) + span_of(user);
}
