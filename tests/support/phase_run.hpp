// One run of the phases as a unit test makes it: a fake platform the settings point at, a fresh
// course folder (not the working folder), the platform session a run makes but with TEST_LIMITS,
// and a pause that records when it was called instead of sleeping.
#pragma once
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/knowledge_entry.hpp"
#include "http/http_session.hpp"
#include "platform/cards.hpp"
#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"
#include "run/lesson_phase.hpp"
#include "run/output_names.hpp"
#include "run/phase_context.hpp"
#include "run/srt_phase.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_fixture.hpp"
#include "support/temp_dir.hpp"

/// What a phase printed, and the message of the failure that ended it, if one did.
struct PhaseOutput {
  std::vector<std::string> lines;
  std::optional<std::string> failure;
};

/// `line` with the paths relative to the course folder as Linux shows them: the Windows program
/// shows "srt\\A.srt" (an end-to-end test checks that), and these tables compare "srt/A.srt" on
/// both systems. Only a path that starts a word is one of these.
inline std::string with_slashes(std::string line) {
#ifdef _WIN32
  for (const char* folder : {"subtitles\\", "srt\\", "transcript\\", "学生学习页面_files\\"}) {
    const std::string_view name(folder);
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      if (at == 0 || line[at - 1] == ' ') {
        line[at + name.size() - 1] = '/';
      }
    }
  }
#endif
  return line;
}

/// Runs `action`, catching the failure that ends it as the run would.
template <typename Action>
PhaseOutput output_of(Action&& action) {
  PhaseOutput output;
  const std::string text = stdout_of([&] {
    try {
      action();
    } catch (const std::exception& error) {
      output.failure = error.what();
    }
  });
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    output.lines.push_back(with_slashes(line));
  }
  return output;
}

struct PhaseRun {
  /// The settings come from `values` and the course folder's `.env`, aimed at the fake platform.
  explicit PhaseRun(std::map<std::string, std::string> values = {{"CHAOXING_COOKIE",
                                                                  "uid=42; token=secret"}})
      : settings(settings_with(std::move(values))), session(make_session()) {}

  /// The lesson phase over `lessons` with the settings' course.
  PhaseOutput run_lessons(const std::vector<KnowledgeEntry>& lessons) {
    return output_of([&] { run_lesson_phase(lessons, context); });
  }

  PhaseOutput run_srt() {
    return output_of([&] { run_srt_phase(context); });
  }

  /// Begins another run over the same course folder, as the program does: names of its own, the
  /// course index read from the folder (what that printed is given back), with --skip-existing or
  /// without.
  PhaseOutput start_run(bool skip_existing) {
    names = OutputNames();
    context.skip_existing = skip_existing;
    context.index_save_failed = false;
    return output_of([&] { index = open_course_index(folder.path(), names); });
  }

  // Declared in the order they must be made; they end in reverse.
  HttpGlobal http_global;
  FakePlatform platform;
  TempDir folder;
  Settings settings;
  Endpoints endpoints = make_endpoints(settings.origin);
  Course course = make_course(settings);
  std::string session_output;  // what making the session printed: how many cookies it loaded
  HttpSession session;
  OutputNames names;
  CourseIndex index;
  Progress progress{false};
  std::vector<std::size_t> pauses;  // for each pause, how many requests the platform had seen
  PhaseContext context{
      session, endpoints, course,   folder.path(),
      names,   index,     progress, [this] {
                         pauses.push_back(platform.requests().size()); }};

 private:
  Settings settings_with(std::map<std::string, std::string> values) const {
    values.emplace("CHAOXING_ORIGIN", platform.origin());
    return load_settings(folder.path() / ".env", environment_of(std::move(values)));
  }

  // As the run makes it, but with limits short enough for a test that waits out a stall.
  HttpSession make_session() {
    std::optional<HttpSession> made;
    session_output =
        stdout_of([&] { made.emplace(open_platform_session(settings, TEST_LIMITS).session); });
    return std::move(*made);
  }
};
