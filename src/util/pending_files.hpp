// The temporary files this process has on the disk before they take their final names, known to
// the interrupt handler so that Ctrl-C, SIGTERM or SIGHUP leave none behind: a fixed set of slots
// the handler reads without a lock or an allocation.
#pragma once
#include <cstddef>
#include <filesystem>

/// How many files may be pending at once: the SRT phase's batch (256) and one write_text_file.
inline constexpr std::size_t MAX_PENDING_FILES = 272;

/// One slot of the set, held for as long as this lives; the handler removes the file it names.
/// Only the thread that writes files makes and names them (a signal handler runs there, never in
/// the middle of a name that thread is writing; on Windows, where the console's handler runs on a
/// thread of its own, names are written under the lock that handler takes); any thread may end one.
class PendingFile {
 public:
  /// Takes a free slot. Throws std::length_error when all are taken.
  PendingFile();
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Names the file to remove from now on, before it is made. A path too long for the slot is
  /// not named (the system refuses to make such a file anyway).
  void name(const std::filesystem::path& path);
  /// The file is gone or has its final name: nothing to remove.
  void forget();

 private:
  std::size_t slot_;
};

/// Removes every named file; async-signal-safe, for the interrupt handler only.
void remove_pending_files_for_signal() noexcept;
