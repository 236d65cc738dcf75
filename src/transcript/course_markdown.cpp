#include "transcript/course_markdown.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>

#include "util/text.hpp"
#include "util/unicode.hpp"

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

// The character before `pos` and the one at `pos` (a line's ends count as white space), as
// CommonMark's rules for emphasis see them.
enum class Around { white_space, punctuation, other };

Around kind_of(std::optional<char32_t> c) {
  if (!c || is_white_space(*c)) {
    return Around::white_space;
  }
  if (*c < 0x80) {
    const char ascii = static_cast<char>(*c);
    const bool punctuation = (ascii >= '!' && ascii <= '/') || (ascii >= ':' && ascii <= '@') ||
                             (ascii >= '[' && ascii <= '`') || (ascii >= '{' && ascii <= '~');
    return punctuation ? Around::punctuation : Around::other;
  }
  const UnicodeCategory category = unicode_category(*c);
  const bool punctuation = category >= UnicodeCategory::Pc && category <= UnicodeCategory::Po;
  return punctuation ? Around::punctuation : Around::other;
}

Around before(std::string_view text, std::size_t pos) {
  if (pos == 0) {
    return Around::white_space;
  }
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return kind_of(next_code_point(text, start));
}

Around after(std::string_view text, std::size_t pos) {
  return pos >= text.size() ? Around::white_space : kind_of(next_code_point(text, pos));
}

// Whether the run of '*' or '_' from `begin` to `end` could open or close emphasis (CommonMark's
// left- and right-flanking runs; '_' inside a word does neither).
bool may_be_emphasis(std::string_view text, std::size_t begin, std::size_t end) {
  const Around prev = before(text, begin);
  const Around next = after(text, end);
  const bool left =
      next != Around::white_space && (next != Around::punctuation || prev != Around::other);
  const bool right =
      prev != Around::white_space && (prev != Around::punctuation || next != Around::other);
  if (text[begin] == '*') {
    return left || right;
  }
  return (left && (!right || prev == Around::punctuation)) ||
         (right && (!left || next == Around::punctuation));
}

bool is_ascii_punctuation_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 &&
         after(text, pos) == Around::punctuation;
}

// A title as inline Markdown on one line, escaped only where Markdown would read markup, so that
// it reads as plain text too: '*' and '_' runs that could open or close emphasis, '`' and '~'
// when there are two (a code span or strike-through needs a pair), ']' of "[…](", '<' that could
// start a tag or an autolink, '\' before ASCII punctuation, '&' where it begins a character
// reference, and a trailing run of '#' that a heading would read as its closing sequence. Chinese
// text stays as written.
std::string markdown_title(std::string_view raw) {
  const std::string line = one_line_title(raw);
  const std::string_view title = line;
  std::size_t closing = title.find_last_not_of('#');
  closing = closing == std::string_view::npos ? 0 : closing + 1;
  const bool is_closing_sequence =
      closing < title.size() &&
      (closing == 0 || title[closing - 1] == ' ' || title[closing - 1] == '\t');
  const auto count = [&title](char c) { return std::count(title.begin(), title.end(), c); };
  const bool paired_backticks = count('`') >= 2;
  const bool paired_tildes = count('~') >= 2;
  std::string out;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (c == '*' || c == '_') {
      const std::size_t end = title.find_first_not_of(c, i);
      const std::size_t run_end = end == std::string_view::npos ? title.size() : end;
      const bool escaped = may_be_emphasis(title, i, run_end);
      for (; i < run_end; ++i) {
        out += escaped ? std::string{'\\', c} : std::string{c};
      }
      --i;
      continue;
    }
    const bool escape = (c == '\\' && is_ascii_punctuation_at(title, i + 1)) ||
                        (c == '`' && paired_backticks) || (c == '~' && paired_tildes) ||
                        (c == ']' && i + 1 < title.size() && title[i + 1] == '(' &&
                         title.rfind('[', i) != std::string_view::npos) ||
                        (c == '<' && i + 1 < title.size() &&
                         (std::isalpha(static_cast<unsigned char>(title[i + 1])) != 0 ||
                          std::string_view("/!?").find(title[i + 1]) != std::string_view::npos)) ||
                        (c == '&' && is_entity_at(title, i)) ||
                        (is_closing_sequence && i == closing);
    if (escape) {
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

void CourseMarkdown::write_chapter(std::size_t chapter) {
  write("\n## " + markdown_title(chapters()[chapter].title) + "\n");
}

void CourseMarkdown::write_lesson_start(std::size_t lesson) {
  write((chapters().empty() ? "\n## " : "\n### ") + markdown_title(lessons()[lesson].title) +
        "\n\n");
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
                                   const std::vector<LessonTranscript>& lessons,
                                   const std::vector<ChapterHeading>& chapters) {
  return render_document<CourseMarkdown>(course_title, lessons, chapters);
}
