// The course's transcript as a page for the browser ("transcript/course.html"), from the same
// document as course.md: one self-contained UTF-8 file (no script, and nothing fetched: its small
// style is inline and prints well), the course title, the line counting the lessons, a table of
// contents linking to each chapter and lesson, then each chapter's heading and each lesson's
// paragraphs with their time marks and a link back to the contents. Lessons are numbered by
// their own titles alone, as the course page numbers them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/course_document.hpp"

/// Every text from outside (titles, subtitle text) is escaped; titles are made one line.
class CourseHtml : public CourseDocument {
 public:
  using CourseDocument::CourseDocument;

 protected:
  void write_head(std::string_view course_title) override;
  void write_chapter(std::size_t chapter) override;
  void write_lesson_start(std::size_t lesson) override;
  void write_paragraph(const Paragraph& paragraph, bool first) override;
  void write_no_text(LessonState state) override;
  void write_lesson_end() override;
  void write_tail() override;
};

/// The whole page for `lessons`, as CourseHtml writes it.
std::string render_course_html(std::string_view course_title,
                               const std::vector<LessonTranscript>& lessons,
                               const std::vector<ChapterHeading>& chapters = {});

/// `text` with `&`, `<`, `>`, `"` and `'` written as character references.
std::string escape_html(std::string_view text);
