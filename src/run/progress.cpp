#include "run/progress.hpp"

#include "run/course_folder.hpp"
#include "util/console.hpp"

namespace {

// The shorter way to name the course: its identifiers are read from the study page's address.
constexpr char COURSE_URL_WAY[] =
    "最简单的办法是把浏览器地址栏里学习页面的网址写进 .env: COURSE_URL=网址";

std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  if (seconds < 60) {
    return std::to_string(seconds) + " 秒";
  }
  return std::to_string(seconds / 60) + " 分 " + std::to_string(seconds % 60) + " 秒";
}

// "CHAOXING_COURSEID=1 CHAOXING_CLAZZID=2 CHAOXING_CPI=3" for what the page names.
std::string settings_for(const CoursePage& page) {
  std::string text = "CHAOXING_COURSEID=" + page.course_id + " CHAOXING_CLAZZID=" + page.class_id;
  return text + (page.cpi.empty() ? std::string(" 和 CHAOXING_CPI (学习页面网址中 cpi= 后的数字)")
                                  : " CHAOXING_CPI=" + page.cpi);
}

}  // namespace

Progress::Progress(bool shown, std::chrono::steady_clock::time_point started)
    : shown_(shown), start_(started) {}

void Progress::lesson_started(std::size_t index, std::size_t count, const KnowledgeEntry& lesson) {
  ++lessons_;
  if (shown_) {
    set_status_line("课时 " + std::to_string(index) + "/" + std::to_string(count) + " " +
                    lesson.title);
  }
}

void Progress::lesson_without_data(bool sign_in_page) {
  ++lessons_without_data_;
  sign_in_pages_ += sign_in_page ? 1 : 0;
}

void Progress::lesson_without_video() {
  ++lessons_without_video_;
}

void Progress::saved_cards_used() {
  ++saved_cards_uses_;
}

void Progress::track_list_saved() {
  ++track_lists_saved_;
}

void Progress::track_list_kept() {
  ++track_lists_kept_;
}

void Progress::video_without_track_list() {
  ++videos_without_track_list_;
}

void Progress::track_list_started(std::size_t index, std::size_t count, const std::string& name) {
  if (shown_) {
    set_status_line("字幕列表 " + std::to_string(index) + "/" + std::to_string(count) + " " + name);
  }
}

void Progress::srt_saved() {
  ++srt_saved_;
}

void Progress::srt_kept() {
  ++srt_kept_;
}

void Progress::srt_failed() {
  ++srt_failed_;
}

void Progress::track_list_empty() {
  ++empty_track_lists_;
}

void Progress::transcript_saved() {
  ++transcripts_saved_;
}

void Progress::cookies_sent(bool sent) {
  cookies_sent_ = sent;
}

std::vector<std::string> Progress::summary(const Course& course, const CoursePage& page) const {
  if (!shown_) {
    return {};
  }
  std::vector<std::string> lines;
  lines.push_back("小结: 处理课时 " + std::to_string(lessons_) + " 节, 保存字幕列表 " +
                  std::to_string(track_lists_saved_) +
                  (track_lists_kept_ > 0
                       ? " 个 (另保留 " + std::to_string(track_lists_kept_) + " 个)"
                       : " 个") +
                  ", 无字幕列表的视频 " + std::to_string(videos_without_track_list_) +
                  " 个, 无视频的课时 " + std::to_string(lessons_without_video_) +
                  " 节, 无数据的课时 " + std::to_string(lessons_without_data_) + " 节");
  lines.push_back(
      "      保存 SRT 文件 " + std::to_string(srt_saved_) +
      (srt_kept_ > 0 ? " 个 (另保留 " + std::to_string(srt_kept_) + " 个)" : " 个") + ", 失败 " +
      std::to_string(srt_failed_) + " 个" +
      (empty_track_lists_ > 0 ? ", 空字幕列表 " + std::to_string(empty_track_lists_) + " 个"
                              : std::string()) +
      (transcripts_saved_ > 0 ? ", 保存文字稿 " + std::to_string(transcripts_saved_) + " 个"
                              : std::string()) +
      ", 用时 " + elapsed_text(std::chrono::steady_clock::now() - start_));
  if (sign_in_pages_ > 0 && cookies_sent_) {
    lines.push_back("提示: 平台有 " + std::to_string(sign_in_pages_) +
                    " 次返回了登录页面, Cookie 可能已过期: 请在浏览器中登录后重新复制 Cookie "
                    "(CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE)");
  }
  const bool no_data = lessons_ > 0 && lessons_without_data_ == lessons_;
  if (!cookies_sent_ && (sign_in_pages_ > 0 || no_data)) {
    lines.push_back(
        "提示: 这次运行没有发送任何 Cookie: 请在 .env 中设置 CHAOXING_COOKIE (或 "
        "CHAOXING_COOKIE_FILE) 后再运行");
  }
  const bool course_differs =
      !page.course_id.empty() &&
      (page.course_id != course.course_id.value || page.class_id != course.class_id.value ||
       (!page.cpi.empty() && page.cpi != course.cpi.value));
  if (course_differs) {
    lines.push_back("提示: 课程页面属于 courseid=" + page.course_id + " clazzid=" + page.class_id +
                    (page.cpi.empty() ? "" : " cpi=" + page.cpi) +
                    ", 而请求使用的是 courseid=" + course.course_id.value +
                    " clazzid=" + course.class_id.value + " cpi=" + course.cpi.value + ": " +
                    COURSE_URL_WAY + "; 或者设置 " + settings_for(page));
  }
  if (no_data && sign_in_pages_ == 0 && cookies_sent_ && !course_differs) {
    lines.push_back(std::string("提示: 没有一节课时取得数据: 请检查 Cookie 和课程设置; ") +
                    COURSE_URL_WAY);
  }
  if (saved_cards_uses_ > 1) {
    lines.push_back("提示: 已保存的 " + std::string(SAVED_PAGE_FOLDER) + "/" + SAVED_CARDS_FILE +
                    " 只属于一节课时, 却被用于 " + std::to_string(saved_cards_uses_) +
                    " 节课时: 这些课时保存的可能都是同一节的字幕");
  }
  return lines;
}

void Progress::finish(const Course& course, const CoursePage& page) const {
  if (!shown_) {
    return;
  }
  clear_status_line();
  for (const std::string& line : summary(course, page)) {
    print_error_line(line);
  }
}
