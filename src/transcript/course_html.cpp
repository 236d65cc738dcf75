/*
 * Builds a course's transcript as one HTML page, written piece by piece through the overrides that
 * render_document is given with CourseHtml. The head opens the document and, when there are
 * lessons, lists them under their chapters. Its links work only because contents and body take
 * their ids from the same two anchor functions. Elements opened in one method are closed in
 * another: write_lesson_end closes the lesson's section, write_tail the body.
 */
#include "transcript/course_html.hpp"

namespace {

// Fonts by local name only: a page read offline fetches nothing.
constexpr std::string_view STYLE =
    "body{font:16px/1.75 system-ui,-apple-system,\"Segoe UI\",\"Microsoft YaHei\",\"PingFang SC\","
    "\"Noto Sans CJK SC\",sans-serif;color:#1a1a1a;background:#fff;max-width:46em;"
    "margin:0 auto;padding:1.5em 1em 4em}\n"
    "h1{font-size:1.7em;line-height:1.3;margin:.5em 0}\n"
    "h2{font-size:1.3em;line-height:1.4;margin:2.2em 0 .6em;padding-bottom:.2em;"
    "border-bottom:1px solid #ddd}\n"
    "h2.chapter{font-size:1.45em;border-bottom:2px solid #bbb}\n"
    "h3{font-size:1.15em;line-height:1.4;margin:1.8em 0 .5em}\n"
    "nav ul{list-style:none;padding-left:1em}\n"
    "nav h3{margin:1em 0 .3em}\n"
    ".back{font-size:.85em;margin:.2em 0 .8em}\n"
    "a{color:#0b57a4;text-decoration:none}\n"
    "a:hover{text-decoration:underline}\n"
    "p{margin:.6em 0}\n"
    ".t{color:#6b6b6b;font-family:ui-monospace,Consolas,\"Courier New\",monospace;"
    "font-size:.85em;margin-right:.4em;white-space:nowrap}\n"
    ".none,.none a{color:#777}\n"
    "@media print{body{max-width:none;padding:0;font-size:11pt}a{color:inherit}"
    "nav{break-after:page}h2,h3{break-after:avoid}p{orphans:3;widows:3}.back{display:none}}\n";

// Escaping comes last, so one_line_title sees the raw title. The result is ready for the page:
// escaping it again would turn "&amp;" into "&amp;amp;".
std::string html_title(std::string_view raw) {
  return escape_html(one_line_title(raw));
}

// Built from the index, not the title, so lessons with equal titles keep distinct ids; lesson 0
// gives "lesson-1".
std::string lesson_anchor(std::size_t lesson) {
  return "lesson-" + std::to_string(lesson + 1);
}

std::string chapter_anchor(std::size_t chapter) {
  return "chapter-" + std::to_string(chapter + 1);
}

}  // namespace

// Going byte by byte is enough for UTF-8, since every byte of a multi-byte character is 0x80 or
// above and matches no case. The single pass never escapes the '&' of a reference it has just
// written.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void CourseHtml::write_head(std::string_view course_title) {
  const std::string title = html_title(course_title);
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title + "</title>\n<style>\n" + std::string(STYLE) + "</style>\n</head>\n<body>\n<h1>" +
      title + "</h1>\n<p>" + summary_line(lessons(), html_title) + "</p>\n";
  // Without lessons there is no contents list, and chapters are not listed either.
  if (lessons().empty()) {
    write(head);
    return;
  }
  write(head + "<nav id=\"contents\">\n<h2>目录</h2>\n");
  // Each chapter's heading before its lessons' list; the lessons before any chapter first.
  std::size_t chapter = 0;
  bool list_open = false;
  // The extra pass at i == size lists chapters that start after the last lesson. With 2 lessons
  // and chapters starting at 0 and 2, the second heading is written at i = 2, after the list is
  // closed. Chapters must be in order of first_lesson, as one that starts later holds back those
  // behind it.
  for (std::size_t i = 0; i <= lessons().size(); ++i) {
    for (; chapter < chapters().size() && chapters()[chapter].first_lesson <= i; ++chapter) {
      write(std::string(list_open ? "</ul>\n" : "") + "<h3><a href=\"#" + chapter_anchor(chapter) +
            "\">" + html_title(chapters()[chapter].title) + "</a></h3>\n");
      list_open = false;
    }
    if (i == lessons().size()) {
      break;
    }
    const bool without = lessons()[i].state != LessonState::text;
    write(std::string(list_open ? "" : "<ul>\n") + (without ? "<li class=\"none\">" : "<li>") +
          "<a href=\"#" + lesson_anchor(i) + "\">" + html_title(lessons()[i].title) +
          "</a></li>\n");
    list_open = true;
  }
  write(std::string(list_open ? "</ul>\n" : "") + "</nav>\n");
}

void CourseHtml::write_chapter(std::size_t chapter) {
  write("<h2 class=\"chapter\" id=\"" + chapter_anchor(chapter) + "\">" +
        html_title(chapters()[chapter].title) + "</h2>\n");
}

void CourseHtml::write_lesson_start(std::size_t lesson) {
  // Lessons sit one level below the chapter's h2, or take h2 themselves when there are no
  // chapters.
  const char* level = chapters().empty() ? "h2" : "h3";
  write("<section id=\"" + lesson_anchor(lesson) + "\">\n<" + level + ">" +
        html_title(lessons()[lesson].title) + "</" + level +
        ">\n<p class=\"back\"><a href=\"#contents\">↑ 目录</a></p>\n");
}

// The flag for the first paragraph is unused: the style's margins separate paragraphs.
void CourseHtml::write_paragraph(const Paragraph& paragraph, bool) {
  write("<p><span class=\"t\">" + format_timestamp(paragraph.start) + "</span> " +
        escape_html(paragraph.text) + "</p>\n");
}

void CourseHtml::write_no_text(LessonState state) {
  write("<p class=\"none\">" + std::string(why_no_text(state)) + "</p>\n");
}

void CourseHtml::write_lesson_end() {
  write("</section>\n");
}

// Also completes the page when write_head returned early, as body and html are open by then.
void CourseHtml::write_tail() {
  write("</body>\n</html>\n");
}

std::string render_course_html(std::string_view course_title,
                               const std::vector<LessonTranscript>& lessons,
                               const std::vector<ChapterHeading>& chapters) {
  return render_document<CourseHtml>(course_title, lessons, chapters);
}
