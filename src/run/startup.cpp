#include "run/startup.hpp"

#include <filesystem>
#include <string>

#include "catalogue/course_page.hpp"
#include "http/url.hpp"
#include "platform/session_profiles.hpp"
#include "util/console.hpp"
#include "util/files.hpp"

namespace {

// Downloads the course page to COURSE_PAGE_FILE; false after printing the stop message.
bool download_course_page(const Settings& settings, const std::filesystem::path& page,
                          void (*print_info)(std::string_view)) {
  print_info(std::string("[INFO] 本地HTML不存在，自动下载课程页面: ") +
             redact_password(settings.course_url));
  HttpSession session = make_course_page_session(settings, load_cookie_from_env(settings));
  const HttpResponse response = session.get(settings.course_url);
  if (response.status_code != 200 || response.text.empty()) {
    print_error_line("下载课程页面失败: HTTP " + std::to_string(response.status_code));
    return false;
  }
  write_text_file(page, response.text);
  print_info(std::string("[INFO] 已保存课程页面到 ") + COURSE_PAGE_FILE);
  return true;
}

}  // namespace

std::optional<CoursePage> start_up(const Settings& settings, const std::filesystem::path& folder,
                                   void (*print_info)(std::string_view)) {
  remove_stale_temporary_files(folder);
  const std::filesystem::path page = folder / path_from_utf8(COURSE_PAGE_FILE);
  std::error_code ec;
  // Anything under that name counts as present, a folder too (reading it fails below).
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(page, ec));
  if (!present) {
    if (settings.course_url.empty()) {
      print_error_line(std::string(COURSE_PAGE_FILE) + " not found, 且未配置 COURSE_URL");
      return std::nullopt;
    }
    if (!download_course_page(settings, page, print_info)) {
      return std::nullopt;
    }
  }
  CoursePage course = parse_course_page(page);
  if (course.entries.empty()) {
    print_error_line("No knowledge entries found in saved HTML");
    return std::nullopt;
  }
  print_info("[INFO] Found " + std::to_string(course.entries.size()) + " lessons");
  return course;
}
