#include "catalogue/parse_arena.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

// Small blocks come from chunks in slots of 16 to 1024 bytes, each after a header of 8 bytes
// naming its size class; larger ones come from the system one by one.
constexpr std::size_t SLOT_UNIT = 16;
constexpr std::size_t HEADER_BYTES = 8;
constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;
constexpr std::uint64_t LARGE_TAG = ~std::uint64_t{0};
// How many allocations pass between two looks at the clock. gumbo does much work without
// allocating (an end tag looks through every open element), so they must be frequent.
constexpr std::size_t CLOCK_STRIDE = 16;

std::uint64_t& header_of(void* block) {
  return *reinterpret_cast<std::uint64_t*>(static_cast<char*>(block) - HEADER_BYTES);
}

}  // namespace

struct ParseArena::Chunk {
  Chunk* next;
  std::uint64_t padding;  // keeps the slots 16-byte aligned
};

// Its last member is the header every block has.
struct ParseArena::LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t bytes;  // taken from the system, this header included
  std::uint64_t tag;
};

ParseArena::ParseArena(std::size_t max_bytes, CpuTimeLimit& time_limit)
    : max_bytes_(max_bytes), time_limit_(time_limit) {}

ParseArena::~ParseArena() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    std::free(chunks_);
    chunks_ = next;
  }
  while (large_blocks_ != nullptr) {
    LargeBlock* next = large_blocks_->next;
    std::free(large_blocks_);
    large_blocks_ = next;
  }
}

void* ParseArena::allocate(void* arena, std::size_t bytes) {
  ParseArena& self = *static_cast<ParseArena*>(arena);
  if (++self.allocations_ % CLOCK_STRIDE == 0 && self.time_limit_.passed()) {
    self.abandon(Exceeded::time);
  }
  const std::size_t size_class = (bytes + HEADER_BYTES + SLOT_UNIT - 1) / SLOT_UNIT;
  if (bytes <= SIZE_CLASSES * SLOT_UNIT && size_class <= SIZE_CLASSES) {
    return self.allocate_small(size_class);
  }
  return self.allocate_large(bytes);
}

void ParseArena::deallocate(void* arena, void* block) {
  if (block == nullptr) {
    return;
  }
  ParseArena& self = *static_cast<ParseArena*>(arena);
  const std::uint64_t tag = header_of(block);
  if (tag == LARGE_TAG) {
    self.free_large(reinterpret_cast<LargeBlock*>(static_cast<char*>(block) - sizeof(LargeBlock)));
    return;
  }
  void*& list = self.free_lists_[tag - 1];
  *static_cast<void**>(block) = list;
  list = block;
}

void* ParseArena::allocate_small(std::size_t size_class) {
  void*& list = free_lists_[size_class - 1];
  if (list != nullptr) {
    void* block = list;
    list = *static_cast<void**>(block);
    return block;
  }
  const std::size_t slot = size_class * SLOT_UNIT;
  if (chunk_left_ < slot) {
    take(CHUNK_BYTES);
    auto* chunk = static_cast<Chunk*>(std::malloc(CHUNK_BYTES));
    if (chunk == nullptr) {
      abandon(Exceeded::bytes);
    }
    chunk->next = chunks_;
    chunks_ = chunk;
    chunk_free_ = reinterpret_cast<char*>(chunk + 1);
    chunk_left_ = CHUNK_BYTES - sizeof(Chunk);
  }
  // The header sits in the slot's first 8 bytes, so the block is 8-byte aligned.
  void* block = chunk_free_ + HEADER_BYTES;
  header_of(block) = size_class;
  chunk_free_ += slot;
  chunk_left_ -= slot;
  return block;
}

void* ParseArena::allocate_large(std::size_t bytes) {
  if (bytes > max_bytes_) {
    abandon(Exceeded::bytes);
  }
  const std::size_t total = sizeof(LargeBlock) + bytes;
  take(total);
  auto* block = static_cast<LargeBlock*>(std::malloc(total));
  if (block == nullptr) {
    abandon(Exceeded::bytes);
  }
  block->previous = nullptr;
  block->next = large_blocks_;
  block->bytes = total;
  block->tag = LARGE_TAG;
  if (large_blocks_ != nullptr) {
    large_blocks_->previous = block;
  }
  large_blocks_ = block;
  return block + 1;
}

void ParseArena::free_large(LargeBlock* block) {
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  } else {
    large_blocks_ = block->next;
  }
  if (block->next != nullptr) {
    block->next->previous = block->previous;
  }
  held_bytes_ -= block->bytes;
  std::free(block);
}

void ParseArena::take(std::size_t bytes) {
  if (bytes > max_bytes_ - held_bytes_) {
    abandon(Exceeded::bytes);
  }
  held_bytes_ += bytes;
  if (held_bytes_ > peak_bytes_) {
    peak_bytes_ = held_bytes_;
  }
}

void ParseArena::abandon(Exceeded why) {
  exceeded_ = why;
  std::longjmp(abandon_point_, 1);
}
