#include "run/run.hpp"

#include <exception>
#include <string>

#include "common/console.hpp"
#include "platform/endpoints.hpp"
#include "platform/http_session.hpp"
#include "platform/settings.hpp"
#include "run/lesson_phase.hpp"
#include "run/output_names.hpp"
#include "run/srt_phase.hpp"
#include "run/startup.hpp"

namespace {

constexpr int EXIT_STOPPED = 1;
constexpr int EXIT_FAILED = 2;

int run() {
  const CurlGlobal curl;
  load_settings();
  PLATFORM_ORIGIN();  // a bad origin setting ends the run before any request
  const std::optional<std::vector<KnowledgeEntry>> catalogue = start_up();
  if (!catalogue) {
    return EXIT_STOPPED;
  }
  WrittenFiles written;
  LessonPhaseResult lessons = run_lesson_phase(*catalogue, written);
  run_srt_phase(lessons.session, lessons.subtitles_dir, written);
  return 0;
}

}  // namespace

int run_coursesubs(int /*argc*/, char** /*argv*/) {
  try {
    return run();
  } catch (const std::exception& error) {
    print_error_line(std::string("coursesubs: ") + error.what());
    return EXIT_FAILED;
  }
}
