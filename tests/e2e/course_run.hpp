// One end-to-end run: a fresh course folder, a fake platform on 127.0.0.1, and the built program
// started in that folder with a `.env`-free environment aimed at the fake platform.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_under_test.hpp"
#include "support/fake_platform.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "util/files.hpp"

/// The cards data of a lesson with one video, `object_id`.
inline nlohmann::json one_video(const std::string& object_id) {
  return {{"attachments", {{{"type", "video"}, {"objectId", object_id}, {"mid", 1}}}}};
}

/// A track list the program saves: one track, whose text it does not fetch.
inline const std::string TRACK_LIST = R"([{"language":"zh","url":""}])";

struct CourseRun {
  FakePlatform platform;
  TempDir folder;
  /// The program's whole environment (PATH aside); tests add or change settings here.
  std::map<std::string, std::string> env{{"CHAOXING_ORIGIN", platform.origin()},
                                         {"CHAOXING_COOKIE", "uid=42; token=secret"}};

  /// Writes the saved course page with these (knowledge id, title) rows.
  void write_course_page(const std::vector<std::pair<std::string, std::string>>& lessons) const {
    folder.write("学生学习页面.html", course_page_html(lessons));
  }

  /// Writes a track list into "subtitles" as a student's folder may hold one: put there by hand
  /// or by an older version, with no course index to name it.
  void write_track_list(const std::string& name, const std::string& content) const {
    folder.write(std::filesystem::path("subtitles") / path_from_utf8(name), content);
  }

  ProcessResult run(const std::vector<std::string>& args = {}) const {
    ProcessResult result = run_program_under_test(args, folder.path(), env);
    EXPECT_FALSE(result.timed_out) << "the program outlived its deadline and was killed";
    return result;
  }
};

/// Success when standard error holds one line and nothing else, the diagnostic of a failure that
/// ended the run.
inline ::testing::AssertionResult is_one_diagnostic_line(const std::string& err) {
  if (err.starts_with("coursesubs: ") && err.ends_with('\n') &&
      std::count(err.begin(), err.end(), '\n') == 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "standard error is not one line starting \"coursesubs: \": \"" << err << "\"";
}
