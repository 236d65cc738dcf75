#include "run/run.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <exception>
#include <optional>
#include <string>

#include "coursesubs_version.hpp"
#include "http/http_session.hpp"
#include "platform/cards.hpp"
#include "platform/endpoints.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"
#include "run/lesson_phase.hpp"
#include "run/output_names.hpp"
#include "run/srt_phase.hpp"
#include "run/startup.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace {

constexpr int EXIT_STOPPED = 1;
constexpr int EXIT_FAILED = 2;

constexpr char USAGE[] = R"(Usage: coursesubs [--help | --version]

Downloads the video subtitles of one course of the Chaoxing platform into the current folder.
Run it without arguments in the folder that holds the course's saved study page.

Reads:
  学生学习页面.html
      the course's study page as saved from the browser; downloaded from COURSE_URL when missing
  学生学习页面_files/cards.html
      a saved cards page, used when the platform's answer holds no lesson data
  .env
      settings as NAME=value lines; variables already in the environment win

Settings (environment or .env):
  COURSE_URL          the study page's URL, to download the page when it is not saved
  CHAOXING_COOKIE     the browser's cookie string for the platform (keep it in single quotes)
  CHAOXING_CLAZZID, CHAOXING_COURSEID, CHAOXING_CPI
                      the course's identifiers, from the study page URL's query
  CHAOXING_ORIGIN     the platform's origin (default https://mooc1.chaoxing.com)
  CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR, https_proxy, no_proxy, ...  as for curl

Writes:
  subtitles/*.txt     each video's subtitle track list
  srt/*.srt           each track's subtitle text

Exit status: 0 when the run completed, 1 when start-up stopped (no course page, download
refused, no lessons), 2 when a failure ended the run or the command line was not understood.
)";

// Arguments are only ever a request for help or the version: anything else must not start a run.
std::optional<int> answer_arguments(int argc, char** argv) {
  if (argc <= 1) {
    return std::nullopt;
  }
  const std::string_view argument = argv[1];
  if (argc == 2 && (argument == "--help" || argument == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    print_line(std::string("coursesubs ") + COURSESUBS_VERSION);
    return 0;
  }
  std::fputs(USAGE, stderr);
  return EXIT_FAILED;
}

// Paces the platform: the rate of successful subtitle fetches stays near two a second.
constexpr std::chrono::milliseconds PAUSE_AFTER_SAVE{500};

int run() {
  const CurlGlobal curl;
  const Settings settings = load_settings(".env", process_environment());
  const std::filesystem::path folder;  // the working folder, so paths show relative
  const std::optional<std::vector<KnowledgeEntry>> catalogue = start_up(settings, folder);
  if (!catalogue) {
    return EXIT_STOPPED;
  }
  HttpSession session = make_platform_session(settings, load_cookie_from_env(settings));
  const Endpoints endpoints = make_endpoints(settings.origin);
  OutputNames names;
  PhaseContext context{session, endpoints, folder, names,
                       [] { std::this_thread::sleep_for(PAUSE_AFTER_SAVE); }};
  run_lesson_phase(*catalogue, base_params(settings), context);
  run_srt_phase(context);
  return 0;
}

}  // namespace

int run_coursesubs(int argc, char** argv) {
  if (const std::optional<int> status = answer_arguments(argc, argv)) {
    return *status;
  }
  try {
    return run();
  } catch (const std::exception& error) {
    print_error_line("coursesubs: " + one_line(error.what()));
    return EXIT_FAILED;
  }
}
