/*
 * Checks which source supplies the course, class and cpi identifiers of a lesson's requests. Each
 * case goes through two calls: make_course takes the settings and the page's cpi, then
 * course_for_lesson adds the course and class the lesson names. Value and source are compared for
 * each identifier on its own, because one course can mix several sources.
 */
#include "platform/course.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "catalogue/knowledge_entry.hpp"

namespace {

struct Expected {
  const char* value;
  CourseSource source;
};

// The name goes into the trace next to the case's description, so a failure tells which of the
// three identifiers was wrong.
void expect_identifier(const CourseIdentifier& got, const Expected& expected, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(got.value, expected.value);
  EXPECT_EQ(got.source, expected.source);
}

// Each identifier of a lesson's requests: its setting, else COURSE_URL's query, else what the
// course page names (the lesson's handler call, the page's cpi), else the built-in one.
TEST(CourseForLesson, TakesEachIdentifierFromTheFirstPlaceThatGivesIt) {
  constexpr CourseSource setting = CourseSource::setting;
  constexpr CourseSource url = CourseSource::course_url;
  constexpr CourseSource page = CourseSource::course_page;
  constexpr CourseSource built_in = CourseSource::built_in;
  struct Case {
    const char* why;
    Settings settings;
    KnowledgeEntry lesson;
    const char* page_cpi;
    Expected course_id;
    Expected class_id;
    Expected cpi;
  };
  // All four parameters are strings, so a swapped pair would compile; the order is URL, course,
  // class, cpi.
  const auto settings = [](std::string course_url, std::string courseid, std::string clazzid,
                           std::string cpi) {
    Settings made;
    made.course_url = std::move(course_url);
    made.courseid = std::move(courseid);
    made.clazzid = std::move(clazzid);
    made.cpi = std::move(cpi);
    return made;
  };
  const Settings none = settings("", "", "", "");
  // The last two strings are the lesson's course and class. They differ from the URL's 5 and 6 and
  // the settings' 8 and 88, so a value taken from the wrong place cannot pass by chance.
  const KnowledgeEntry lesson{"9", "Intro", "111", "222"};
  const KnowledgeEntry unnamed{"9", "Intro"};
  // This URL writes courseId where a later case writes courseid; both have to be read as the
  // course.
  const char* full_url = "https://x/study?courseId=5&clazzid=6&cpi=7";
  // A source overrides only the identifiers it gives. With the setting 8 and the full URL, the
  // course is 8 from the setting, while class 6 and cpi 7 still come from the URL.
  const Case cases[] = {
      {"nothing names it: the built-in course (the one the program was written for)",
       none,
       unnamed,
       "",
       {"256005147", built_in},
       {"129437493", built_in},
       {"441843723", built_in}},
      {"the lesson's own course and class, the page's cpi",
       none,
       lesson,
       "333",
       {"111", page},
       {"222", page},
       {"333", page}},
      {"a page without cpi: the built-in one",
       none,
       lesson,
       "",
       {"111", page},
       {"222", page},
       {"441843723", built_in}},
      {"COURSE_URL before the page",
       settings(full_url, "", "", ""),
       lesson,
       "333",
       {"5", url},
       {"6", url},
       {"7", url}},
      {"COURSE_URL naming the course alone",
       settings("https://x/s?courseid=5", "", "", ""),
       lesson,
       "333",
       {"5", url},
       {"222", page},
       {"333", page}},
      {"a setting before COURSE_URL",
       settings(full_url, "8", "", ""),
       lesson,
       "333",
       {"8", setting},
       {"6", url},
       {"7", url}},
      {"every setting",
       settings("", "8", "88", "888"),
       lesson,
       "333",
       {"8", setting},
       {"88", setting},
       {"888", setting}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The lesson's identifiers arrive last but do not win for that reason: they may replace a
    // built-in value, never one from a setting or from COURSE_URL.
    const Course course = course_for_lesson(make_course(c.settings, c.page_cpi), c.lesson.course_id,
                                            c.lesson.class_id);
    expect_identifier(course.course_id, c.course_id, "courseid");
    expect_identifier(course.class_id, c.class_id, "clazzid");
    expect_identifier(course.cpi, c.cpi, "cpi");
  }
}

}  // namespace
