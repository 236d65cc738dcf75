#include "util/file_batch.hpp"

#include <chrono>
#include <utility>
#include <vector>

namespace {

// How long the writer waits for more files before it flushes fewer than half of MAX_PENDING.
constexpr auto GATHERING_TIME = std::chrono::milliseconds(10);

}  // namespace

FileBatch::FileBatch() : writer_([this] { write_out(); }) {}

FileBatch::~FileBatch() {
  std::deque<Waiting> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(waiting_);
  }
  changed_.notify_all();
  writer_.join();
}

void FileBatch::save(const std::filesystem::path& path, std::string_view text, Landed landed) {
  wait_for_room();
  save(StagedFile(path, text), std::move(landed));
}

void FileBatch::save(StagedFile file, Landed landed) {
  wait_for_room();
  bool wake_writer = false;
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back({std::move(file), std::move(landed)});
    // Only what ends the writer's waits: not a switch to the writer and back for every file.
    wake_writer = waiting_.size() == 1 || waiting_.size() >= MAX_PENDING / 2;
  }
  if (wake_writer) {
    changed_.notify_all();
  }
}

void FileBatch::wait_for_room() {
  std::unique_lock lock(mutex_);
  if (waiting_.size() + in_flight_ >= MAX_PENDING) {
    hurry_ = true;
    changed_.notify_all();
    changed_.wait(lock,
                  [this] { return failure_ || waiting_.size() + in_flight_ < MAX_PENDING; });
  }
  throw_failure();
}

void FileBatch::collect() {
  for (;;) {
    Outcome outcome;
    {
      const std::lock_guard lock(mutex_);
      if (landed_.empty()) {
        throw_failure();
        return;
      }
      outcome = std::move(landed_.front());
      landed_.pop_front();
    }
    if (outcome.landed) {
      outcome.landed(outcome.error ? &*outcome.error : nullptr);
    }
  }
}

void FileBatch::finish() {
  for (;;) {
    collect();
    std::unique_lock lock(mutex_);
    hurry_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] {
      return failure_ || !landed_.empty() || (waiting_.empty() && in_flight_ == 0);
    });
    if (landed_.empty()) {
      throw_failure();
      return;
    }
  }
}

void FileBatch::throw_failure() const {
  if (failure_) {
    std::rethrow_exception(failure_);
  }
}

void FileBatch::write_out() {
  try {
    while (write_out_waiting()) {
    }
  } catch (...) {
    // Any failure but a file's own ends the writer: the thread that saves hears of it next.
    {
      const std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      in_flight_ = 0;
    }
    changed_.notify_all();
  }
}

bool FileBatch::write_out_waiting() {
  std::vector<StagedFile> files;
  std::vector<Landed> landed;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    // The files placed together share their folder's flush, and each flush holds up the file
    // system's other writers, the saving thread among them: gather a few first, unless someone
    // waits for them.
    changed_.wait_for(lock, GATHERING_TIME,
                      [this] { return stopping_ || hurry_ || waiting_.size() >= MAX_PENDING / 2; });
    hurry_ = false;
    if (waiting_.empty()) {
      return false;
    }
    for (Waiting& waiting : waiting_) {
      files.push_back(std::move(waiting.file));
      landed.push_back(std::move(waiting.landed));
    }
    waiting_.clear();
    in_flight_ = files.size();
  }
  std::vector<std::optional<FileError>> failures = place_staged_files(files);
  files.clear();  // removes the temporary files of those that failed
  {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < landed.size(); ++i) {
      landed_.push_back({std::move(landed[i]), std::move(failures[i])});
    }
    in_flight_ = 0;
  }
  changed_.notify_all();
  return true;
}
