/*
 * Settles which course, class and cpi the requests name, and keeps the source beside each value.
 * make_course fills all three at first; course_for_lesson then swaps in a lesson's own ids, using
 * the recorded source to tell a fallback from a deliberate choice. base_params turns the result
 * into query parameters.
 */
#include "platform/course.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "util/text.hpp"

namespace {

// The course whose identifiers the program was first written for.
constexpr char DEFAULT_CLAZZID[] = "129437493";
constexpr char DEFAULT_COURSEID[] = "256005147";
constexpr char DEFAULT_CPI[] = "441843723";

// The first non-empty source wins. A setting is taken as it stands, while a URL value is trimmed
// first, so "courseid=%20" cannot hide the later sources if decoded to a blank.
CourseIdentifier identifier(const std::string& setting, const std::string& course_url,
                            const char* key, std::string_view from_page, const char* built_in) {
  if (!setting.empty()) {
    return {setting, CourseSource::setting};
  }
  const std::optional<std::string> from_url = query_parameter(course_url, key);
  if (from_url) {
    std::string value(trim_white_space(*from_url));
    if (!value.empty()) {
      return {std::move(value), CourseSource::course_url};
    }
  }
  if (!from_page.empty()) {
    return {std::string(from_page), CourseSource::course_page};
  }
  return {built_in, CourseSource::built_in};
}

// `identifier` unless it is the built-in one and the lesson names its own.
CourseIdentifier lesson_identifier(const CourseIdentifier& identifier, const std::string& named) {
  // An id from a setting or from COURSE_URL outranks the lesson's.
  if (identifier.source != CourseSource::built_in || named.empty()) {
    return identifier;
  }
  return {named, CourseSource::course_page};
}

}  // namespace

// Only the cpi has a page value here; the other two pass an empty one and skip that step.
Course make_course(const Settings& settings, std::string_view page_cpi) {
  return {identifier(settings.courseid, settings.course_url, "courseid", {}, DEFAULT_COURSEID),
          identifier(settings.clazzid, settings.course_url, "clazzid", {}, DEFAULT_CLAZZID),
          identifier(settings.cpi, settings.course_url, "cpi", page_cpi, DEFAULT_CPI)};
}

Course course_for_lesson(const Course& course, const std::string& course_id,
                         const std::string& class_id) {
  // Course and class id are decided separately, so one may be replaced while the other stays.
  return {lesson_identifier(course.course_id, course_id),
          lesson_identifier(course.class_id, class_id), course.cpi};
}

PlatformQuery base_params(const Course& course) {
  return {
      {"clazzid", course.class_id.value},
      {"courseid", course.course_id.value},
      {"num", "0"},
      {"ut", "s"},
      {"cpi", course.cpi.value},
      {"mooc2", "1"},
      {"isMicroCourse", ""},
      {"editorPreview", ""},
  };
}
