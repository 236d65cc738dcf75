#include "run/run.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "coursesubs_version.hpp"
#include "http/http_session.hpp"
#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"
#include "run/command_line.hpp"
#include "run/errors.hpp"
#include "run/lesson_phase.hpp"
#include "run/output_names.hpp"
#include "run/progress.hpp"
#include "run/srt_phase.hpp"
#include "run/startup.hpp"
#include "run/transcript_phase.hpp"
#include "util/console.hpp"
#include "util/environment.hpp"
#include "util/files.hpp"
#include "util/interrupts.hpp"
#include "util/text.hpp"

namespace {

// Paces the platform: the rate of successful subtitle fetches stays near two a second.
constexpr std::chrono::milliseconds PAUSE_AFTER_SAVE{500};

// The course folder as the student knows it, for the notes that say where the program looked:
// -C's folder as typed, else the whole path of the folder the program started in (a double click
// starts it in the folder of coursesubs.exe).
std::string shown_folder(const CommandLine& command_line) {
  if (command_line.directory) {
    return *command_line.directory;
  }
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string(".") : display_path(current);
}

ExitStatus run(const CommandLine& command_line) {
  // First: a reader of standard output that has gone must show as a failed write, even for --help.
  install_interrupt_cleanup();
  // Started from Explorer, Ctrl-C would close the window with the run's last lines in it.
  enable_wait_after_interrupt(is_own_console());
  if (command_line.help) {
    const bool chinese = prefers_chinese(process_environment(), is_ui_language_chinese());
    print_program_text(chinese ? USAGE_ZH : USAGE);
    return ExitStatus::completed;
  }
  if (command_line.version) {
    print_line(std::string("coursesubs ") + COURSESUBS_VERSION);
    return ExitStatus::completed;
  }
  const auto started = std::chrono::steady_clock::now();
  if (command_line.directory) {
    // Before anything is read or written.
    enter_folder(*command_line.directory);
  }
  const HttpGlobal http_global;
  const Settings settings = load_settings(".env", process_environment());
  const std::filesystem::path folder;  // the working folder, so paths show relative
  // With --list, standard output holds the list alone, for scripts.
  send_info_to_standard_error(command_line.list);
  // Before start-up, whose stop for a missing page would otherwise leave the student looking at a
  // COURSE_URL that was never read.
  if (!settings.misnamed_dotenv.empty()) {
    warn("没有找到 .env, 但有 " + settings.misnamed_dotenv + ": Windows 可能把扩展名藏起来了, " +
         "请把它改名为 .env (它的设置这次没有读取)");
  }
  // Misspelt, a setting is left out in silence: a run without what the student asked for.
  for (const MisspelledSetting& name : settings.misspelled) {
    warn(".env 里的 " + name.written + " 不是 coursesubs 的设置, 没有用上: 应该写成 " + name.meant);
  }
  // Once, before any request, rather than as a request's failure.
  if (const std::optional<std::string> unused =
          unused_transport_settings_warning(settings.transport, transport_capabilities())) {
    warn(*unused);
  }
  const CoursePage page = start_up(settings, folder, shown_folder(command_line));
  if (command_line.list) {
    for (const KnowledgeEntry& entry : page.entries) {
      print_fields({entry.knowledge_id, entry.title});
    }
    return ExitStatus::completed;
  }
  // The summary goes to a terminal on standard error; the status line only when standard output
  // is one too, since `coursesubs | tee run.log` would copy it into the middle of the lines.
  const bool output_at_terminal = is_terminal(StandardStream::output);
  const bool summary_shown = is_terminal(StandardStream::error) && !command_line.quiet;
  enable_status_line(summary_shown && output_at_terminal);
  const HintSettings hints = hint_settings(settings, system_shell());
  set_interrupt_hint(interrupt_hint_text(hints));
  enable_interrupt_hint(summary_shown);
  enable_warning_colour(output_at_terminal && !settings.no_color);
  Progress progress(summary_shown, started);
  progress.settings_read(hints);
  const Course course = make_course(settings, page.cpi, page.address);
  // In the log too, not only in the summary at a terminal: every lesson may fail for it.
  if (const std::optional<std::string> warning = other_course_warning(course, page)) {
    warn(*warning);
  }

  PlatformSession platform = open_platform_session(settings);
  progress.set_session_has_cookies(platform.string_cookies + platform.file_cookies > 0);
  const Endpoints endpoints = make_endpoints(settings.origin);
  OutputNames names;
  CourseIndex index = open_course_index(folder, names);
  PhaseContext context{platform.session,
                       endpoints,
                       course,
                       folder,
                       names,
                       index,
                       progress,
                       [] { std::this_thread::sleep_for(PAUSE_AFTER_SAVE); },
                       command_line.skip_existing.value_or(settings.skip_existing)};
  const std::vector<LessonOutcome> outcomes = run_lesson_phase(page.entries, context);
  run_srt_phase(context);
  if (command_line.transcript.value_or(settings.transcript)) {
    run_transcript_phase(page, outcomes, context);
  }
  progress.finish(course, page);
  return ExitStatus::completed;
}

// What a request that got no answer tells the student: what happened, and one thing to do.
std::string http_error_note(HttpErrorCategory category) {
  switch (category) {
    case HttpErrorCategory::resolve:
      return "找不到这个服务器: 电脑可能没有联网, 或者网址里的服务器名写错了: 请确认在浏览器里"
             "能打开学习通, 再运行";
    case HttpErrorCategory::connect:
      return "连不上服务器: 请确认电脑已经联网、在浏览器里能打开学习通 (校园网可能要先登录), "
             "再运行";
    case HttpErrorCategory::tls:
      return "和服务器的加密连接 (TLS) 没有建立: 多半是电脑的日期和时间不对, 或者网络 (校园网的"
             "登录页、代理或安全软件) 拦下了连接: 请校正日期和时间, 确认在浏览器里能打开学习通, "
             "再运行";
    case HttpErrorCategory::timeout:
      return "服务器太久没有回答 (超时): 网络可能很慢或不稳定: 请稍后再运行";
    case HttpErrorCategory::proxy:
      return "代理服务器连不上或拒绝了请求: 请检查代理设置 (https_proxy、http_proxy、all_proxy), "
             "或者不用代理再运行";
    case HttpErrorCategory::other:
      break;
  }
  return "请求没有得到可用的回答 (原因见上一行): 请稍后再运行";
}

// The one place a failure becomes an exit status; its message is the last line the run leaves.
ExitStatus exit_status_of(const std::exception_ptr& failure) {
  clear_status_line();
  try {
    std::rethrow_exception(failure);
  } catch (const StartupStop& stop) {
    print_error_line(stop.what());
    for (const std::string& note : stop.notes()) {
      print_error_line(note);
    }
    return ExitStatus::stopped;
  } catch (const SettingError& error) {
    print_error_line(std::string("coursesubs: ") + error.what());
    for (const std::string& note : error.notes()) {
      print_error_line(note);
    }
    return ExitStatus::failed;
  } catch (const HttpError& error) {
    print_error_line(std::string("coursesubs: ") + error.what());
    print_error_line(http_error_note(error.category()));
    return ExitStatus::failed;
  } catch (const UsageError& refusal) {
    print_error_line(refusal.what());
    return ExitStatus::failed;
  } catch (const std::bad_alloc&) {
    print_error_line("coursesubs: out of memory");
    return ExitStatus::failed;
  } catch (const std::exception& error) {
    // Escaped, not flattened: a line break in a folder's name shows as \n.
    print_error_line(std::string("coursesubs: ") + error.what());
    return ExitStatus::failed;
  }
}

// The whole run with its command line; its exit status.
ExitStatus run_with_command_line(int argc, char** argv) {
  try {
    return run(parse_command_line(command_line_arguments(argc, argv)));
  } catch (...) {
    return exit_status_of(std::current_exception());
  }
}

}  // namespace

int run_coursesubs(int argc, char** argv) {
  const ExitStatus status = run_with_command_line(argc, argv);
  // Started from Explorer, the window would close with the summary in it.
  if (is_own_console()) {
    // Ctrl-C at the prompt closes the window at once.
    enable_interrupt_hint(false);
    enable_wait_after_interrupt(false);
    wait_for_enter(CLOSE_WINDOW_PROMPT);
  }
  return static_cast<int>(status);
}
