// Memory for one run of a C parser that takes allocator hooks: limited in bytes and in time,
// reused as the parser frees it, and given back all at once when the arena ends, however large
// and deep the parser's tree.
#pragma once
#include <csetjmp>
#include <cstddef>

#include "util/cpu_time.hpp"

class ParseArena {
 public:
  enum class Exceeded { nothing, bytes, time };

  /// An arena that takes at most `max_bytes` from the system and gives no memory once
  /// `time_limit` has passed (it must outlive the arena).
  ParseArena(std::size_t max_bytes, CpuTimeLimit& time_limit);
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  /// The hooks to give the parser, with this arena as their user data. `allocate` never returns
  /// null: past a limit it sets exceeded() and jumps with std::longjmp to abandon_point(), which
  /// the caller sets with setjmp right around the parser's call, with nothing but C frames
  /// between. Memory is aligned for any object but long double and vector types.
  static void* allocate(void* arena, std::size_t bytes);
  static void deallocate(void* arena, void* block);

  std::jmp_buf& abandon_point() {
    return abandon_point_;
  }
  Exceeded exceeded() const {
    return exceeded_;
  }
  /// What the arena holds from the system now.
  std::size_t held_bytes() const {
    return held_bytes_;
  }
  /// The most the arena held from the system at once.
  std::size_t peak_bytes() const {
    return peak_bytes_;
  }

 private:
  struct Chunk;
  struct LargeBlock;

  void* allocate_small(std::size_t size_class);
  void* allocate_large(std::size_t bytes);
  void free_large(LargeBlock* block);
  // Counts `bytes` more taken from the system, or abandons the parse when that passes the limit.
  void take(std::size_t bytes);
  [[noreturn]] void abandon(Exceeded why);

  static constexpr std::size_t SIZE_CLASSES = 64;

  std::jmp_buf abandon_point_;
  std::size_t max_bytes_;
  CpuTimeLimit& time_limit_;
  Exceeded exceeded_ = Exceeded::nothing;
  std::size_t held_bytes_ = 0;
  std::size_t peak_bytes_ = 0;
  std::size_t allocations_ = 0;
  Chunk* chunks_ = nullptr;  // the current one first
  char* chunk_free_ = nullptr;
  std::size_t chunk_left_ = 0;
  LargeBlock* large_blocks_ = nullptr;
  void* free_lists_[SIZE_CLASSES] = {};
};
