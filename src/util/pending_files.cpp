#include "util/pending_files.hpp"

#include <mutex>
#include <set>
#include <system_error>

#include "util/console.hpp"

namespace {

// Taken for good by the interrupt handler.
std::mutex pending_mutex;
std::set<std::filesystem::path> pending;  // under pending_mutex

void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;  // nothing more to do if even that fails
  std::filesystem::remove(path, ignored);
}

}  // namespace

PendingFile::~PendingFile() {
  if (path_.empty()) {
    return;
  }
  const std::lock_guard lock(pending_mutex);
  remove_file(path_);
  forget();
}

bool PendingFile::make(const std::filesystem::path& path, const std::function<bool()>& make_file) {
  const std::lock_guard lock(pending_mutex);
  pending.insert(path);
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
  const std::lock_guard lock(pending_mutex);
  rename_file();
  forget();
}

void PendingFile::forget() {
  pending.erase(path_);
  path_.clear();
}

void clean_up_for_interrupt(bool by_user) noexcept {
  pending_mutex.lock();  // never given back: the program ends
  // On Windows a file still open for writing goes once the process's handles close: it was made
  // with FILE_SHARE_DELETE.
  for (const std::filesystem::path& path : pending) {
    remove_file(path);
  }
  close_console_for_interrupt(by_user);
}
