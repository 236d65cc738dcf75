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

// The value of `key` in the query of `url`, trimmed; empty when it has none.
std::string from_query(std::string_view url, const char* key) {
  const std::optional<std::string> value = query_parameter(url, key);
  return value ? std::string(trim_white_space(*value)) : std::string();
}

// Where each identifier may come from besides its setting and the built-in value.
struct Places {
  std::string_view course_url;
  std::string_view page_cpi;
  std::string_view page_address;
};

CourseIdentifier identifier(const std::string& setting, const Places& places, const char* key,
                            bool page_names_it, const char* built_in) {
  if (!setting.empty()) {
    return {setting, CourseSource::setting};
  }
  if (std::string value = from_query(places.course_url, key); !value.empty()) {
    return {std::move(value), CourseSource::course_url};
  }
  if (page_names_it && !places.page_cpi.empty()) {
    return {std::string(places.page_cpi), CourseSource::course_page};
  }
  if (std::string value = from_query(places.page_address, key); !value.empty()) {
    return {std::move(value), CourseSource::page_address};
  }
  return {built_in, CourseSource::built_in};
}

// `identifier` unless it is the built-in one or the page address's, and the lesson names its own.
CourseIdentifier lesson_identifier(const CourseIdentifier& identifier, const std::string& named) {
  const bool replaceable = identifier.source == CourseSource::built_in ||
                           identifier.source == CourseSource::page_address;
  if (!replaceable || named.empty()) {
    return identifier;
  }
  return {named, CourseSource::course_page};
}

}  // namespace

Course make_course(const Settings& settings, std::string_view page_cpi,
                   std::string_view page_address) {
  const Places places{settings.course_url, page_cpi, page_address};
  return {identifier(settings.courseid, places, "courseid", false, DEFAULT_COURSEID),
          identifier(settings.clazzid, places, "clazzid", false, DEFAULT_CLAZZID),
          identifier(settings.cpi, places, "cpi", true, DEFAULT_CPI)};
}

Course course_for_lesson(const Course& course, const std::string& course_id,
                         const std::string& class_id) {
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
