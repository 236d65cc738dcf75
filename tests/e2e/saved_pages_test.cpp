// The study page as a browser saves it, through the whole program: each save form that holds the
// course gives what the page as served gives. The saved pages are Chromium's own
// (tests/fixtures/saved_pages/remake.py makes them from the demo course).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/course_run.hpp"
#include "support/demo_course.hpp"
#include "util/files.hpp"

#ifndef FIXTURES_DIR
#error "FIXTURES_DIR must name the tests/fixtures folder"
#endif

namespace {

// What a run over the demo course shows of its work.
struct SavedPageOutcome {
  int exit_status = 0;
  std::string err;
  std::vector<std::string> lessons;   // its "Processing" lines
  std::vector<std::string> requests;  // host, path and query of each, the page's download aside
  std::map<std::string, std::string> files;  // each file it left, by name, the study page aside
};

std::string saved_page_fixture(const char* name) {
  return read_file_bytes(std::filesystem::path(FIXTURES_DIR) / "saved_pages" / name, 1 << 20);
}

// A run over the demo course with the study page `page_name` holding `page` in the folder, or,
// without a name, with COURSE_URL naming the page as served.
SavedPageOutcome run_with_saved_page(const char* page_name, const std::string& page) {
  CourseRun course;
  serve_demo_course(course.platform);
  if (page_name == nullptr) {
    course.env["COURSE_URL"] = course.platform.url(DEMO_COURSE_PATH) + "?" + DEMO_COURSE_QUERY;
  } else {
    course.folder.write(page_name, page);
  }
  const ProcessResult result = course.run();
  SavedPageOutcome outcome{result.exit_status, result.err, {}, {}, {}};
  for (const std::string& line : result.out_lines()) {
    if (line.starts_with("[INFO] Processing ")) {
      outcome.lessons.push_back(line);
    }
  }
  for (const RecordedRequest& request : course.platform.requests()) {
    if (request.path != DEMO_COURSE_PATH) {
      outcome.requests.push_back(request.host + request.path + "?" + request.query);
    }
  }
  // Each run's platform has a port of its own, which the track lists and the course index name
  // in the tracks' URLs, and so the digests of the lists too.
  const std::string origin = course.platform.origin();
  const std::string port = origin.substr(origin.rfind(':'));
  const auto without_port = [&port](std::string text) {
    for (std::size_t at = text.find(port); at != std::string::npos; at = text.find(port, at)) {
      text.replace(at, port.size(), ":PORT");
    }
    static const std::regex DIGEST(R"("digest":\s*"[0-9a-f]*")");
    return std::regex_replace(text, DIGEST, R"("digest":"")");
  };
  const std::filesystem::path& folder = course.folder.path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    if (entry.is_regular_file() && name != "学生学习页面.html" &&
        (page_name == nullptr || name != page_name)) {
      outcome.files[name] = without_port(written_text(course.folder.read(name)));
    }
  }
  return outcome;
}

std::vector<std::string> file_names(const SavedPageOutcome& outcome) {
  std::vector<std::string> names;
  for (const auto& file : outcome.files) {
    names.push_back(file.first);
  }
  return names;
}

}  // namespace

TEST(SavedPagesSlow, EachSaveFormOfTheStudyPageGivesWhatThePageAsServedGives) {
  const SavedPageOutcome served = run_with_saved_page(nullptr, "");
  ASSERT_EQ(served.exit_status, 0) << served.err;
  ASSERT_EQ(served.lessons.size(), 7u);
  // The course's own identifiers, none of them built in, in every cards request.
  ASSERT_FALSE(served.requests.empty());
  EXPECT_NE(served.requests.front().find("clazzid=118760025&courseid=228300411&num=0&ut=s&"
                                         "cpi=305512976"),
            std::string::npos)
      << served.requests.front();

  struct Case {
    const char* why;
    const char* page_name;
    const char* fixture;
    bool has_lessons;
  };
  const Case cases[] = {
      {"a complete save: handler calls, the address in its first lines", "学生学习页面.html",
       "complete.html", true},
      {"a single-file save: no handler call, the address in the archive's header",
       "学生学习页面.mhtml", "single_file.mhtml", true},
      {"a single-file save of the sign-in page", "学生学习页面.mhtml", "sign_in.mhtml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SavedPageOutcome saved = run_with_saved_page(c.page_name, saved_page_fixture(c.fixture));
    const std::string read_line =
        std::string(c.page_name) == "学生学习页面.html"
            ? ""
            : std::string("没有 学生学习页面.html，读取的学习页面是 ") + c.page_name + "\n";
    if (c.has_lessons) {
      EXPECT_EQ(saved.exit_status, 0) << saved.err;
      EXPECT_EQ(saved.err, read_line);
      EXPECT_EQ(saved.lessons, served.lessons);
      EXPECT_EQ(saved.requests, served.requests);
      EXPECT_EQ(file_names(saved), file_names(served));
      for (const auto& [name, content] : served.files) {
        const auto it = saved.files.find(name);
        EXPECT_TRUE(it == saved.files.end() || it->second == content) << name << ":\n"
                                                                      << it->second;
      }
    } else {
      EXPECT_EQ(saved.exit_status, 1);
      EXPECT_TRUE(saved.err.starts_with(read_line + "No knowledge entries found in saved HTML\n"))
          << saved.err;
      EXPECT_NE(saved.err.find("不是课程的学习页面"), std::string::npos) << saved.err;
      EXPECT_TRUE(saved.requests.empty());
      EXPECT_TRUE(saved.files.empty());
    }
  }
}
