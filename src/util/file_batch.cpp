#include "util/file_batch.hpp"

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <utility>
#include <vector>

#include "util/pending_files.hpp"

static_assert(FileBatch::MAX_PENDING < MAX_PENDING_FILES, "room for write_text_file's file too");

namespace {

// How long the writer waits for more files before it flushes fewer than half of MAX_PENDING.
constexpr auto GATHERING_TIME = std::chrono::milliseconds(10);

// The writer takes no interrupt signal: the handler then runs on the thread that makes and names
// the temporary files, which cannot be in the middle of naming one while it removes them.
template <typename Body>
std::thread start_without_interrupts(Body body) {
#ifdef _WIN32
  return std::thread(std::move(body));
#else
  sigset_t interrupts;
  sigset_t before;
  sigemptyset(&interrupts);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&interrupts, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  struct Restore {
    sigset_t mask;
    ~Restore() {
      pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
  } restore{before};
  return std::thread(std::move(body));  // the new thread starts with the mask blocked
#endif
}

}  // namespace

FileBatch::FileBatch() : writer_(start_without_interrupts([this] { write_out(); })) {}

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
    changed_.wait(lock, [this] { return waiting_.size() + in_flight_ < MAX_PENDING; });
  }
}

void FileBatch::collect() {
  for (;;) {
    Outcome outcome;
    {
      const std::lock_guard lock(mutex_);
      if (landed_.empty()) {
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
    changed_.wait(lock,
                  [this] { return !landed_.empty() || (waiting_.empty() && in_flight_ == 0); });
    if (landed_.empty()) {
      return;
    }
  }
}

void FileBatch::write_out() {
  for (;;) {
    std::vector<StagedFile> files;
    std::vector<Landed> landed;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // A flush costs about the same for one file as for many, and each one holds up the file
      // system's other writers, the saving thread among them: gather a few first, unless someone
      // waits for them.
      changed_.wait_for(lock, GATHERING_TIME, [this] {
        return stopping_ || hurry_ || waiting_.size() >= MAX_PENDING / 2;
      });
      hurry_ = false;
      if (waiting_.empty()) {
        return;
      }
      for (Waiting& waiting : waiting_) {
        files.push_back(std::move(waiting.file));
        landed.push_back(std::move(waiting.landed));
      }
      waiting_.clear();
      in_flight_ = files.size();
    }
    flush_staged_files(files);
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < files.size(); ++i) {
      Outcome& outcome = outcomes.emplace_back(Outcome{std::move(landed[i]), std::nullopt});
      try {
        files[i].place();
      } catch (const FileError& error) {
        outcome.error = error;
      }
    }
    files.clear();  // removes the temporary files of those that failed
    {
      const std::lock_guard lock(mutex_);
      for (Outcome& outcome : outcomes) {
        landed_.push_back(std::move(outcome));
      }
      in_flight_ = 0;
    }
    changed_.notify_all();
  }
}
