/*
 * Counts what happens to lessons, track lists and SRT files during a run, shows the current item
 * on a status line, and ends with a summary in Chinese and hints on what to change. The phases
 * report events one by one, and the counters grow even when nothing is shown. summary turns them
 * into lines, choosing hints by how the counts relate, so it belongs after the last event; finish
 * prints them. The course comparison behind one hint is shared with other_course_warning, which
 * needs no counters.
 */
#include "run/progress.hpp"

#include <algorithm>

#include "run/course_folder.hpp"
#include "util/console.hpp"

namespace {

// The shorter way to name the course: its identifiers are read from the study page's address.
constexpr char COURSE_URL_WAY[] =
    "最简单的办法是把浏览器地址栏里学习页面的网址写进 .env: COURSE_URL=网址";

// How to go on from where a run stopped, on the command line and with a double click.
constexpr char SKIP_EXISTING_WAY[] =
    "用 --skip-existing 再运行 (双击运行时: 在 .env 里写一行 COURSESUBS_SKIP_EXISTING=1), "
    "已保存的文件会保留";

// The empty track lists a summary names.
constexpr std::size_t EMPTY_LISTS_NAMED = 3;

// " (A, B 等)" for the first names of a count.
std::string names_of(const std::vector<std::string>& names, std::size_t count) {
  // `names` may hold fewer entries than `count`, and "等" marks the rest: three names with a count
  // of 5 give " (A, B, C 等)", with a count of 3 " (A, B, C)".
  if (names.empty()) {
    return {};
  }
  std::string text = " (";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  return text + (count > names.size() ? " 等)" : ")");
}

// Fractions of a second are cut off, not rounded: 59.9 s gives "59 秒", and 125 s gives "2 分 5 秒".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  if (seconds < 60) {
    return std::to_string(seconds) + " 秒";
  }
  return std::to_string(seconds / 60) + " 分 " + std::to_string(seconds % 60) + " 秒";
}

// "CHAOXING_COURSEID=1 CHAOXING_CLAZZID=2 CHAOXING_CPI=3" for what the page names.
std::string settings_for(const KnowledgeEntry& lesson, const std::string& cpi) {
  std::string text =
      "CHAOXING_COURSEID=" + lesson.course_id + " CHAOXING_CLAZZID=" + lesson.class_id;
  // Without a cpi there is no value to offer, so the text tells the student where to read it in
  // the study page's address.
  return text + (cpi.empty() ? std::string(" 和 CHAOXING_CPI (学习页面网址中 cpi= 后的数字)")
                             : " CHAOXING_CPI=" + cpi);
}

// Where an identifier came from: its setting's name, COURSE_URL, the page, or built in.
std::string source_text(const CourseIdentifier& identifier, const char* setting) {
  switch (identifier.source) {
    case CourseSource::setting:
      return setting;
    case CourseSource::course_url:
      return "COURSE_URL";
    case CourseSource::course_page:
      return "课程页面";
    case CourseSource::built_in:
      // Leaves the switch for the return below it, which also gives the function a result after
      // every path.
      break;
  }
  return "内置";
}

// How the requests for the page's first lesson differ from what the page names: the sources
// (settings, COURSE_URL: what the student chose) of the identifiers that differ, "、" between
// them; empty when none does or the page names no course.
std::string differing_sources(const Course& used, const CoursePage& page, bool with_cpi) {
  if (page.entries.empty() || page.entries.front().course_id.empty()) {
    return {};
  }
  // The first lesson stands for the whole page; later entries are not compared.
  const KnowledgeEntry& lesson = page.entries.front();
  std::vector<std::string> sources;
  const auto differs = [&](const CourseIdentifier& identifier, const std::string& named,
                           const char* setting) {
    // A value from the page or built in is not something the student can correct in .env, so a
    // difference there is not reported.
    const bool chosen =
        identifier.source == CourseSource::setting || identifier.source == CourseSource::course_url;
    const std::string source = source_text(identifier, setting);
    // A source is listed once even when several identifiers come from it: a COURSE_URL with both
    // the wrong course and the wrong class gives "COURSE_URL", while two separate settings give
    // "CHAOXING_COURSEID、CHAOXING_CLAZZID".
    if (chosen && identifier.value != named &&
        std::find(sources.begin(), sources.end(), source) == sources.end()) {
      sources.push_back(source);
    }
  };
  differs(used.course_id, lesson.course_id, "CHAOXING_COURSEID");
  differs(used.class_id, lesson.class_id, "CHAOXING_CLAZZID");
  // A page that names no cpi gives nothing to compare with; without this test each chosen cpi
  // would count as different.
  if (with_cpi && !page.cpi.empty()) {
    differs(used.cpi, page.cpi, "CHAOXING_CPI");
  }
  std::string text;
  for (const std::string& source : sources) {
    text += (text.empty() ? "" : "、") + source;
  }
  return text;
}

// The course the requests for the page's first lesson name; `course` when the page has none.
Course first_lesson_course(const Course& course, const CoursePage& page) {
  return page.entries.empty() ? course
                              : course_for_lesson(course, page.entries.front().course_id,
                                                  page.entries.front().class_id);
}

}  // namespace

// The start time is the caller's, so the elapsed time in the summary can include work done before
// this object was made.
Progress::Progress(bool shown, std::chrono::steady_clock::time_point started)
    : shown_(shown), start_(started) {}

void Progress::lesson_started(std::size_t index, std::size_t count, const KnowledgeEntry& lesson) {
  // Counted before the test of shown_, as this total is what summary compares the other lesson
  // counts with.
  ++lessons_;
  if (shown_) {
    // The index is printed as given, so the caller has to count from 1 for the last lesson to read
    // "20/20".
    set_status_line("课时 " + std::to_string(index) + "/" + std::to_string(count) + " " +
                    lesson.title);
  }
}

void Progress::lesson_without_data(bool sign_in_page) {
  ++lessons_without_data_;
  // A sign-in page is counted in addition to the missing data, so summary can tell an expired
  // cookie from other causes.
  sign_in_pages_ += sign_in_page ? 1 : 0;
}

void Progress::lesson_without_video() {
  ++lessons_without_video_;
}

void Progress::lesson_without_marg() {
  ++lessons_without_marg_;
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

void Progress::track_list_failed() {
  ++track_lists_failed_;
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

void Progress::srt_sign_in_page() {
  ++srt_sign_in_pages_;
}

void Progress::track_list_empty(const std::string& name) {
  ++empty_track_lists_;
  // Only the first few names are stored, while the count above goes on; names_of shows the gap
  // between them.
  if (empty_track_list_names_.size() < EMPTY_LISTS_NAMED) {
    empty_track_list_names_.push_back(name);
  }
}

void Progress::transcript_saved() {
  ++transcripts_saved_;
}

// Called with 0 blocks it changes nothing, so it can be called for each text: calls with 3, 0 and
// 2 leave 5 blocks in 2 texts.
void Progress::transcript_text_untimed(std::size_t blocks) {
  untimed_blocks_ += blocks;
  texts_with_untimed_blocks_ += blocks > 0 ? 1 : 0;
}

// Decides which advice summary gives after a sign-in page: copy the cookie again when the session
// had some, or set one when it had none.
void Progress::set_session_has_cookies(bool has_cookies) {
  session_has_cookies_ = has_cookies;
}

// Keeps the three values that the hints on .env and the cookie file need, as summary is not given
// the settings.
void Progress::settings_read(const Settings& settings) {
  misnamed_dotenv_ = settings.misnamed_dotenv;
  cookie_file_ = settings.cookie_file;
  cookie_file_format_ = settings.cookie_file_format;
}

std::vector<std::string> Progress::summary(const Course& course, const CoursePage& page) const {
  if (!shown_) {
    return {};
  }
  std::vector<std::string> lines;
  // Kept files stand in brackets beside the saved ones and appear only when there are some: 4
  // saved and 2 kept read "4 个 (另保留 2 个)".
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
      (empty_track_lists_ > 0 ? ", 空字幕列表 " + std::to_string(empty_track_lists_) + " 个" +
                                    names_of(empty_track_list_names_, empty_track_lists_)
                              : std::string()) +
      (transcripts_saved_ > 0 ? ", 保存文字稿 " + std::to_string(transcripts_saved_) + " 个"
                              : std::string()) +
      ", 用时 " + elapsed_text(std::chrono::steady_clock::now() - start_));
  // The hints below that speak of .env mean the file this run did not read.
  if (!misnamed_dotenv_.empty()) {
    lines.push_back("提示: 这次没有读取 " + misnamed_dotenv_ +
                    " (程序只读名为 .env 的文件), 它里面的设置都没有用上: 请把它改名为 .env "
                    "后再运行");
  }
  if (sign_in_pages_ > 0 && session_has_cookies_) {
    lines.push_back("提示: 平台有 " + std::to_string(sign_in_pages_) +
                    " 次返回了登录页面, Cookie 可能已过期: 请在浏览器中登录后重新复制 Cookie "
                    "(CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE)");
  }
  // Without the first test, a run that handled no lesson would pass as one where every lesson
  // failed, since 0 equals 0.
  const bool no_data = lessons_ > 0 && lessons_without_data_ == lessons_;
  const bool file_not_netscape = cookie_file_format_ != CookieFileFormat::netscape;
  // A cookie file in the wrong format explains missing cookies by itself, so this hint takes the
  // place of the one below that asks for a cookie to be set.
  if (file_not_netscape) {
    lines.push_back("提示: " + cookie_file_ + " 不是 Netscape 格式的 cookies.txt" +
                    (cookie_file_format_ == CookieFileFormat::json ? " (是 JSON 格式的导出)" : "") +
                    ", 其中的 Cookie 一个也没有读到: 请在浏览器扩展里选 Netscape (或 "
                    "cookies.txt) 格式重新导出, 或者改用 CHAOXING_COOKIE");
  }
  if (!session_has_cookies_ && !file_not_netscape && (sign_in_pages_ > 0 || no_data)) {
    lines.push_back(
        "提示: 这次运行没有发送任何 Cookie: 请在 .env 中设置 CHAOXING_COOKIE (或 "
        "CHAOXING_COOKIE_FILE) 后再运行");
  }
  // The comparison uses the identifiers the first lesson's requests carry, after
  // course_for_lesson, and not the run's course as it was configured.
  const Course used = first_lesson_course(course, page);
  const std::string differing = differing_sources(used, page, true);
  const bool course_differs = !differing.empty();
  if (course_differs) {
    // The page has a first entry here: differing_sources returns an empty text for a page without
    // entries.
    const KnowledgeEntry& lesson = page.entries.front();
    lines.push_back("提示: 课程页面属于 courseid=" + lesson.course_id +
                    " clazzid=" + lesson.class_id + (page.cpi.empty() ? "" : " cpi=" + page.cpi) +
                    ", 而请求使用的是 courseid=" + used.course_id.value +
                    " clazzid=" + used.class_id.value + " cpi=" + used.cpi.value + " (来自 " +
                    differing + "): 请改正或删去 .env 里的 " + differing +
                    " (课程编号就会从课程页面读取); 或者设置 " + settings_for(lesson, page.cpi));
  }
  // The general advice comes only when no closer cause is known: no sign-in page, cookies present,
  // and no course mismatch. Otherwise one of the hints above has already named what to change.
  if (no_data && sign_in_pages_ == 0 && session_has_cookies_ && !course_differs) {
    lines.push_back(std::string("提示: 没有一节课时取得数据: 请检查 Cookie 和课程设置; ") +
                    COURSE_URL_WAY);
  }
  if (lessons_without_marg_ > 0) {
    // The share of lessons decides the likely cause. When all lack the data, the cookie or the
    // course settings are suspected; when 3 of 10 do, those chapters are probably not open yet,
    // and the advice is to run again later and keep what is saved.
    lines.push_back(
        lessons_without_marg_ == lessons_
            ? std::string("提示: [WARN] Could not locate mArg JSON 是说学习通的回答里没有课时数据; "
                          "每节都这样时, 照上面的提示检查 Cookie 和课程设置")
            : "提示: " + std::to_string(lessons_without_marg_) +
                  " 节课时的回答里没有课时数据 (Could not locate mArg JSON): 多半是这些章节还没有"
                  "开放 (比如要先学完前面的课时), 也可能是 Cookie 已过期; 在浏览器里能看到这些"
                  "课时的视频后, " +
                  SKIP_EXISTING_WAY);
  }
  if (track_lists_failed_ > 0) {
    lines.push_back("提示: " + std::to_string(track_lists_failed_) +
                    " 个视频没有取到字幕列表 (Subtitle download failed): 多半是这些视频本来就没有"
                    "字幕 (在浏览器里播放时看看有没有字幕); 有字幕的话, 可能是 Cookie 在运行中"
                    "过期了: 请重新复制 Cookie 后" +
                    SKIP_EXISTING_WAY);
  }
  // These sign-in pages have their own counter, apart from the lessons' one: lessons were read
  // before the cookie stopped working, so the hint speaks of expiry during the run.
  if (srt_sign_in_pages_ > 0) {
    lines.push_back("提示: 下载字幕文字时学习通有 " + std::to_string(srt_sign_in_pages_) +
                    " 次返回了登录页面 (Failed to fetch SRT): Cookie 在运行中过期了; 请在浏览器中"
                    "登录后重新复制 Cookie (CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE), " +
                    SKIP_EXISTING_WAY);
  }
  if (untimed_blocks_ > 0) {
    lines.push_back(
        "提示: " + std::to_string(texts_with_untimed_blocks_) + " 个字幕文件中有 " +
        std::to_string(untimed_blocks_) +
        " 段文字没有可读的时间行, 未写入文字稿 (字幕文件本身已完整保存在 srt 文件夹中)");
  }
  // One use is as it should be, because the saved page belongs to one lesson; from the second on,
  // lessons may have received the same subtitles.
  if (saved_cards_uses_ > 1) {
    lines.push_back("提示: 已保存的 " + std::string(SAVED_PAGE_FOLDER) + "/" + SAVED_CARDS_FILE +
                    " 只属于一节课时, 却被用于 " + std::to_string(saved_cards_uses_) +
                    " 节课时: 这些课时保存的可能都是同一节的字幕");
  }
  return lines;
}

std::optional<std::string> other_course_warning(const Course& course, const CoursePage& page) {
  const Course used = first_lesson_course(course, page);
  // The cpi is left out: this warning is about lessons of another course, which the course and
  // class identifiers settle, and its text names no cpi. summary does compare it.
  const std::string differing = differing_sources(used, page, false);
  if (differing.empty()) {
    return std::nullopt;
  }
  const KnowledgeEntry& lesson = page.entries.front();
  return "课程页面里的课时属于 courseid=" + lesson.course_id + " clazzid=" + lesson.class_id +
         ", 而 " + differing + " 指的是另一门课: 请求使用 courseid=" + used.course_id.value + " (" +
         source_text(used.course_id, "CHAOXING_COURSEID") + ") clazzid=" + used.class_id.value +
         " (" + source_text(used.class_id, "CHAOXING_CLAZZID") +
         "); 要用课程页面的课程, 请改正或删去 .env 里的 " + differing;
}

void Progress::finish(const Course& course, const CoursePage& page) const {
  if (!shown_) {
    return;
  }
  // The status line is cleared first, so that the summary does not start on top of the last
  // lesson's or track list's text.
  clear_status_line();
  for (const std::string& line : summary(course, page)) {
    print_error_line(line);
  }
}
