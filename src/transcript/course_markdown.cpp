#include "transcript/course_markdown.hpp"

#include "util/text.hpp"

namespace {

constexpr std::string_view UNTITLED = "（无标题）";

bool has_text(const LessonTranscript& lesson) {
  return lesson.state == LessonTranscript::State::text && !lesson.paragraphs.empty();
}

std::string_view why_no_text(LessonTranscript::State state) {
  switch (state) {
    case LessonTranscript::State::no_video:
      return "（本课时没有视频）";
    case LessonTranscript::State::no_subtitles:
      return "（本课时没有字幕）";
    case LessonTranscript::State::failed:
      return "（本课时的字幕未能下载）";
    case LessonTranscript::State::text:
      break;
  }
  return "（本课时的字幕没有文字）";
}

bool is_line_break_or_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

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
  std::string line;
  const std::string valid = drop_invalid_utf8(raw);
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::optional<char32_t> c = next_code_point(valid, pos);
    if (c) {
      append_utf8(line, is_line_break_or_control(*c) ? U' ' : *c);
    }
  }
  const std::string_view title = trim_white_space(line);
  if (title.empty()) {
    return std::string(UNTITLED);
  }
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

std::string summary_line(const std::vector<LessonTranscript>& lessons) {
  const std::string total = std::to_string(lessons.size());
  if (lessons.empty()) {
    return "本课程没有课时。";
  }
  std::string without;
  std::size_t with_text = 0;
  for (const LessonTranscript& lesson : lessons) {
    if (has_text(lesson)) {
      ++with_text;
    } else {
      if (!without.empty()) {
        without += "、";
      }
      without += markdown_title(lesson.title);
    }
  }
  if (with_text == lessons.size()) {
    return "全部 " + total + " 节课时都有字幕文字。";
  }
  return "共 " + total + " 节课时，" + std::to_string(with_text) +
         " 节有字幕文字；没有文字的课时：" + without + "。";
}

}  // namespace

std::string render_course_markdown(std::string_view course_title,
                                   const std::vector<LessonTranscript>& lessons) {
  std::string out = "# " + markdown_title(course_title) + "\n\n" + summary_line(lessons) + "\n";
  // Sized once: growing a document of megabytes step by step costs more than writing it.
  std::size_t size = out.size();
  for (const LessonTranscript& lesson : lessons) {
    size += lesson.title.size() * 2 + 64;
    for (const Paragraph& paragraph : lesson.paragraphs) {
      size += paragraph.text.size() + 16;
    }
  }
  out.reserve(size);
  for (const LessonTranscript& lesson : lessons) {
    out += "\n## " + markdown_title(lesson.title) + "\n\n";
    if (has_text(lesson)) {
      out += render_transcript_text(lesson.paragraphs);
    } else {
      out += why_no_text(lesson.state);
      out += '\n';
    }
  }
  return out;
}
