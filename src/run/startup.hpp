// Start-up: make sure the saved course page is there, downloading it when a course URL is set,
// and read the lesson catalogue from it.
#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "catalogue/course_page.hpp"
#include "platform/settings.hpp"
#include "util/console.hpp"

inline constexpr char COURSE_PAGE_FILE[] = "学生学习页面.html";

/// The course page in `folder`, its catalogue never empty; absent after one of the three start-up
/// stops was printed on standard error. Progress lines go to `print_info`. Throws on failures that
/// end the run (download without a response, a course page that cannot be written, read or is not
/// UTF-8).
std::optional<CoursePage> start_up(const Settings& settings, const std::filesystem::path& folder,
                                   void (*print_info)(std::string_view) = print_line);
