#include "run/startup.hpp"

#include <optional>
#include <string>
#include <vector>

#include "http/url.hpp"
#include "platform/session_profiles.hpp"
#include "run/course_folder.hpp"
#include "run/errors.hpp"
#include "run/saved_page.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace {

// Downloads the course page to COURSE_PAGE_FILE; throws StartupStop when the platform refuses it.
void download_course_page(const Settings& settings, const std::filesystem::path& page,
                          const std::string& shown_folder) {
  info(std::string("本地HTML不存在，自动下载课程页面: ") + redact_password(settings.course_url));
  HttpSession session = make_course_page_session(settings, load_cookie_from_env(settings));
  const HttpResponse response = session.get(settings.course_url);
  const std::string save_instead =
      "；或者把学习页面按 Ctrl+S 另存到这个文件夹，文件名用 " + std::string(COURSE_PAGE_FILE);
  if (response.status_code == 404) {
    // The platform answers a signed-out request with its sign-in page, not with 404: the address
    // is the likelier fault.
    throw StartupStop("下载课程页面失败: HTTP 404",
                      {"文件夹 " + shown_folder +
                       " 里没有学习页面，学习通又找不到 COURSE_URL 指的页面（HTTP 404），多半是网址"
                       "不对：请在浏览器里打开这门课的任意一个课时，从地址栏重新复制整个网址写进 "
                       ".env 的 COURSE_URL" +
                       save_instead});
  }
  if (response.status_code != 200 || response.text.empty()) {
    throw StartupStop("下载课程页面失败: HTTP " + std::to_string(response.status_code),
                      {"文件夹 " + shown_folder +
                       " 里没有学习页面，按 COURSE_URL 下载又被学习通拒绝了"
                       "：请在浏览器里重新登录，重新复制 Cookie 写进 .env" +
                       save_instead});
  }
  write_text_file(page, response.text);
  info(std::string("已保存课程页面到 ") + COURSE_PAGE_FILE);
}

// What the student can do about a missing page: save it here, or name it in `.env`; and rename
// a page saved under another name that holds lessons.
std::vector<std::string> missing_page_notes(const std::filesystem::path& folder,
                                            const std::string& shown_folder,
                                            const std::string& misnamed_dotenv) {
  std::vector<std::string> notes{
      "在文件夹 " + shown_folder + " 里没有找到学习页面 " + COURSE_PAGE_FILE +
      "：请在浏览器里打开这门课的学习页面，按 Ctrl+S 另存到这个文件夹，文件名用 " +
      COURSE_PAGE_FILE + "；或者在这个文件夹的 .env 里写上 COURSE_URL=学习页面的网址"};
  if (!misnamed_dotenv.empty()) {
    notes.push_back("这个文件夹里的 " + misnamed_dotenv +
                    " 这次没有读取（程序只读名为 .env 的文件）：请先把它改名为 .env，它里面的 "
                    "COURSE_URL 才会用上");
  }
  if (const std::optional<OtherPage> other = find_other_page_with_lessons(folder)) {
    notes.push_back("文件夹里有 " + other->name + "：如果它就是课程的学习页面，请把它改名为 " +
                    COURSE_PAGE_FILE + " 后再运行");
  }
  return notes;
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

CoursePage start_up(const Settings& settings, const std::filesystem::path& folder,
                    const std::string& shown_folder) {
  // Every output folder, whichever phases this run goes through: a killed run may have been in any.
  remove_stale_temporary_files(folder);
  for (const char* output : {SUBTITLES_FOLDER, SRT_FOLDER, TRANSCRIPT_FOLDER}) {
    remove_stale_temporary_files(folder / path_from_utf8(output));
  }
  const std::optional<std::filesystem::path> saved = find_saved_page(folder);
  const bool present = saved.has_value();
  const std::filesystem::path page = saved.value_or(folder / path_from_utf8(COURSE_PAGE_FILE));
  const std::string page_name = path_to_utf8(page.filename());
  if (!present) {
    if (settings.course_url.empty()) {
      throw StartupStop(std::string(COURSE_PAGE_FILE) + " not found, 且未配置 COURSE_URL",
                        missing_page_notes(folder, shown_folder, settings.misnamed_dotenv));
    }
    download_course_page(settings, page, shown_folder);
  } else if (page_name != COURSE_PAGE_FILE) {
    print_error_line("没有 " + std::string(COURSE_PAGE_FILE) + "，读取的学习页面是 " + page_name);
  }
  // What to do about a page that is no study page: save it again, or for a downloaded one (most
  // likely the sign-in page), set it aside and mend the cookie.
  const auto unusable = [&](const std::string& message) {
    if (!present) {
      std::vector<std::string> notes{"按 COURSE_URL 下载到文件夹 " + shown_folder +
                                     " 的页面不是学习页面：请在浏览器里重新登录，重新复制 Cookie "
                                     "写进 .env 后再运行"};
      for (std::string& note : set_aside(page)) {
        notes.push_back(std::move(note));
      }
      return StartupStop(message, std::move(notes));
    }
    return StartupStop(message, {"文件夹 " + shown_folder + " 里的 " + page_name +
                                 " 不是课程的学习页面（可能是登录页面或课程首页）：请登录后打开"
                                 "任意一个课时，在左边有章节目录的学习页面上按 Ctrl+S 重新保存"});
  };
  CoursePage course;
  try {
    course = read_saved_page(page);
  } catch (const CoursePageTooLarge& error) {
    throw unusable(error.what());
  } catch (const CoursePageTooComplex& error) {
    throw unusable(error.what());
  }
  if (course.entries.empty() && course.rows > 0) {
    // The study page itself, but no row of it names its lesson: saving it again as it was saved
    // would not help, nor would a new cookie.
    throw StartupStop(
        "No knowledge entries found in saved HTML",
        {(present ? "文件夹 " + shown_folder + " 里的 " + page_name
                  : "按 COURSE_URL 下载到文件夹 " + shown_folder + " 的 " + page_name) +
         " 是课程的学习页面，有 " + std::to_string(course.rows) +
         " 行章节目录，但没有一行带着课时的编号（onclick=\"getTeacherAjax(…)\" 或 id=\"cur…\"）"
         "，读不出课时：请在浏览器里打开任意一个课时，在左边有章节目录的学习页面上按 Ctrl+S，"
         "保存类型选“网页，全部”，文件名用 " +
         std::string(COURSE_PAGE_FILE) + "，替换这个文件后再运行"});
  }
  if (course.entries.empty()) {
    throw unusable("No knowledge entries found in saved HTML");
  }
  info("Found " + std::to_string(course.entries.size()) + " lessons");
  return course;
}

std::optional<std::string> unused_transport_settings_warning(
    const TransportSettings& transport, const TransportCapabilities& capabilities) {
  std::string unused;
  if (!capabilities.takes_proxy_settings &&
      !(transport.http_proxy.empty() && transport.https_proxy.empty() &&
        transport.all_proxy.empty() && transport.no_proxy.empty())) {
    unused = "https_proxy, http_proxy, all_proxy and no_proxy are not used: " +
             std::string(capabilities.name) +
             " follows the system's proxy settings, as browsers do";
  }
  if (!capabilities.takes_ca_certificates && !transport.ca_certificates.empty()) {
    unused += unused.empty() ? "" : "; ";
    unused += "CURL_CA_BUNDLE, SSL_CERT_FILE and SSL_CERT_DIR are not used: " +
              std::string(capabilities.name) + " trusts the system's certificate store";
  }
  return unused.empty() ? std::nullopt : std::optional<std::string>(unused);
}
