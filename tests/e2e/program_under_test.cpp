/*
 * Decides which command the end-to-end tests start and starts it for them. The first call that
 * needs the command reads the environment, and the answer is cached for the rest of the test
 * process. Starting a run puts the command's own words before the test's arguments and fills in
 * the variables the test did not set. The two text helpers consult the same cached answer, so
 * expected paths and line ends follow the program that really ran.
 */
#include "e2e/program_under_test.hpp"

#include <wordexp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace {

// wordexp leaves the words zeroed on most failures and partly made when out of memory: freeing
// is right either way.
struct WordsDeleter {
  void operator()(wordexp_t* words) const {
    wordfree(words);
    delete words;
  }
};

std::vector<std::string> split_command(const std::string& command) {
  // The braces zero the struct, so the deleter's wordfree finds null rather than garbage when
  // wordexp fails without filling it in.
  std::unique_ptr<wordexp_t, WordsDeleter> words(new wordexp_t{});
  // No command substitution: the text names a program, it is not a script.
  if (wordexp(command.c_str(), words.get(), WRDE_NOCMD) != 0) {
    throw std::runtime_error("COURSESUBS_PROGRAM is not a command: " + command);
  }
  std::vector<std::string> split(words->we_wordv, words->we_wordv + words->we_wordc);
  // Text of blanks alone expands to no words without an error. Callers take front() of the
  // command, so it must hold at least one word.
  if (split.empty()) {
    throw std::runtime_error("COURSESUBS_PROGRAM names no program");
  }
  return split;
}

ProgramUnderTest read_program_under_test() {
  const char* given = std::getenv("COURSESUBS_PROGRAM");
  // An empty value counts as unset.
  if (given == nullptr || *given == '\0') {
    return ProgramUnderTest{{COURSESUBS_BINARY}, {}};
  }
  ProgramUnderTest program{split_command(given), {{"LC_CTYPE", "C.UTF-8"}}};
  for (const std::string& word : program.command) {
    // Looks at every word because the .exe may follow a launcher: in `wine /abs/coursesubs.exe` it
    // is the second.
    program.windows = program.windows || word.ends_with(".exe");
  }
  if (const char* home = std::getenv("HOME")) {
    program.env["HOME"] = home;
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Splits at the first '=', so a value may itself contain one.
    const std::size_t equals = text.find('=');
    if (text.starts_with("WINE") && equals != std::string_view::npos) {
      program.env[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
  }
  return program;
}

}  // namespace

const ProgramUnderTest& program_under_test() {
  static const ProgramUnderTest program = read_program_under_test();
  return program;
}

std::string shown_path(std::string path) {
  if (program_under_test().windows) {
    std::replace(path.begin(), path.end(), '/', '\\');
  }
  return path;
}

std::string written_text(std::string bytes) {
  if (!program_under_test().windows) {
    return bytes;
  }
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Drops a CR only directly before LF: "a\r\r\n" becomes "a\r\n", and a CR at the very end
    // stays.
    if (bytes[i] != '\r' || i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
      text.push_back(bytes[i]);
    }
  }
  return text;
}

RunningProgram start_program(const std::vector<std::string>& args,
                             const std::filesystem::path& folder,
                             const std::map<std::string, std::string>& env, ChildStreams streams) {
  const ProgramUnderTest& program = program_under_test();
  std::vector<std::string> all_args(program.command.begin() + 1, program.command.end());
  all_args.insert(all_args.end(), args.begin(), args.end());
  std::map<std::string, std::string> all_env = env;
  all_env.insert(program.env.begin(), program.env.end());  // keeps the test's own values
  return RunningProgram(program.command.front(), all_args, folder, all_env, streams);
}

ProcessResult run_program_under_test(const std::vector<std::string>& args,
                                     const std::filesystem::path& folder,
                                     const std::map<std::string, std::string>& env,
                                     std::chrono::milliseconds deadline) {
  return start_program(args, folder, env).finish(deadline);
}
