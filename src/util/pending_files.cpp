#include "util/pending_files.hpp"

#include <mutex>
#include <set>
#include <system_error>

#include "util/console.hpp"

namespace {

// The lock the interrupt handler takes for good, and the files it removes. Never destroyed: the
// handler's thread may still run while the program's static objects end.
struct Pending {
  std::mutex mutex;
  std::set<std::filesystem::path> files;  // under mutex
};
Pending& pending = *new Pending;

void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;  // nothing more to do if even that fails
  std::filesystem::remove(path, ignored);
}

}  // namespace

PendingFile::~PendingFile() {
  if (path_.empty()) {
    return;
  }
  const std::lock_guard lock(pending.mutex);
  remove_file(path_);
  forget();
}

bool PendingFile::make(const std::filesystem::path& path, const std::function<bool()>& make_file) {
  const std::lock_guard lock(pending.mutex);
  pending.files.insert(path);
  path_ = path;
  bool made = false;
  try {
    made = make_file();
  } catch (...) {
    forget();
    throw;
  }
  if (!made) {
    forget();
  }
  return made;
}

void PendingFile::rename(const std::function<void()>& rename_file) {
  const std::lock_guard lock(pending.mutex);
  rename_file();
  forget();
}

void PendingFile::forget() {
  pending.files.erase(path_);
  path_.clear();
}

void clean_up_for_interrupt(bool by_user) noexcept {
  pending.mutex.lock();  // never given back: the program ends
  // On Windows a file still open for writing goes once the process's handles close: it was made
  // with FILE_SHARE_DELETE.
  for (const std::filesystem::path& path : pending.files) {
    remove_file(path);
  }
  close_console_for_interrupt(by_user);
}
