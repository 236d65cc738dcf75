// The temporary files this process has on the disk before they take their final names, so that an
// interrupt (Ctrl-C, SIGTERM, SIGHUP, a closed console window) leaves none behind. The interrupt is
// handled on a thread of its own, under the lock that every file is named, made and renamed under.
#pragma once
#include <filesystem>
#include <functional>

/// One temporary file, removed when this ends unless it was renamed to its final name; named for
/// the interrupt handler for as long as it may exist.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Names `path` and calls `make_file`, which makes the file, under the lock: a handler that runs
  /// first leaves no file made after it. When `make_file` returns false (the name is taken, nothing
  /// was made) or throws, the name is forgotten again.
  bool make(const std::filesystem::path& path, const std::function<bool()>& make_file);

  /// Calls `rename_file`, which gives the file its final name, under the lock; from then on the
  /// file is no longer this one's. When `rename_file` throws, the file stays pending.
  void rename(const std::function<void()>& rename_file);

 private:
  void forget();  // under the lock

  std::filesystem::path path_;  // empty while nothing is pending
};

/// What an interrupt does before the program ends, on the handler's thread: takes the lock for
/// good, so that no file is made or renamed any more, removes every pending file, and leaves the
/// console clean (close_console_for_interrupt). The caller then ends the program.
void clean_up_for_interrupt(bool by_user) noexcept;
