/*
 * Checks that a batch puts each saved file in place whole or not at all, and reports the outcome
 * through a callback that gets a null pointer on success or the error. The tests save into a
 * temporary folder, then compare the callbacks, the files at their final names and any temporary
 * files left beside them. Failures come from the folder's layout or from a replaced flush step,
 * and on POSIX systems a forked child is ended by a signal in the middle of its work.
 */
#include "util/file_batch.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/failing_flush.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const std::string EARLIER_TEXT = "left by an earlier run";

std::string name_of(int i) {
  return std::to_string(i) + ".srt";
}

// Each file's text tells it from the others and is long enough to be caught half-written.
std::string text_of(int i) {
  return "1\n00:00:01,000 --> 00:00:02,000\n" + std::to_string(i) + std::string(4000 + i, 'x');
}

// Looks only directly inside the folder, so a subfolder needs a call of its own. A missing folder
// makes the iterator throw.
std::vector<std::string> temporary_files(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".coursesubs-")) {
      found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

}  // namespace

TEST(FileBatch, LandsEveryFileWholeAndInOrderAndTellsOnlyOnceItIsInPlace) {
  const TempDir folder;
  // The first name is already taken, so replacing an earlier file is covered along with creating
  // new ones.
  folder.write(name_of(0), EARLIER_TEXT);
  // More than MAX_PENDING, so that saving waits for room too.
  const int count = static_cast<int>(FileBatch::MAX_PENDING) * 2 + 10;
  std::vector<int> told;
  {
    FileBatch batch;
    for (int i = 0; i < count; ++i) {
      // The index is captured by value because the callback runs later, when the loop has moved
      // on. The folder and the list are declared before the batch and so outlive it.
      batch.save(folder.path() / name_of(i), text_of(i), [&, i](const FileError* error) {
        // The message is evaluated only if the check fails, so a null error is not dereferenced.
        EXPECT_EQ(error, nullptr) << error->what();
        EXPECT_EQ(folder.read(name_of(i)), text_of(i)) << "told before it is in place";
        told.push_back(i);
      });
      if (i % 50 == 0) {
        batch.collect();
      }
    }
    batch.finish();
    EXPECT_EQ(told.size(), static_cast<std::size_t>(count)) << "finish waits for every file";
  }
  std::vector<int> in_order(count);
  for (int i = 0; i < count; ++i) {
    in_order[i] = i;
  }
  EXPECT_EQ(told, in_order);
  EXPECT_EQ(temporary_files(folder.path()), std::vector<std::string>{});
}

TEST(FileBatch, AFileThatCannotBeWrittenFailsAloneAndLeavesTheEarlierOne) {
  struct Case {
    const char* why;
    const char* name;
    bool fails_at_once;  // when the temporary file is written, else when it is put in place
    bool flush_fails;
  };
  // Without the folder "missing" no temporary file can be made, so save itself throws and the
  // callback stays silent. The other two get past save and fail later, which only the callback
  // reports.
  const Case cases[] = {
      {"a folder at the final name", "B.srt", false, false},
      {"no folder to write into", "missing/B.srt", true, false},
      {"its flush fails", "B.srt/inside", false, true},
  };
  // The system's own words follow; they differ between systems.
  const auto without_reason = [](std::string message) {
    // Searches from ".srt" on, so "cannot write /t/B.srt: Is a directory" is cut to "cannot write
    // /t/B.srt: ".
    return message.substr(0, message.find(": ", message.find(".srt")) + 2);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TempDir folder;
    folder.write("B.srt/inside", EARLIER_TEXT);
    // Declared outside the block of the batch, so the replacement stays in force until the batch
    // is gone. An empty path names none of the files saved here.
    const ScopedFlushStandIn flushes(
        failing_flush_of(c.flush_fails ? folder.path() / c.name : fs::path()));
    std::vector<std::string> told;
    std::optional<std::string> thrown;
    {
      FileBatch batch;
      const auto tell = [&](const std::string& name) {
        // The name is copied into the callback, since the parameter it comes from is gone when the
        // callback runs.
        return [&told, &without_reason, name](const FileError* error) {
          told.push_back(name + ": " +
                         (error != nullptr ? without_reason(error->what()) : "in place"));
        };
      };
      batch.save(folder.path() / "A.srt", text_of(1), tell("A.srt"));
      try {
        batch.save(folder.path() / c.name, text_of(2), tell(c.name));
      } catch (const FileError& error) {
        thrown = without_reason(error.what());
      }
      batch.save(folder.path() / "C.srt", text_of(3), tell("C.srt"));
      batch.finish();
    }

    const std::string message = "cannot write " + display_path(folder.path() / c.name) + ": ";
    EXPECT_EQ(thrown, c.fails_at_once ? std::optional(message) : std::nullopt);
    std::vector<std::string> expected = {"A.srt: in place", "C.srt: in place"};
    if (!c.fails_at_once) {
      // Callbacks come in the order of saving, so the failure of the second file stands between A
      // and C.
      expected.insert(expected.begin() + 1, std::string(c.name) + ": " + message);
    }
    EXPECT_EQ(told, expected);
    EXPECT_EQ(folder.read("A.srt"), text_of(1));
    EXPECT_EQ(folder.read("C.srt"), text_of(3));
    EXPECT_EQ(folder.read("B.srt/inside"), EARLIER_TEXT);
    EXPECT_EQ(temporary_files(folder.path()), std::vector<std::string>{});
    // For "B.srt/inside" the temporary file would lie in this subfolder, which the check above
    // does not enter.
    EXPECT_EQ(temporary_files(folder.path() / "B.srt"), std::vector<std::string>{});
  }
}

TEST(FileBatch, EndingBeforeTheFilesLandedLeavesEachWholeOrNotThere) {
  const TempDir folder;
  constexpr int COUNT = 100;
  {
    FileBatch batch;
    for (int i = 0; i < COUNT; ++i) {
      // With neither collect nor finish, the end of the batch must not run callbacks, whether or
      // not the file landed.
      batch.save(folder.path() / name_of(i), text_of(i),
                 [](const FileError*) { ADD_FAILURE() << "told without a collect"; });
    }
  }
  for (int i = 0; i < COUNT; ++i) {
    EXPECT_TRUE(!folder.exists(name_of(i)) || folder.read(name_of(i)) == text_of(i)) << i;
  }
  EXPECT_EQ(temporary_files(folder.path()), std::vector<std::string>{});
}

// Any failure of the writer's, not only a file's own, reaches the thread that saves (instead of
// ending the program through std::terminate), and what the writer held is removed.
TEST(FileBatch, AFailureOfTheWriterReachesTheSavingThread) {
  const TempDir folder;
  const ScopedFlushStandIn flushes([](const fs::path&) -> std::optional<std::string> {
    // A logic_error is no FileError, so it cannot pass for the failure of one file.
    throw std::logic_error("the writer broke");
  });
  const auto never_told = [](const FileError*) { ADD_FAILURE() << "told of a file never placed"; };
  {
    FileBatch batch;
    batch.save(folder.path() / "A.srt", text_of(1), never_told);
    // Returns the text of a logic_error, or a fixed text when the step succeeds. An exception of
    // another type passes through and fails the test.
    const auto failure = [&](const std::function<void()>& step) {
      try {
        step();
      } catch (const std::logic_error& error) {
        return std::string(error.what());
      }
      return std::string("no failure");
    };
    // finish goes first because it waits for the writer, so the failure has surely happened by
    // then. The two later calls must report it again, without depending on timing.
    EXPECT_EQ(failure([&] { batch.finish(); }), "the writer broke");
    EXPECT_EQ(failure([&] { batch.collect(); }), "the writer broke");
    EXPECT_EQ(failure([&] { batch.save(folder.path() / "B.srt", text_of(2), never_told); }),
              "the writer broke")
        << "nothing more is taken";
  }
  EXPECT_FALSE(folder.exists("A.srt"));
  EXPECT_FALSE(folder.exists("B.srt"));
  EXPECT_EQ(temporary_files(folder.path()), std::vector<std::string>{});
}

#ifndef _WIN32
TEST(FileBatch, ASignalWhileFilesArePendingLeavesNoTemporaryFile) {
  constexpr int NAMES = 200;
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    const TempDir folder;
    bool caught_pending = false;
    // The child saves over and over; the signal comes while several temporary files wait at once
    // (else the child was between two batches: try again).
    for (int attempt = 0; attempt < 20 && !caught_pending; ++attempt) {
      const pid_t pid = fork();
      if (pid == 0) {
        signal(SIGINT, SIG_DFL);  // as a program started from a terminal has them
        signal(SIGTERM, SIG_DFL);
        try {
          install_interrupt_cleanup();
          FileBatch batch;
          for (int i = 0;; i = (i + 1) % NAMES) {
            batch.save(folder.path() / name_of(i), text_of(i), {});
            batch.collect();
          }
        } catch (...) {
          // _exit runs no destructors, so the child does not delete the folder it shares with the
          // parent, and it cannot run on into the rest of the test.
          _exit(1);
        }
      }
      for (int poll = 0; poll < 10000 && !caught_pending; ++poll) {
        // Two temporary files at once show that work is pending. The polling gives up after 10,000
        // rounds of at least 100 microseconds, about a second or more.
        caught_pending = temporary_files(folder.path()).size() >= 2;
        if (!caught_pending) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
      kill(pid, signal_number);
      int status = 0;
      waitpid(pid, &status, 0);
      // The child must have died of the signal itself; a normal exit, such as the 1 above, does
      // not count.
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
          << "child status " << status;
      EXPECT_EQ(temporary_files(folder.path()), std::vector<std::string>{});
      for (int i = 0; i < NAMES; ++i) {
        EXPECT_TRUE(!folder.exists(name_of(i)) || folder.read(name_of(i)) == text_of(i)) << i;
      }
    }
    // Unless some attempt saw pending files, the checks above prove nothing about them.
    EXPECT_TRUE(caught_pending);
  }
}
#endif
