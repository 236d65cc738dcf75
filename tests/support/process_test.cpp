/*
 * Runs real /bin/sh children through run_program and checks what comes back. The tests cover a
 * normal run with its folder, environment and streams, a child killed at its deadline, and two
 * ways in which a start fails. Each test works in a temporary folder of its own.
 */
#include "support/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(RunProgram, RunsInTheFolderWithTheGivenEnvironmentAlone) {
  const TempDir folder;
  // A setting of the test process that must not reach the child.
  const ScopedEnvironmentVariable leak("COURSESUBS_LEAK", "leaked");

  // The form ${NAME-unset} prints "unset" just when the variable does not exist, so an empty
  // leaked value would show as well. cat ends at once on /dev/null and adds no line.
  const ProcessResult result = run_program(
      "/bin/sh",
      {"-c", "pwd; echo \"$GIVEN\"; echo \"${COURSESUBS_LEAK-unset}\"; cat; echo oops >&2; exit 3"},
      folder.path(), {{"GIVEN", "given value"}});

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 3);
  // pwd may print the path with symbolic links resolved, hence the canonical form of the temporary
  // folder.
  EXPECT_EQ(result.out_lines(),
            (std::vector<std::string>{std::filesystem::canonical(folder.path()).string(),
                                      "given value", "unset"}))
      << "standard input is empty";
  EXPECT_EQ(result.err, "oops\n");
  EXPECT_GT(result.peak_rss_kib, 0);
}

TEST(RunProgram, KillsAChildThatOutlivesItsDeadline) {
  const TempDir folder;
  // exec puts sleep in the shell's own process, so the kill reaches sleep itself and no grandchild
  // lives on.
  const ProcessResult result = run_program("/bin/sh", {"-c", "echo started; exec sleep 30"},
                                           folder.path(), {}, std::chrono::milliseconds(200));
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_status, 128 + SIGKILL);
  EXPECT_EQ(result.out, "started\n");
  EXPECT_GE(result.wall_seconds, 0.2);
}

TEST(RunProgram, ThrowsWhenTheChildCannotStart) {
  const TempDir folder;
  // The first call fails at executing the program, the second at changing the folder; both arrive
  // as an exception from the constructor, not as an exit status.
  EXPECT_THROW(run_program(folder.path() / "no-such-program", {}, folder.path(), {}),
               std::runtime_error);
  EXPECT_THROW(run_program("/bin/sh", {"-c", "true"}, folder.path() / "no-such-folder", {}),
               std::runtime_error);
}

}  // namespace
