// The program the end-to-end tests run: the Linux build by default, or the command given in
// COURSESUBS_PROGRAM at run time, e.g. `wine /abs/build-windows/coursesubs.exe` (make
// test-windows; paths absolute, since it starts in each test's folder). Every test starts it
// through here.
#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.hpp"

struct ProgramUnderTest {
  std::vector<std::string> command;        // the program and the arguments before the test's own
  std::map<std::string, std::string> env;  // what it needs of the runner's environment
  bool windows = false;                    // a Windows program: its command names an .exe
};

/// The relative path `path`, '/' between its parts, as the program under test shows it in its
/// messages: with the system's separator, '\\' for a Windows program.
std::string shown_path(std::string path);

/// The bytes of a text file the program under test wrote, with its lines ended as on Linux: a
/// Windows program ends them with CR LF.
std::string written_text(std::string bytes);

/// Read once, on first use: the built program (COURSESUBS_BINARY), or COURSESUBS_PROGRAM split
/// into words as a shell would (quotes allowed, no substitutions). A given command also gets
/// HOME, the runner's WINE* variables and LC_CTYPE=C.UTF-8: Wine finds its prefix through them
/// and takes arguments and file names as UTF-8 only in a UTF-8 locale.
const ProgramUnderTest& program_under_test();

/// Starts the program under test in `folder` with `args`, as RunningProgram starts a program;
/// `env` wins over the program's own variables.
RunningProgram start_program(const std::vector<std::string>& args,
                             const std::filesystem::path& folder,
                             const std::map<std::string, std::string>& env,
                             ChildStreams streams = {});

/// Runs the program under test with output to files and waits for its end.
ProcessResult run_program_under_test(const std::vector<std::string>& args,
                                     const std::filesystem::path& folder,
                                     const std::map<std::string, std::string>& env,
                                     std::chrono::milliseconds deadline = std::chrono::seconds(60));
