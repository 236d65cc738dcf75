/*
 * Starts a program as a child process and later reports its exit status, output, run time and peak
 * memory. The constructor builds the argument and environment arrays, queues the descriptor
 * changes and the folder change as spawn actions, and spawns. The finish method then polls for the
 * child's end, kills it past the deadline, and reads the two capture files. The member pid_ ties
 * these steps together: it is positive while a child is left to reap and -1 otherwise, and the
 * destructor kills and reaps by it. Call finish once per object, since it gives up the pid.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// A file that cannot be opened reads as an empty string, because the iterator of an unopened
// stream is at its end at once. That is how a stream sent to a descriptor, which has no capture
// file, comes back empty.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The posix_spawn functions return their error number instead of setting errno, so the returned
// value itself is turned into text here.
void require(int error, const char* what) {
  if (error != 0) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
  }
}

// The file actions of one spawn, destroyed on every path out.
class SpawnActions {
 public:
  SpawnActions() {
    // If this throws, the object was never built and its destructor does not run, so destroy is
    // not called on actions that were never set up.
    require(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init");
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions_);
  }
  // A copy would destroy the same actions a second time.
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  posix_spawn_file_actions_t* get() {
    return &actions_;
  }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

std::vector<std::string> ProcessResult::out_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  // getline takes the line feed away, and a last line without one still counts: "a\nb\n" and
  // "a\nb" both give two lines, while an empty line in the middle is kept as an empty string.
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& folder,
                               const std::map<std::string, std::string>& env,
                               ChildStreams streams) {
  // Output goes to files rather than pipes, so a chatty child never blocks on a full pipe.
  const std::filesystem::path out_file = capture_.path() / "out";
  const std::filesystem::path err_file = capture_.path() / "err";

  // These strings own the characters that argv and envp point to. Both lists must be complete
  // before a pointer is taken, since a growing vector moves its strings and a short string keeps
  // its characters inside itself.
  std::vector<std::string> arg_texts{program.string()};
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts;
  const char* path = std::getenv("PATH");
  env_texts.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  // Sanitizer settings of the test run reach the program too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      env_texts.push_back(std::string(name) + "=" + value);
    }
  }
  for (const auto& [name, value] : env) {
    env_texts.push_back(name + "=" + value);
  }
  std::vector<char*> argv;
  for (std::string& text : arg_texts) {
    argv.push_back(text.data());
  }
  // A null pointer ends each array; posix_spawnp is given no count.
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& text : env_texts) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);

  // posix_spawn, unlike fork, copies nothing of a test process that runs server threads, and
  // reports a failed chdir or exec as its result. A descriptor of `streams` made close-on-exec
  // reaches the child only as its standard output or error.
  SpawnActions actions;
  // The child carries out the actions in the order they are added, before it runs the program.
  require(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
          "posix_spawn_file_actions_addopen");
  const auto route = [&actions](int target, int given, const std::filesystem::path& file) {
    // Zero is a valid descriptor, so a negative number, the default of ChildStreams, is what
    // selects the file.
    if (given >= 0) {
      require(posix_spawn_file_actions_adddup2(actions.get(), given, target),
              "posix_spawn_file_actions_adddup2");
    } else {
      require(posix_spawn_file_actions_addopen(actions.get(), target, file.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0600),
              "posix_spawn_file_actions_addopen");
    }
  };
  route(STDOUT_FILENO, streams.out, out_file);
  route(STDERR_FILENO, streams.err, err_file);
  // The folder changes before the program is executed, so a relative program path with a slash in
  // it is looked up from `folder`.
  require(posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str()),
          "posix_spawn_file_actions_addchdir_np");

  // Taken before the spawn, so the time to start the child counts towards both the deadline and
  // wall_seconds.
  start_ = std::chrono::steady_clock::now();
  // A program named without a slash (`wine`) is looked for in the test runner's PATH.
  const int spawn_error =
      posix_spawnp(&pid_, argv[0], actions.get(), nullptr, argv.data(), envp.data());
  if (spawn_error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program.string() + " in " + folder.string() + ": " +
                             std::strerror(spawn_error));
  }
}

RunningProgram::~RunningProgram() {
  // The wait after the kill leaves no zombie behind, and it is repeated when a signal interrupts
  // it. The member capture_ is destroyed after this body, so the child has ended before its output
  // folder is removed.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

ProcessResult RunningProgram::finish(std::chrono::milliseconds deadline) {
  ProcessResult result;
  int status = 0;
  rusage usage{};
  for (;;) {
    // With WNOHANG the call returns 0 while the child runs, which leads to the sleep below and
    // another round. wait4 also fills in the resource usage of this one child.
    const pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
    if (ended == pid_) {
      break;
    }
    if (ended < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    // The flag keeps the kill from being sent again in later rounds. The loop goes on until the
    // killed child is reaped, so status and usage are filled in on this path too.
    if (!result.timed_out && std::chrono::steady_clock::now() - start_ > deadline) {
      kill(pid_, SIGKILL);  // then reaped by the next wait
      result.timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Once reaped, the pid may be given to another process, so the destructor must not signal it.
  pid_ = -1;
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  result.peak_rss_kib = usage.ru_maxrss;
  // A normal exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137, as a shell
  // reports it.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_all(capture_.path() / "out");
  result.err = read_all(capture_.path() / "err");
  return result;
}

ProcessResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& env,
                          std::chrono::milliseconds deadline) {
  // The temporary object lives until the end of this statement, so its capture files still exist
  // while finish reads them.
  return RunningProgram(program, args, folder, env).finish(deadline);
}
