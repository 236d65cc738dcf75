// The course's transcript in Markdown ("transcript/course.md"): "# {course title}", the line
// counting the lessons, then "## {title}" and the paragraphs of each lesson (as the text files
// show them), or the line saying why it has none; in a course with chapters, "## {chapter}" and
// its lessons under "### {title}".
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/course_document.hpp"

/// Titles are made one line (one_line_title), and escaped with `\` only where Markdown would read
/// markup, so that the file reads as plain text too.
class CourseMarkdown : public CourseDocument {
 public:
  using CourseDocument::CourseDocument;

 protected:
  void write_head(std::string_view course_title) override;
  void write_chapter(std::size_t chapter) override;
  void write_lesson_start(std::size_t lesson) override;
  void write_paragraph(const Paragraph& paragraph, bool first) override;
  void write_no_text(LessonState state) override;
};

/// The whole document for `lessons`, as CourseMarkdown writes it.
std::string render_course_markdown(std::string_view course_title,
                                   const std::vector<LessonTranscript>& lessons,
                                   const std::vector<ChapterHeading>& chapters = {});
