#include "util/files.hpp"

#include <gtest/gtest.h>

#include "util/interrupts.hpp"
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "util/files_detail.hpp"
#include "util/text.hpp"

namespace {

namespace fs = std::filesystem;

const std::string EARLIER = "[{\"url\":\"https://example.com/good.srt\"}]";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
// What write_text_file(path, text) threw in a child process after `prepare` ran there; empty
// when it returned. The child keeps resource limits and a changed user away from the tests.
std::string write_error_in_child(const fs::path& path, const std::string& text, void (*prepare)()) {
  int message_pipe[2];
  if (pipe(message_pipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(message_pipe[0]);
    prepare();
    std::string message;
    try {
      write_text_file(path, text);
    } catch (const std::exception& error) {
      message = error.what();
    }
    const bool sent = write(message_pipe[1], message.data(), message.size()) ==
                      static_cast<ssize_t>(message.size());
    _exit(sent ? 0 : 1);
  }
  close(message_pipe[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(message_pipe[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(n));
  }
  close(message_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return message;
}

void fill_disk_at_1000_bytes() {
  // Writes past the limit fail with EFBIG, as with a full disk, once SIGXFSZ no longer kills.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1000, RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    _exit(2);
  }
}

void deny_writing_the_folder() {
  // Root writes anywhere: the child gives up root to meet the folder's permissions.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
    _exit(3);
  }
}

void nothing() {}

pid_t ended_process() {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  return pid;
}

std::string temporary_name(pid_t pid, int n) {
  return ".coursesubs-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

#endif

}  // namespace

// Both builds: names in UTF-8 reach the file system as the same characters (on Windows through
// the wide API), whatever the system's code page.
TEST(WriteTextFile, WritesAndReplacesAFileWithAChineseName) {
  const TempDir folder;
  const std::string name = "第1课 简介.txt";
  const fs::path path = folder.path() / path_from_utf8(name);

  write_text_file(path, EARLIER);
  write_text_file(path, "你好\n");

  EXPECT_EQ(read_text_file(path, 1024), "你好\n");
#ifdef _WIN32
  EXPECT_EQ(read_file_bytes(path, 1024), "你好\r\n") << "lines end as Windows ends them";
#else
  EXPECT_EQ(read_file_bytes(path, 1024), "你好\n");
#endif
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});
  EXPECT_TRUE(display_path(path).ends_with(name)) << display_path(path);
}

TEST(WriteTextFile, LeavesAFolderAtTheFinalNameAlone) {
  const TempDir folder;
  folder.write("Lesson A.txt/inside", EARLIER);
  const fs::path path = folder.path() / "Lesson A.txt";
  try {
    write_text_file(path, "x");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("cannot write " + display_path(path) + ": "))
        << error.what();
  }
  EXPECT_EQ(folder.read("Lesson A.txt/inside"), EARLIER);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Lesson A.txt"});
}

// A text too large to hold goes to its temporary file in pieces; the final name sees it whole or
// not at all.
TEST(StagedFile, WrittenInPiecesLandsWholeOnlyWhenPlaced) {
  const TempDir folder;
  const std::string name = "course.md";
  const fs::path path = folder.path() / name;
  folder.write(name, EARLIER);
  {
    StagedFile dropped(path);
    dropped.append("never placed");
  }
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});

  StagedFile file(path);
  file.append("第一段\n");
  file.append(std::string(100'000, 'x'));
  file.append("\n第二段\n");
  EXPECT_EQ(folder.read(name), EARLIER);
  EXPECT_EQ(names_in(folder.path()).size(), 2u) << "the temporary file beside it";
  file.place();
  EXPECT_EQ(folder.read(name), "第一段\n" + std::string(100'000, 'x') + "\n第二段\n");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});
}

// A file may grow between the look at its size and the end of the read: read on, within the limit.
TEST(ReadGrowingFile, ReadsAFileThatGrewButNeverPastTheLimit) {
  const std::string grown(10000, 'x');
  const auto reader = [&grown] {
    return [&grown, at = std::size_t{0}](char* buffer, std::size_t room) mutable {
      const std::size_t n = std::min<std::size_t>({room, grown.size() - at, 7});
      std::copy_n(grown.data() + at, n, buffer);
      at += n;
      return n;
    };
  };
  EXPECT_EQ(read_growing_file("grown.txt", 10, 10000, reader()), grown);
  for (const std::size_t size : {std::size_t{10}, std::size_t{10000}}) {
    try {
      read_growing_file("grown.txt", size, 9999, reader());
      ADD_FAILURE() << "no exception for size " << size;
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), "cannot read grown.txt: larger than " + size_text(9999));
    }
  }
}

TEST(EnterFolder, EntersAFolderWithAChineseName) {
  const TempDir folder;
  const std::string name = "课程 一";
  fs::create_directory(folder.path() / path_from_utf8(name));
  const ScopedWorkingDir back(folder.path());

  enter_folder(name);

  EXPECT_EQ(fs::current_path().filename(), path_from_utf8(name));
  EXPECT_THROW(enter_folder("no such folder"), std::runtime_error);
}

#ifdef _WIN32
// A named pipe, as a FIFO on Linux: refused at once, never waited on for a writer.
TEST(ReadFileBytes, RefusesAPipeAtOnce) {
  const std::wstring name =
      L"\\\\.\\pipe\\coursesubs-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const fs::path path(name);
  try {
    read_file_bytes(path, 1024);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot read " + display_path(path) + ": not a regular file");
  }
  CloseHandle(server);
}

// Leftovers of ended runs go; those of a run still going stay.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyThoseOfEndedRuns) {
  // A child that runs until it is ended: this test program, suspended before it starts.
  wchar_t program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &startup, &child));
  const auto name = [](unsigned long pid, int n) {
    return ".coursesubs-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
  };
  const TempDir folder;
  folder.write(name(child.dwProcessId, 1), EARLIER);
  folder.write(name(GetCurrentProcessId(), 2), EARLIER);  // an earlier process with this pid
  folder.write("Lesson A.txt", EARLIER);
  // A run still going writes no file for hours: this one's pid was given again.
  folder.write(name(child.dwProcessId, 3), EARLIER);
  std::filesystem::last_write_time(
      folder.path() / name(child.dwProcessId, 3),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));

  remove_stale_temporary_files(folder.path());
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{name(child.dwProcessId, 1), "Lesson A.txt"}));

  TerminateProcess(child.hProcess, 1);
  WaitForSingleObject(child.hProcess, INFINITE);
  remove_stale_temporary_files(folder.path());
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Lesson A.txt"});
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
}
#endif

#ifndef _WIN32
TEST(WriteTextFile, LeavesTheEarlierFileWholeWhenWritingFails) {
  struct Case {
    const char* why;
    void (*prepare)();
    fs::perms folder_perms;
    bool final_name_is_folder;
    int error;
  };
  const Case cases[] = {
      {"full disk", fill_disk_at_1000_bytes, fs::perms::owner_all, false, EFBIG},
      {"folder not writable", deny_writing_the_folder,
       fs::perms::owner_read | fs::perms::owner_exec, false, EACCES},
      {"final name is a folder", nothing, fs::perms::owner_all, true, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TempDir folder;
    const fs::path path = folder.path() / "Lesson A.txt";
    const std::string kept = c.final_name_is_folder ? "Lesson A.txt/inside" : "Lesson A.txt";
    folder.write(kept, EARLIER);
    fs::permissions(folder.path(), c.folder_perms);

    const std::string error = write_error_in_child(path, std::string(4096, 'x'), c.prepare);

    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(error, "cannot write " + display_path(path) + ": " + std::strerror(c.error));
    EXPECT_EQ(folder.read(kept), EARLIER);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Lesson A.txt"})
        << "no temporary file is left";
  }
}

TEST(WriteTextFile, ReplacesWhatIsAtTheFinalNameWithoutWritingThroughALink) {
  struct Case {
    const char* why;
    bool link;
    bool target_exists;
  };
  const Case cases[] = {
      {"a file", false, true},
      {"a link to a file outside the folder", true, true},
      {"a dangling link to a name outside the folder", true, false},
  };
  const mode_t umask_now = umask(0);
  umask(umask_now);
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\n你好\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TempDir folder;
    const TempDir outside;
    const fs::path path = folder.path() / "Lesson A.srt";
    if (c.target_exists) {
      (c.link ? outside : folder).write(c.link ? "target" : "Lesson A.srt", EARLIER);
    }
    if (c.link) {
      fs::create_symlink(outside.path() / "target", path);
    }

    write_text_file(path, srt);

    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(folder.read("Lesson A.srt"), srt);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Lesson A.srt"});
    EXPECT_EQ(names_in(outside.path()), c.link && c.target_exists
                                            ? std::vector<std::string>{"target"}
                                            : std::vector<std::string>{});
    EXPECT_EQ(outside.read("target"), c.link && c.target_exists ? EARLIER : "");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~umask_now) << "the mode a plain file gets";
  }
}

TEST(WriteTextFile, ASignalEndsTheProgramWithoutAHalfWrittenFile) {
  struct Case {
    int signal_number;
    bool temporary_file_left;
  };
  // SIGKILL cannot be caught: its leftover shows what a killed run leaves for the next one.
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGKILL, true}};
  // The longest name a file may have, ending in ".txt" like a track list.
  const std::string name = std::string(251, 'a') + ".txt";
  const std::string text(1 << 20, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    const TempDir folder;
    const fs::path path = folder.path() / name;
    bool caught_mid_write = false;
    // The child writes the file over and over; the signal comes once the file exists and while a
    // temporary file does too. After SIGKILL that one must still be there (else the child was
    // between two writes after all: try again).
    for (int attempt = 0; attempt < 20 && !caught_mid_write; ++attempt) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (const int default_action : {SIGINT, SIGTERM, SIGHUP}) {
          signal(default_action, SIG_DFL);  // as a program started from a terminal has them
        }
        try {
          install_interrupt_cleanup();
          for (;;) {
            write_text_file(path, text);
          }
        } catch (...) {
          _exit(1);
        }
      }
      bool both_seen = false;
      for (int poll = 0; poll < 10000 && !both_seen; ++poll) {
        both_seen = names_in(folder.path()).size() == 2;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      kill(pid, c.signal_number);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(both_seen);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
          << "child status " << status;
      const std::vector<std::string> names = names_in(folder.path());
      EXPECT_EQ(folder.read(name), text) << "the final file is whole";
      caught_mid_write = !c.temporary_file_left || names.size() == 2;
      if (!c.temporary_file_left) {
        EXPECT_EQ(names, std::vector<std::string>{name});
      } else if (caught_mid_write) {
        const std::string left = names[0] == name ? names[1] : names[0];
        EXPECT_FALSE(ascii_lower(left).ends_with(".txt")) << left;
        remove_stale_temporary_files(folder.path());
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});
      }
    }
    EXPECT_TRUE(caught_mid_write);
  }
}

// As under nohup: a signal ignored when the program starts stays ignored; the others still end it.
TEST(InstallInterruptCleanup, LeavesASignalIgnoredAtStartIgnored) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    install_interrupt_cleanup();
    static_cast<void>(write(ready[1], "r", 1));
    for (;;) {
      pause();
    }
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "SIGHUP ended it";
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "child status " << status;
}

TEST(RemoveStaleTemporaryFiles, RemovesOnlyThoseOfEndedRuns) {
  const TempDir folder;
  const pid_t ended = ended_process();
  const std::vector<std::string> removed = {temporary_name(ended, 1), temporary_name(getpid(), 2),
                                            temporary_name(getppid(), 7)};
  const std::vector<std::string> kept = {
      temporary_name(getppid(), 1),  // a run still going
      temporary_name(ended, 3) + ".txt",
      "." + std::to_string(ended) + "-4.tmp",
      ".coursesubs-" + std::to_string(ended) + ".tmp",
      ".coursesubs-x-5.tmp",
      "notes.tmp",
      "Lesson A.txt",
  };
  for (const std::vector<std::string>* names : {&removed, &kept}) {
    for (const std::string& name : *names) {
      folder.write(name, EARLIER);
    }
  }
  fs::create_directory(folder.path() / temporary_name(ended, 6));
  // A run still going writes no file for hours: this one's pid was given again.
  fs::last_write_time(folder.path() / temporary_name(getppid(), 7),
                      fs::file_time_type::clock::now() - std::chrono::hours(2));

  remove_stale_temporary_files(folder.path());
  remove_stale_temporary_files(folder.path() / "missing");

  std::vector<std::string> expected = kept;
  expected.push_back(temporary_name(ended, 6));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder.path()), expected);
}
#endif
