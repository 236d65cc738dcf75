#include "run/startup.hpp"

#include <filesystem>
#include <string>

#include "catalogue/course_page.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"

namespace {

// Downloads the course page to COURSE_PAGE_FILE; false after printing the stop message.
bool download_course_page(const std::string& course_url) {
  print_line(std::string("[INFO] 本地HTML不存在，自动下载课程页面: ") + course_url);
  HttpSession session = make_course_page_session(course_url, load_cookie_from_env());
  const HttpResponse response = session.get(course_url, {}, COURSE_PAGE_TIMEOUT);
  if (response.status_code != 200 || response.text.empty()) {
    print_error_line("下载课程页面失败: HTTP " + std::to_string(response.status_code));
    return false;
  }
  write_text_file(COURSE_PAGE_FILE, response.text);
  print_line(std::string("[INFO] 已保存课程页面到 ") + COURSE_PAGE_FILE);
  return true;
}

}  // namespace

std::optional<std::vector<KnowledgeEntry>> start_up() {
  const std::string course_url = read_setting("COURSE_URL");
  std::error_code ec;
  // Anything under that name counts as present, a folder too (reading it fails below).
  const bool present =
      std::filesystem::exists(std::filesystem::symlink_status(COURSE_PAGE_FILE, ec));
  if (!present) {
    if (course_url.empty()) {
      print_error_line(std::string(COURSE_PAGE_FILE) + " not found, 且未配置 COURSE_URL");
      return std::nullopt;
    }
    if (!download_course_page(course_url)) {
      return std::nullopt;
    }
  }
  std::vector<KnowledgeEntry> catalogue = parse_knowledge_entries(COURSE_PAGE_FILE);
  if (catalogue.empty()) {
    print_error_line("No knowledge entries found in saved HTML");
    return std::nullopt;
  }
  print_line("[INFO] Found " + std::to_string(catalogue.size()) + " lessons");
  return catalogue;
}
