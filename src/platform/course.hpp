// The course the cards requests name: its identifiers, each with where it came from. Made once at
// start-up from the settings and carried through the run.
#pragma once
#include <string>

#include "platform/platform_query.hpp"
#include "platform/settings.hpp"

/// Where an identifier of the course came from, first choice first.
enum class CourseSource {
  setting,     // CHAOXING_COURSEID, CHAOXING_CLAZZID or CHAOXING_CPI
  course_url,  // the query of COURSE_URL, the study page's own address
  built_in,    // the course the program was first written for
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
/// in any letter case), else the built-in one.
Course make_course(const Settings& settings);

/// The course query every cards request carries: clazzid, courseid, num, ut, cpi, mooc2,
/// isMicroCourse, editorPreview.
PlatformQuery base_params(const Course& course);
