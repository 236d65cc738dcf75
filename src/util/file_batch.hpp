// Saves many files without the saving thread waiting for the disk: each file is written at once to
// a temporary file beside its final name; a writer thread puts the files waiting in place together
// (place_staged_files), in the order they were saved. The thread that saves hears of each file, in
// that order, when it collects, and of any other failure of the writer's, which ends it.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "util/files.hpp"

class FileBatch {
 public:
  /// What became of a saved file: `error` is null once the file is in place; else it says why it
  /// is not, and whatever was at its name stays as it was.
  using Landed = std::function<void(const FileError* error)>;

  /// Files on their way at most: save waits for room beyond that. A flush of the file system can
  /// take a hundred milliseconds on a busy disk, while a nearby server answers in one.
  static constexpr std::size_t MAX_PENDING = 256;

  FileBatch();
  /// Waits for the files being flushed; those the writer has not taken yet are removed, and no
  /// `landed` is called.
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  /// Writes `text` to a temporary file beside `path` now, for the writer to put in place; a later
  /// collect or finish calls `landed`. Throws FileError naming `path` when the temporary file
  /// cannot be written: then nothing is pending and `landed` is never called. Throws the writer's
  /// failure once it has failed.
  void save(const std::filesystem::path& path, std::string_view text, Landed landed);

  /// The same for a file already written and closed (a text written piece by piece).
  void save(StagedFile file, Landed landed);

  /// Calls `landed` for the files that have landed or failed since, in the order they were saved,
  /// on this thread. An exception from one leaves the later ones for the next call. Then throws
  /// the writer's failure, if it failed (what it was putting in place is removed; no `landed` is
  /// called for it or what waited).
  void collect();

  /// Waits until every saved file has landed or failed, calling each `landed` in order; throws as
  /// collect does.
  void finish();

 private:
  struct Waiting {
    StagedFile file;
    Landed landed;
  };
  struct Outcome {
    Landed landed;
    std::optional<FileError> error;
  };

  void wait_for_room();
  void write_out();
  bool write_out_waiting();    // false once stopping with nothing waiting
  void throw_failure() const;  // under mutex_

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;  // saved, not yet taken by the writer
  std::size_t in_flight_ = 0;    // taken by the writer, not yet landed
  std::deque<Outcome> landed_;   // for collect
  bool hurry_ = false;           // someone waits for the files: no gathering
  bool stopping_ = false;
  std::exception_ptr failure_;  // what ended the writer; null while it goes on
  std::thread writer_;
};
