// A small realistic course on the fake platform: chapters and lessons with Chinese titles, a
// lesson with two videos, one without a video, a video only the second endpoint knows, one with
// no track list at all, track lists of one and two tracks, and their SRT texts. The end-to-end
// tests check a whole run over it; the demo serves it to a real run.
#pragma once
#include <string>

#include "support/fake_platform.hpp"

/// Path and query of the course's study page on the fake platform. Its identifiers are none of
/// the built-in ones, so a run shows where it took them from.
inline constexpr char DEMO_COURSE_PATH[] = "/mooc-ans/mycourse/studentstudy";
inline constexpr char DEMO_COURSE_ID[] = "228300411";
inline constexpr char DEMO_CLASS_ID[] = "118760025";
inline constexpr char DEMO_COURSE_QUERY[] =
    "chapterId=1001&courseId=228300411&clazzid=118760025&cpi=305512976&mooc2=1";

/// Path of the platform's sign-in page, which a student may save by mistake.
inline constexpr char DEMO_SIGN_IN_PATH[] = "/passport/login.html";

/// Routes the course page, the cards pages, the subtitle endpoints and the track texts. Track
/// texts are served under the host name "localhost", a host outside the platform's cookie scope.
void serve_demo_course(FakePlatform& platform);

/// The study page as served.
std::string demo_course_page();

/// The SRT text served for track `name` (e.g. "1001-zh").
std::string demo_srt_text(const std::string& name);
