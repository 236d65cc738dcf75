#include "transcript/course_markdown.hpp"

namespace {

bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "&name;", "&#35;" or "&#x23;" at `pos`: what Markdown would read as a character reference.
bool is_entity_at(std::string_view text, std::size_t pos) {
  constexpr std::size_t MAX_ENTITY_LENGTH = 32;
  std::size_t p = pos + 1;
  if (p < text.size() && text[p] == '#') {
    ++p;
  }
  const std::size_t name_begin = p;
  while (p < text.size() && p - name_begin < MAX_ENTITY_LENGTH && is_ascii_alphanumeric(text[p])) {
    ++p;
  }
  return p > name_begin && p < text.size() && text[p] == ';';
}

// A title as inline Markdown on one line. Only ASCII characters with a meaning in inline Markdown
// are escaped, '&' only where it begins a character reference, so Chinese text stays as written; a
// trailing run of '#' gets a '\' so that a heading does not read it as its closing sequence.
std::string markdown_title(std::string_view raw) {
  const std::string line = one_line_title(raw);
  const std::string_view title = line;
  std::size_t closing = title.find_last_not_of('#');
  closing = closing == std::string_view::npos ? 0 : closing + 1;
  const bool is_closing_sequence =
      closing < title.size() &&
      (closing == 0 || title[closing - 1] == ' ' || title[closing - 1] == '\t');
  std::string out;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (std::string_view("\\`*_[]<~").find(c) != std::string_view::npos ||
        (c == '&' && is_entity_at(title, i)) || (is_closing_sequence && i == closing)) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

}  // namespace

void CourseMarkdown::write_head(std::string_view course_title) {
  write("# " + markdown_title(course_title) + "\n\n" + summary_line(lessons(), markdown_title) +
        "\n");
}

void CourseMarkdown::write_lesson_start(std::size_t lesson) {
  write("\n## " + markdown_title(lessons()[lesson].title) + "\n\n");
}

void CourseMarkdown::write_paragraph(const Paragraph& paragraph, bool first) {
  if (!first) {
    write("\n");
  }
  write(paragraph_line(paragraph));
}

void CourseMarkdown::write_no_text(LessonState state) {
  write(why_no_text(state));
  write("\n");
}

std::string render_course_markdown(std::string_view course_title,
                                   const std::vector<LessonTranscript>& lessons) {
  return render_document<CourseMarkdown>(course_title, lessons);
}
