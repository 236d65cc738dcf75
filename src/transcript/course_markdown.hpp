// The course's transcript as one Markdown document: every lesson in catalogue order with its
// paragraphs, or a line saying why it has none, after a line counting the lessons with text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "transcript/transcript.hpp"

struct LessonTranscript {
  enum class State { text, no_video, no_subtitles, failed };

  std::string title;
  State state = State::text;
  std::vector<Paragraph> paragraphs;
};

/// "# {course title}", a line counting the lessons with text and naming those without, then
/// "## {title}" and the paragraphs (as render_transcript_text) of each lesson, or one line for a
/// lesson without text. A lesson has text when its state is `text` and it has a paragraph. Titles
/// are made one line (line breaks and control characters become spaces, invalid UTF-8 is
/// dropped), and the ASCII characters Markdown would read as markup are escaped with `\`.
std::string render_course_markdown(std::string_view course_title,
                                   const std::vector<LessonTranscript>& lessons);
