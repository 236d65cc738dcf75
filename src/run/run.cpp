#include "run/run.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "coursesubs_version.hpp"
#include "http/http_session.hpp"
#include "platform/cards.hpp"
#include "platform/endpoints.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"
#include "run/command_line.hpp"
#include "run/lesson_phase.hpp"
#include "run/output_names.hpp"
#include "run/progress.hpp"
#include "run/srt_phase.hpp"
#include "run/startup.hpp"
#include "util/console.hpp"
#include "util/environment.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace {

constexpr int EXIT_STOPPED = 1;
constexpr int EXIT_FAILED = 2;

void print_info_on_stderr(std::string_view line) {
  print_error_line(line);
}

// Paces the platform: the rate of successful subtitle fetches stays near two a second.
constexpr std::chrono::milliseconds PAUSE_AFTER_SAVE{500};

int run(const CommandLine& command_line) {
  const auto started = std::chrono::steady_clock::now();
  install_interrupt_cleanup();
  if (command_line.directory) {
    // Before anything is read or written.
    enter_folder(*command_line.directory);
  }
  const CurlGlobal curl;
  const Settings settings = load_settings(".env", process_environment());
  const std::filesystem::path folder;  // the working folder, so paths show relative
  // With --list, standard output holds the list alone, for scripts.
  const std::optional<CoursePage> course =
      start_up(settings, folder, command_line.list ? print_info_on_stderr : print_line);
  if (!course) {
    return EXIT_STOPPED;
  }
  if (command_line.list) {
    for (const KnowledgeEntry& entry : course->entries) {
      print_fields({entry.knowledge_id, entry.title});
    }
    return 0;
  }
  const bool at_terminal = is_terminal(StandardStream::error) && !command_line.quiet;
  enable_status_line(at_terminal);
  enable_warning_colour(is_terminal(StandardStream::output) && !settings.no_color);
  Progress progress(at_terminal, started);

  HttpSession session = make_platform_session(settings, load_cookie_from_env(settings));
  const Endpoints endpoints = make_endpoints(settings.origin);
  const QueryMap course_query = base_params(settings);
  OutputNames names;
  PhaseContext context{session,
                       endpoints,
                       folder,
                       names,
                       [] { std::this_thread::sleep_for(PAUSE_AFTER_SAVE); },
                       &progress,
                       command_line.skip_existing};
  run_lesson_phase(course->entries, course_query, context);
  run_srt_phase(context);
  progress.finish({course->course_id, course->class_id, query_value(course_query, "courseid"),
                   query_value(course_query, "clazzid")});
  return 0;
}

// What a console window of the program's own (a double click in Explorer) shows at the end, so that
// it stays open to be read: "Press Enter to close the window".
constexpr std::string_view CLOSE_PROMPT = "按回车键关闭窗口";

int run_with_command_line(int argc, char** argv) {
  const std::variant<CommandLine, std::string> parsed =
      parse_command_line(command_line_arguments(argc, argv));
  if (const std::string* message = std::get_if<std::string>(&parsed)) {
    print_error_line(*message);
    return EXIT_FAILED;
  }
  const CommandLine& command_line = std::get<CommandLine>(parsed);
  try {
    if (command_line.help) {
      print_program_text(USAGE);
      return 0;
    }
    // Inside: --version fails like any message when standard output is closed.
    if (command_line.version) {
      print_line(std::string("coursesubs ") + COURSESUBS_VERSION);
      return 0;
    }
    return run(command_line);
  } catch (const std::exception& error) {
    clear_status_line();  // the diagnostic is the last line the run leaves
    print_error_line("coursesubs: " + one_line(error.what()));
    return EXIT_FAILED;
  }
}

}  // namespace

int run_coursesubs(int argc, char** argv) {
  const int status = run_with_command_line(argc, argv);
  if (is_own_console()) {
    wait_for_enter(std::string(CLOSE_PROMPT) + "\n");
  }
  return status;
}
