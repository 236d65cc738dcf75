// Start-up: make sure the saved course page is there, downloading it when a course URL is set,
// and read the lesson catalogue from it.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/course_page.hpp"
#include "platform/settings.hpp"

/// The course page in `folder`, its catalogue never empty; prints its progress with info(), and on
/// standard error which file it read when that is not COURSE_PAGE_FILE (find_saved_page).
/// Throws StartupStop for the three start-up stops, its notes naming `shown_folder` (the folder
/// as the student knows it) and what to do; and the failures that end the run (download without
/// a response, a course page that cannot be written, read or is not UTF-8).
CoursePage start_up(const Settings& settings, const std::filesystem::path& folder,
                    const std::string& shown_folder);

/// The warning that the build's transport leaves some of the transport settings unused (WinHTTP
/// follows the system's proxy settings and certificate store); absent when it uses every one set.
std::optional<std::string> unused_transport_settings_warning(
    const TransportSettings& transport, const TransportCapabilities& capabilities);
