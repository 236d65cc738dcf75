#include "catalogue/parse_arena.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "util/limits.hpp"

namespace {

// Allocates blocks of `bytes` until the arena abandons, at most `most` of them; gives how many
// it got. Nothing with a destructor lives between the setjmp and the arena's jump.
std::size_t allocate_until_abandoned(ParseArena& arena, std::size_t bytes, std::size_t most) {
  volatile std::size_t count = 0;
  if (setjmp(arena.abandon_point()) == 0) {
    while (count < most) {
      std::memset(ParseArena::allocate(&arena, bytes), 0xAB, bytes);
      count = count + 1;
    }
  }
  return count;
}

}  // namespace

TEST(ParseArena, ReusesWhatIsFreed) {
  CpuTimeLimit no_time_limit(std::chrono::hours(1));
  ParseArena arena(64 * MIB, no_time_limit);
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{100},
                                  std::size_t{1016}, std::size_t{1017}, 4 * MIB}) {
    SCOPED_TRACE(bytes);
    void* first = ParseArena::allocate(&arena, bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 8, 0u);
    ParseArena::deallocate(&arena, first);
    if (bytes <= 1016) {
      EXPECT_EQ(ParseArena::allocate(&arena, bytes), first) << "a small block is reused";
    }
  }
  ParseArena::deallocate(&arena, nullptr);
  // Freed large blocks go back at once: 100 of 10 MiB, one at a time, fit in 64 MiB.
  for (int i = 0; i < 100; ++i) {
    ParseArena::deallocate(&arena, ParseArena::allocate(&arena, 10 * MIB));
  }
  EXPECT_EQ(arena.exceeded(), ParseArena::Exceeded::nothing);
  EXPECT_LE(arena.peak_bytes(), 16 * MIB);
}

TEST(ParseArena, AbandonsPastItsLimits) {
  struct Case {
    const char* why;
    std::size_t max_bytes;
    std::chrono::milliseconds max_time;  // from when the arena is made
    std::size_t block_bytes;
    ParseArena::Exceeded expected;
  };
  constexpr std::chrono::hours NO_TIME_LIMIT{1};
  const Case cases[] = {
      {"small blocks past the bytes", 8 * MIB, NO_TIME_LIMIT, 100, ParseArena::Exceeded::bytes},
      {"large blocks past the bytes", 8 * MIB, NO_TIME_LIMIT, MIB, ParseArena::Exceeded::bytes},
      {"one block larger than all", 8 * MIB, NO_TIME_LIMIT, 9 * MIB, ParseArena::Exceeded::bytes},
      {"past its processor time", 64 * MIB, std::chrono::milliseconds(0), 16,
       ParseArena::Exceeded::time},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CpuTimeLimit time_limit(c.max_time);
    // Windows counts processor time in clock ticks: the limit of no time passes at the next one.
    while (c.max_time.count() == 0 && !time_limit.passed()) {
    }
    ParseArena arena(c.max_bytes, time_limit);
    const std::size_t most = 10 * c.max_bytes / c.block_bytes + 10;
    const std::size_t count = allocate_until_abandoned(arena, c.block_bytes, most);
    EXPECT_LT(count, most);
    EXPECT_EQ(arena.exceeded(), c.expected);
    EXPECT_LE(arena.peak_bytes(), c.max_bytes);
  }
}
