#include "run/progress.hpp"

#include <algorithm>
#include <utility>

#include "http/query.hpp"
#include "run/course_folder.hpp"
#include "util/console.hpp"
#include "util/files.hpp"

namespace {

// The empty track lists a summary names.
constexpr std::size_t EMPTY_LISTS_NAMED = 3;

// " (A, B 等)" for the first names of a count.
std::string names_of(const std::vector<std::string>& names, std::size_t count) {
  if (names.empty()) {
    return {};
  }
  std::string text = " (";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  return text + (count > names.size() ? " 等)" : ")");
}

std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  if (seconds < 60) {
    return std::to_string(seconds) + " 秒";
  }
  return std::to_string(seconds / 60) + " 分 " + std::to_string(seconds % 60) + " 秒";
}

// The course a course page names: its first lesson's handler call, else (a page saved without
// handlers) the address it was saved from.
struct NamedCourse {
  std::string course_id;
  std::string class_id;
  std::string cpi;       // empty when the page names none
  const char* named_by;  // what names it, in the lines below
  const char* page;      // the page, as the summary calls it
};

std::string query_value(const std::string& url, const char* key) {
  return url.empty() ? std::string() : query_parameter(url, key).value_or("");
}

std::optional<NamedCourse> named_course(const CoursePage& page) {
  if (page.entries.empty()) {
    return std::nullopt;
  }
  const KnowledgeEntry& lesson = page.entries.front();
  if (!lesson.course_id.empty()) {
    return NamedCourse{lesson.course_id, lesson.class_id, page.cpi, "课程页面里的课时", "课程页面"};
  }
  NamedCourse named{query_value(page.address, "courseid"), query_value(page.address, "clazzid"),
                    page.cpi.empty() ? query_value(page.address, "cpi") : page.cpi,
                    "课程页面的网址", "课程页面的网址"};
  if (named.course_id.empty() || named.class_id.empty()) {
    return std::nullopt;
  }
  return named;
}

// "CHAOXING_COURSEID=1 CHAOXING_CLAZZID=2 CHAOXING_CPI=3" for what the page names.
std::string settings_for(const NamedCourse& named) {
  std::string text = "CHAOXING_COURSEID=" + named.course_id + " CHAOXING_CLAZZID=" + named.class_id;
  return text + (named.cpi.empty() ? std::string(" 和 CHAOXING_CPI (学习页面网址中 cpi= 后的数字)")
                                   : " CHAOXING_CPI=" + named.cpi);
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
    case CourseSource::page_address:
      return "课程页面的网址";
    case CourseSource::built_in:
      break;
  }
  return "内置";
}

// How the requests for the page's first lesson differ from what the page names: the sources
// (settings, COURSE_URL: what the student chose) of the identifiers that differ, "、" between
// them; empty when none does or the page names no course.
std::string differing_sources(const Course& used, const std::optional<NamedCourse>& named,
                              bool with_cpi) {
  if (!named) {
    return {};
  }
  std::vector<std::string> sources;
  const auto differs = [&](const CourseIdentifier& identifier, const std::string& named,
                           const char* setting) {
    const bool chosen =
        identifier.source == CourseSource::setting || identifier.source == CourseSource::course_url;
    const std::string source = source_text(identifier, setting);
    if (chosen && identifier.value != named &&
        std::find(sources.begin(), sources.end(), source) == sources.end()) {
      sources.push_back(source);
    }
  };
  differs(used.course_id, named->course_id, "CHAOXING_COURSEID");
  differs(used.class_id, named->class_id, "CHAOXING_CLAZZID");
  if (with_cpi && !named->cpi.empty()) {
    differs(used.cpi, named->cpi, "CHAOXING_CPI");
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

// How to go on from where a run stopped, keeping what it saved: as the student's system runs the
// program, and without asking for a setting that is there already.
std::string go_on_way(const HintSettings& settings) {
  const bool windows = settings.shell == SystemShell::windows;
  if (settings.skip_existing_set) {
    return std::string(windows ? "再双击运行 (或在 PowerShell 里运行 .\\coursesubs.exe)"
                               : "再运行 coursesubs") +
           ", 已保存的文件会保留 (COURSESUBS_SKIP_EXISTING=1 已设置)";
  }
  return std::string(windows ? "在 PowerShell 里用 .\\coursesubs.exe --skip-existing 再运行 "
                               "(双击运行时: 在 .env 里写一行 COURSESUBS_SKIP_EXISTING=1)"
                             : "用 coursesubs --skip-existing 再运行") +
         ", 已保存的文件会保留";
}

bool no_lesson_had_data(const HintFacts& facts) {
  const std::size_t lessons = facts.counts[Counter::lessons];
  return lessons > 0 && facts.counts[Counter::lessons_without_data] == lessons;
}

bool cookie_file_not_netscape(const HintFacts& facts) {
  return facts.settings.cookie_file_format != CookieFileFormat::netscape;
}

// No `.env` to read and no cookie from anywhere: the run could not have signed in.
bool no_dotenv_and_no_cookie(const HintFacts& facts) {
  return !facts.settings.dotenv_found && facts.settings.misnamed_dotenv.empty() &&
         !facts.settings.cookie_set && !facts.session_has_cookies;
}

// The settings that name another course than the page's first lesson; empty when none does.
std::string differing_settings(const HintFacts& facts) {
  return differing_sources(first_lesson_course(facts.course, facts.page), named_course(facts.page),
                           true);
}

// One hint of the summary: when the run shows its cause, and what it says then (after "提示: ").
struct Hint {
  bool (*shown)(const HintFacts&);
  std::string (*text)(const HintFacts&);
};

// In the order the summary gives them: the hints below that speak of .env mean the file this run
// did not read, and the cookie comes before the course.
const Hint HINTS[] = {
    {[](const HintFacts& f) { return !f.settings.misnamed_dotenv.empty(); },
     [](const HintFacts& f) {
       return "这次没有读取 " + f.settings.misnamed_dotenv +
              " (程序只读名为 .env 的文件), 它里面的设置都没有用上: 请把它改名为 .env 后再运行";
     }},
    {no_dotenv_and_no_cookie,
     [](const HintFacts& f) {
       return std::string(
                  "文件夹里没有 .env, 这次运行没有设置 Cookie: 请照 env.example 在课程文件夹"
                  "里写一个 .env, 写上 CHAOXING_COOKIE='从浏览器复制的 Cookie'") +
              (f.settings.course_url_set ? "" : " 和 COURSE_URL='学习页面的网址'") + " 后再运行";
     }},
    {[](const HintFacts& f) {
       return f.counts[Counter::sign_in_pages] > 0 && f.session_has_cookies;
     },
     [](const HintFacts& f) {
       return "平台有 " + std::to_string(f.counts[Counter::sign_in_pages]) +
              " 次返回了登录页面, Cookie 可能已过期: 请在浏览器中登录后重新复制 Cookie "
              "(CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE)";
     }},
    {cookie_file_not_netscape,
     [](const HintFacts& f) {
       return f.settings.cookie_file + " 不是 Netscape 格式的 cookies.txt" +
              (f.settings.cookie_file_format == CookieFileFormat::json ? " (是 JSON 格式的导出)"
                                                                       : "") +
              ", 其中的 Cookie 一个也没有读到: 请在浏览器扩展里选 Netscape (或 cookies.txt) "
              "格式重新导出, 或者改用 CHAOXING_COOKIE";
     }},
    {[](const HintFacts& f) {
       return !f.session_has_cookies && !cookie_file_not_netscape(f) &&
              !no_dotenv_and_no_cookie(f) &&
              (f.counts[Counter::sign_in_pages] > 0 || no_lesson_had_data(f));
     },
     [](const HintFacts& f) {
       return std::string(f.settings.cookie_set
                              ? "这次运行没有发送任何 Cookie: 设置里的 CHAOXING_COOKIE (或 "
                                "CHAOXING_COOKIE_FILE) 没有一个能用的 Cookie: 请在浏览器中登录后"
                                "重新复制整个 Cookie"
                              : "这次运行没有发送任何 Cookie: 请在 .env 中设置 CHAOXING_COOKIE "
                                "(或 CHAOXING_COOKIE_FILE)") +
              " 后再运行";
     }},
    {[](const HintFacts& f) { return !differing_settings(f).empty(); },
     [](const HintFacts& f) {
       const std::string differing = differing_settings(f);
       const Course used = first_lesson_course(f.course, f.page);
       const NamedCourse named = *named_course(f.page);
       return std::string(named.page) + "属于 courseid=" + named.course_id +
              " clazzid=" + named.class_id + (named.cpi.empty() ? "" : " cpi=" + named.cpi) +
              ", 而请求使用的是 courseid=" + used.course_id.value +
              " clazzid=" + used.class_id.value + " cpi=" + used.cpi.value + " (来自 " + differing +
              "): 请改正或删去 .env 里的 " + differing +
              " (课程编号就会从课程页面读取); 或者设置 " + settings_for(named);
     }},
    {[](const HintFacts& f) {
       return no_lesson_had_data(f) && f.counts[Counter::sign_in_pages] == 0 &&
              f.session_has_cookies && differing_settings(f).empty();
     },
     [](const HintFacts& f) {
       // The shorter way to name the course, unless it is named so already: its identifiers are
       // read from the study page's address.
       return std::string(
           f.settings.course_url_set
               ? "没有一节课时取得数据: 请检查 Cookie 是否过期, 以及 COURSE_URL 是不是这门课"
                 "学习页面的网址"
               : "没有一节课时取得数据: 请检查 Cookie 和课程设置; 最简单的办法是把浏览器地址栏"
                 "里学习页面的网址写进 .env: COURSE_URL=网址");
     }},
    {[](const HintFacts& f) { return f.counts[Counter::lessons_without_marg] > 0; },
     [](const HintFacts& f) {
       const std::size_t count = f.counts[Counter::lessons_without_marg];
       return count == f.counts[Counter::lessons]
                  ? std::string(
                        "[WARN] Could not locate mArg JSON 是说学习通的回答里没有课时数据; "
                        "每节都这样时, 照上面的提示检查 Cookie 和课程设置")
                  : std::to_string(count) +
                        " 节课时的回答里没有课时数据 (Could not locate mArg JSON): 多半是这些"
                        "章节还没有开放 (比如要先学完前面的课时), 也可能是 Cookie 已过期; 在浏览器"
                        "里能看到这些课时的视频后, " +
                        go_on_way(f.settings);
     }},
    {[](const HintFacts& f) { return f.counts[Counter::track_lists_failed] > 0; },
     [](const HintFacts& f) {
       return std::to_string(f.counts[Counter::track_lists_failed]) +
              " 个视频没有取到字幕列表 (Subtitle download failed): 多半是这些视频本来就没有"
              "字幕 (在浏览器里播放时看看有没有字幕); 有字幕的话, 可能是 Cookie 在运行中"
              "过期了: 请重新复制 Cookie 后" +
              go_on_way(f.settings);
     }},
    {[](const HintFacts& f) { return f.counts[Counter::srt_sign_in_pages] > 0; },
     [](const HintFacts& f) {
       return "下载字幕文字时学习通有 " + std::to_string(f.counts[Counter::srt_sign_in_pages]) +
              " 次返回了登录页面 (Failed to fetch SRT): Cookie 在运行中过期了; 请在浏览器中"
              "登录后重新复制 Cookie (CHAOXING_COOKIE 或 CHAOXING_COOKIE_FILE), " +
              go_on_way(f.settings);
     }},
    {[](const HintFacts& f) { return f.counts[Counter::untimed_blocks] > 0; },
     [](const HintFacts& f) {
       return std::to_string(f.counts[Counter::texts_with_untimed_blocks]) + " 个字幕文件中有 " +
              std::to_string(f.counts[Counter::untimed_blocks]) +
              " 段文字没有可读的时间行, 未写入文字稿 (字幕文件本身已完整保存在 srt 文件夹中)";
     }},
    {[](const HintFacts& f) { return f.counts[Counter::saved_cards_uses] > 1; },
     [](const HintFacts& f) {
       return "已保存的 " +
              display_path(path_from_utf8(SAVED_PAGE_FOLDER) / path_from_utf8(SAVED_CARDS_FILE)) +
              " 只属于一节课时, 却被用于 " + std::to_string(f.counts[Counter::saved_cards_uses]) +
              " 节课时: 这些课时保存的可能都是同一节的字幕";
     }},
};

}  // namespace

HintSettings hint_settings(const Settings& settings, SystemShell shell) {
  HintSettings hints;
  hints.shell = shell;
  hints.dotenv_found = settings.dotenv_found;
  hints.misnamed_dotenv = settings.misnamed_dotenv;
  hints.course_url_set = !settings.course_url.empty();
  hints.skip_existing_set = settings.skip_existing;
  hints.cookie_set = settings.cookie_string.has_value() || !settings.cookie_file.empty();
  hints.cookie_file = settings.cookie_file;
  hints.cookie_file_format = settings.cookie_file_format;
  return hints;
}

std::string interrupt_hint_text(const HintSettings& settings) {
  const bool windows = settings.shell == SystemShell::windows;
  std::string way;
  if (settings.skip_existing_set) {
    way = std::string(windows ? "再次双击 (或在 PowerShell 里运行 .\\coursesubs.exe)"
                              : "再次运行 coursesubs") +
          " 可接着下载 (COURSESUBS_SKIP_EXISTING=1 已设置)";
  } else {
    way = windows ? "在 PowerShell 里再次运行 .\\coursesubs.exe --skip-existing 可接着下载 "
                    "(双击运行时: 在 .env 里写一行 COURSESUBS_SKIP_EXISTING=1 再双击)"
                  : "再次运行 coursesubs --skip-existing 可接着下载";
  }
  return "已中断: 已保存的文件都是完整的; " + way + "\n";
}

std::vector<std::string> summary_hints(const HintFacts& facts) {
  std::vector<std::string> lines;
  for (const Hint& hint : HINTS) {
    if (hint.shown(facts)) {
      lines.push_back("提示: " + hint.text(facts));
    }
  }
  return lines;
}

Progress::Progress(bool shown, std::chrono::steady_clock::time_point started)
    : shown_(shown), start_(started) {}

void Progress::lesson_started(std::size_t index, std::size_t count, const KnowledgeEntry& lesson) {
  add(Counter::lessons);
  if (shown_) {
    set_status_line("课时 " + std::to_string(index) + "/" + std::to_string(count) + " " +
                    lesson.title);
  }
}

void Progress::track_list_started(std::size_t index, std::size_t count, const std::string& name) {
  if (shown_) {
    set_status_line("字幕列表 " + std::to_string(index) + "/" + std::to_string(count) + " " + name);
  }
}

void Progress::track_list_empty(const std::string& name) {
  add(Counter::empty_track_lists);
  if (empty_track_list_names_.size() < EMPTY_LISTS_NAMED) {
    empty_track_list_names_.push_back(name);
  }
}

void Progress::transcript_text_untimed(std::size_t blocks) {
  add(Counter::untimed_blocks, blocks);
  add(Counter::texts_with_untimed_blocks, blocks > 0 ? 1 : 0);
}

void Progress::set_session_has_cookies(bool has_cookies) {
  session_has_cookies_ = has_cookies;
}

void Progress::settings_read(HintSettings settings) {
  settings_ = std::move(settings);
}

std::vector<std::string> Progress::summary(const Course& course, const CoursePage& page) const {
  if (!shown_) {
    return {};
  }
  const Counts& c = counts_;
  // " 个 (另保留 N 个)" for what an earlier run's files kept.
  const auto with_kept = [](std::size_t kept) {
    return kept > 0 ? " 个 (另保留 " + std::to_string(kept) + " 个)" : std::string(" 个");
  };
  std::vector<std::string> lines;
  lines.push_back("小结: 处理课时 " + std::to_string(c[Counter::lessons]) + " 节, 保存字幕列表 " +
                  std::to_string(c[Counter::track_lists_saved]) +
                  with_kept(c[Counter::track_lists_kept]) + ", 无字幕列表的视频 " +
                  std::to_string(c[Counter::videos_without_track_list]) + " 个, 无视频的课时 " +
                  std::to_string(c[Counter::lessons_without_video]) + " 节, 无数据的课时 " +
                  std::to_string(c[Counter::lessons_without_data]) + " 节");
  const std::size_t empty_lists = c[Counter::empty_track_lists];
  const std::size_t transcripts = c[Counter::transcripts_saved];
  lines.push_back(
      "      保存 SRT 文件 " + std::to_string(c[Counter::srt_saved]) +
      with_kept(c[Counter::srt_kept]) + ", 失败 " + std::to_string(c[Counter::srt_failed]) + " 个" +
      (empty_lists > 0 ? ", 空字幕列表 " + std::to_string(empty_lists) + " 个" +
                             names_of(empty_track_list_names_, empty_lists)
                       : std::string()) +
      (transcripts > 0 ? ", 保存文字稿 " + std::to_string(transcripts) + " 个" : std::string()) +
      ", 用时 " + elapsed_text(std::chrono::steady_clock::now() - start_));
  for (std::string& hint :
       summary_hints({counts_, settings_, session_has_cookies_, course, page})) {
    lines.push_back(std::move(hint));
  }
  return lines;
}

std::optional<std::string> other_course_warning(const Course& course, const CoursePage& page) {
  const Course used = first_lesson_course(course, page);
  const std::optional<NamedCourse> named = named_course(page);
  const std::string differing = differing_sources(used, named, false);
  if (differing.empty()) {
    return std::nullopt;
  }
  return std::string(named->named_by) + "属于 courseid=" + named->course_id +
         " clazzid=" + named->class_id + ", 而 " + differing + " 指的是另一门课: 请求使用 courseid=" + used.course_id.value + " (" +
         source_text(used.course_id, "CHAOXING_COURSEID") + ") clazzid=" + used.class_id.value +
         " (" + source_text(used.class_id, "CHAOXING_CLAZZID") +
         "); 要用课程页面的课程, 请改正或删去 .env 里的 " + differing;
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
