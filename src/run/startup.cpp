#include "run/startup.hpp"

#include <string>
#include <vector>

#include "http/url.hpp"
#include "platform/session_profiles.hpp"
#include "run/course_folder.hpp"
#include "run/errors.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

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

// A page the student saved under another name: the first other ".html" file in `folder`, by name;
// empty when there is none.
std::string other_html_file(const std::filesystem::path& folder) {
  std::string found;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::string name = path_to_utf8(entries->path().filename());
    std::error_code ignored;
    if (ascii_lower(name).ends_with(".html") && entries->is_regular_file(ignored) &&
        (found.empty() || name < found)) {
      found = name;
    }
  }
  return found;
}

std::vector<std::string> missing_page_notes(const std::filesystem::path& folder) {
  const std::string other = other_html_file(folder);
  if (other.empty()) {
    return {};
  }
  return {"文件夹里有 " + other + "：如果它就是课程的学习页面，请把它改名为 " + COURSE_PAGE_FILE +
          " 后再运行"};
}

// A page just downloaded that holds no lesson is most likely the sign-in page: kept aside, not
// under the page's name, so that the next run downloads it again.
std::vector<std::string> set_aside(const std::filesystem::path& page) {
  const std::filesystem::path aside = page.parent_path() / path_from_utf8(NO_LESSONS_PAGE_FILE);
  std::error_code ec;
  std::filesystem::rename(page, aside, ec);
  if (ec) {
    std::filesystem::remove(page, ec);
    return {
        "下载到的页面里没有课时（多半是登录页面: Cookie 可能已过期），已删除，下次运行会重新下载"};
  }
  return {std::string("下载到的页面里没有课时（多半是登录页面: Cookie 可能已过期），已改存为 ") +
          NO_LESSONS_PAGE_FILE + "，下次运行会重新下载"};
}

}  // namespace

CoursePage start_up(const Settings& settings, const std::filesystem::path& folder) {
  remove_stale_temporary_files(folder);
  const std::filesystem::path page = folder / path_from_utf8(COURSE_PAGE_FILE);
  std::error_code ec;
  // Anything under that name counts as present, a folder too (reading it fails below).
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(page, ec));
  if (!present) {
    if (settings.course_url.empty()) {
      throw StartupStop(std::string(COURSE_PAGE_FILE) + " not found, 且未配置 COURSE_URL",
                        missing_page_notes(folder));
    }
    download_course_page(settings, page);
  }
  CoursePage course;
  try {
    course = parse_course_page(page);
  } catch (const CoursePageTooLarge& error) {
    throw StartupStop(error.what(), present ? std::vector<std::string>{} : set_aside(page));
  } catch (const CoursePageTooComplex& error) {
    throw StartupStop(error.what(), present ? std::vector<std::string>{} : set_aside(page));
  }
  if (course.entries.empty()) {
    throw StartupStop("No knowledge entries found in saved HTML",
                      present ? std::vector<std::string>{} : set_aside(page));
  }
  info("Found " + std::to_string(course.entries.size()) + " lessons");
  return course;
}
