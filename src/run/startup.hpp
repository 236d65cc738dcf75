// Start-up: make sure the saved course page is there, downloading it when a course URL is set,
// and read the lesson catalogue from it.
#pragma once
#include <filesystem>

#include "catalogue/course_page.hpp"
#include "platform/settings.hpp"

/// The course page in `folder`, its catalogue never empty; prints its progress with info().
/// Throws StartupStop for the three start-up stops, and the failures that end the run (download
/// without a response, a course page that cannot be written, read or is not UTF-8).
CoursePage start_up(const Settings& settings, const std::filesystem::path& folder);
