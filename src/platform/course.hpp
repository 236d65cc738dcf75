// The course the cards and subtitle requests name: its identifiers, each with where it came from.
// Made once at start-up from the settings and the course page, and for each lesson from what its
// own entry in the page names.
#pragma once
#include <string>
#include <string_view>

#include "platform/platform_query.hpp"
#include "platform/settings.hpp"

/// Where an identifier of the course came from, first choice first.
enum class CourseSource {
  setting,      // CHAOXING_COURSEID, CHAOXING_CLAZZID or CHAOXING_CPI
  course_url,   // the query of COURSE_URL, the study page's own address
  course_page,  // the lesson's handler call in the course page; for the cpi, a "cpi=" in the page
  built_in,     // the course the program was first written for
};

struct CourseIdentifier {
  std::string value;
  CourseSource source = CourseSource::built_in;
};

struct Course {
  CourseIdentifier course_id;  // courseid
  CourseIdentifier class_id;   // clazzid
  CourseIdentifier cpi;
};

/// Each identifier from its setting, else from COURSE_URL's query (`courseid`, `clazzid`, `cpi`
/// in any letter case), else the cpi from `page_cpi` (what the course page holds; empty when
/// nothing), else the built-in one. The course and class ids still built in are for
/// course_for_lesson to replace.
Course make_course(const Settings& settings, std::string_view page_cpi = {});

/// The course a lesson's requests name: `course` with a built-in course or class id replaced by
/// the one the lesson names (`course_id`, `class_id`: its handler call's; empty when it names
/// none).
Course course_for_lesson(const Course& course, const std::string& course_id,
                         const std::string& class_id);

/// The course query every cards request carries: clazzid, courseid, num, ut, cpi, mooc2,
/// isMicroCourse, editorPreview.
PlatformQuery base_params(const Course& course);
