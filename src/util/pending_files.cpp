#include "util/pending_files.hpp"

#ifdef _WIN32
#include <stdio.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

enum class SlotState : unsigned char { free, taken, named };
static_assert(std::atomic<SlotState>::is_always_lock_free);

// The handler may read only plain memory and lock-free atomics: a slot's name is complete before
// its state says `named`, and is rewritten only after the state left it.
struct Slot {
  std::atomic<SlotState> state{SlotState::free};
  std::filesystem::path::value_type path[4096];  // wide characters on Windows
};

std::array<Slot, MAX_PENDING_FILES> slots;

}  // namespace

PendingFile::PendingFile() {
  for (slot_ = 0; slot_ < slots.size(); ++slot_) {
    SlotState expected = SlotState::free;
    if (slots[slot_].state.compare_exchange_strong(expected, SlotState::taken)) {
      return;
    }
  }
  throw std::length_error("too many files being written at once");
}

PendingFile::~PendingFile() {
  slots[slot_].state.store(SlotState::free);
}

void PendingFile::name(const std::filesystem::path& path) {
  Slot& slot = slots[slot_];
  slot.state.store(SlotState::taken);
  const std::filesystem::path::string_type& text = path.native();
  if (text.size() < std::size(slot.path)) {
    std::memcpy(slot.path, text.c_str(), (text.size() + 1) * sizeof slot.path[0]);
    slot.state.store(SlotState::named);
  }
}

void PendingFile::forget() {
  slots[slot_].state.store(SlotState::taken);
}

void remove_pending_files_for_signal() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == SlotState::named) {
#ifdef _WIN32
      ::_wunlink(slot.path);
#else
      ::unlink(slot.path);
#endif
    }
  }
}
