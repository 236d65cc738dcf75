/*
 * Fixes the order in which a transcript document is written and leaves the format to derived
 * classes through the virtual write_ methods. Control runs from begin through next_lesson and
 * add_paragraph to finish, with chapters slipped in before the lesson they start at. While
 * in_lesson_ is true, next_ is already one past the open lesson, so lessons_[next_ - 1] is the
 * open one. The free functions prepare titles, the counting line and the reason a lesson has no
 * text.
 */
#include "transcript/course_document.hpp"

#include <optional>
#include <utility>

#include "util/text.hpp"

namespace {

constexpr std::string_view UNTITLED = "（无标题）";

bool is_line_break_or_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

CourseDocument::CourseDocument(std::string_view course_title,
                               const std::vector<LessonHeading>& lessons, DocumentOutput out)
    : CourseDocument(course_title, lessons, {}, std::move(out)) {}

CourseDocument::CourseDocument(std::string_view course_title,
                               const std::vector<LessonHeading>& lessons,
                               std::vector<ChapterHeading> chapters, DocumentOutput out)
    : course_title_(course_title),
      lessons_(lessons),
      chapters_(std::move(chapters)),
      out_(std::move(out)) {}

void CourseDocument::begin() {
  write_head(course_title_);
}

void CourseDocument::next_lesson() {
  // Closed first, so that the previous lesson's ending comes before any new chapter heading.
  end_lesson();
  if (next_ < lessons_.size()) {
    write_chapters_up_to(next_);
    write_lesson_start(next_);
    ++next_;
    in_lesson_ = true;
    has_paragraph_ = false;
  }
}

void CourseDocument::add_paragraph(const Paragraph& paragraph) {
  // in_lesson_ is tested first because next_ - 1 would wrap around before the first lesson.
  if (!in_lesson_ || lessons_[next_ - 1].state != LessonState::text) {
    return;
  }
  write_paragraph(paragraph, !has_paragraph_);
  has_paragraph_ = true;
}

void CourseDocument::finish() {
  end_lesson();
  // The count is one past the last index, so chapters without lessons come out here.
  write_chapters_up_to(lessons_.size());
  write_tail();
}

void CourseDocument::write_chapters_up_to(std::size_t lesson) {
  // Stops at the first chapter that starts later, so chapters must be in ascending order: with
  // starts 0, 0 and 3, lesson 0 writes two and lesson 3 the third.
  while (next_chapter_ < chapters_.size() && chapters_[next_chapter_].first_lesson <= lesson) {
    write_chapter(next_chapter_);
    ++next_chapter_;
  }
}

void CourseDocument::end_lesson() {
  if (!in_lesson_) {
    return;
  }
  in_lesson_ = false;
  const LessonState state = lessons_[next_ - 1].state;
  if (!has_paragraph_) {
    write_no_text(state == LessonState::text ? LessonState::no_text : state);
  }
  write_lesson_end();
}

std::string_view why_no_text(LessonState state) {
  switch (state) {
    case LessonState::no_video:
      return "（本课时没有视频）";
    case LessonState::no_subtitles:
      return "（本课时没有字幕）";
    case LessonState::failed:
      return "（本课时的字幕未能下载）";
    case LessonState::text:
    case LessonState::no_text:
      break;
  }
  return "（本课时的字幕没有文字）";
}

std::string one_line_title(std::string_view raw) {
  std::string line;
  for_each_code_point(raw, [&](std::optional<char32_t> c, std::size_t, std::size_t) {
    if (c) {  // bytes of invalid UTF-8 are left out
      append_utf8(line, is_line_break_or_control(*c) ? U' ' : *c);
    }
  });
  const std::string_view title = trim_white_space(line);
  return title.empty() ? std::string(UNTITLED) : std::string(title);
}

std::string summary_line(const std::vector<LessonHeading>& lessons,
                         const std::function<std::string(std::string_view)>& show) {
  if (lessons.empty()) {
    return "本课程没有课时。";
  }
  const std::string total = std::to_string(lessons.size());
  std::string without;
  std::size_t with_text = 0;
  for (const LessonHeading& lesson : lessons) {
    // Counts by the stated state, not by paragraphs received.
    if (lesson.state == LessonState::text) {
      ++with_text;
    } else {
      if (!without.empty()) {
        without += "、";
      }
      without += show(lesson.title);
    }
  }
  if (with_text == lessons.size()) {
    return "全部 " + total + " 节课时都有字幕文字。";
  }
  return "共 " + total + " 节课时，" + std::to_string(with_text) +
         " 节有字幕文字；没有文字的课时：" + without + "。";
}
