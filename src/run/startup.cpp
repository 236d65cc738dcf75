#include "run/startup.hpp"

#include <string>

#include "http/url.hpp"
#include "platform/session_profiles.hpp"
#include "run/course_folder.hpp"
#include "run/errors.hpp"
#include "util/console.hpp"
#include "util/files.hpp"

namespace {

// Downloads the course page to COURSE_PAGE_FILE; throws StartupStop when the platform refuses it.
void download_course_page(const Settings& settings, const std::filesystem::path& page) {
  info(std::string("本地HTML不存在，自动下载课程页面: ") + redact_password(settings.course_url));
  HttpSession session = make_course_page_session(settings, load_cookie_from_env(settings));
  const HttpResponse response = session.get(settings.course_url);
  if (response.status_code != 200 || response.text.empty()) {
    throw StartupStop("下载课程页面失败: HTTP " + std::to_string(response.status_code));
  }
  write_text_file(page, response.text);
  info(std::string("已保存课程页面到 ") + COURSE_PAGE_FILE);
}

}  // namespace

CoursePage start_up(const Settings& settings, const std::filesystem::path& folder) {
  remove_stale_temporary_files(folder);
  const std::filesystem::path page = folder / COURSE_PAGE_FILE;
  std::error_code ec;
  // Anything under that name counts as present, a folder too (reading it fails below).
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(page, ec));
  if (!present) {
    if (settings.course_url.empty()) {
      throw StartupStop(std::string(COURSE_PAGE_FILE) + " not found, 且未配置 COURSE_URL");
    }
    download_course_page(settings, page);
  }
  CoursePage course = parse_course_page(page);
  if (course.entries.empty()) {
    throw StartupStop("No knowledge entries found in saved HTML");
  }
  info("Found " + std::to_string(course.entries.size()) + " lessons");
  return course;
}
