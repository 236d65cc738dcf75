// The SRT reader, the paragraphs and the renderings on any bytes: cues are sorted valid UTF-8 of
// lines without an empty one, every paragraph is one line, no title or text adds a heading to the
// course document, and none adds markup to its page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/course_html.hpp"
#include "transcript/course_markdown.hpp"
#include "util/text.hpp"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    check(end != std::string_view::npos);  // every line ends with a line feed
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<Cue> cues = read_srt_cues(bytes);
  for (std::size_t i = 0; i < cues.size(); ++i) {
    check(!cues[i].text.empty() && is_valid_utf8(cues[i].text));
    check(cues[i].text.find('\r') == std::string::npos &&
          cues[i].text.find("\n\n") == std::string::npos && !cues[i].text.starts_with('\n') &&
          !cues[i].text.ends_with('\n'));
    check(cues[i].start <= cues[i].end && (i == 0 || cues[i - 1].start <= cues[i].start));
  }
  const std::vector<Paragraph> paragraphs = make_paragraphs(cues);
  const std::string text = render_transcript_text(paragraphs);
  check(is_valid_utf8(text));
  const std::vector<std::string_view> lines = lines_of(text);
  check(lines.size() == (paragraphs.empty() ? 0 : paragraphs.size() * 2 - 1));
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    check(lines[i].starts_with("[") && (i + 1 == lines.size() || lines[i + 1].empty()));
  }

  const std::string title(bytes);
  const std::vector<LessonTranscript> lessons = {{title, LessonState::text, paragraphs},
                                                 {title, LessonState::failed, {}}};
  const std::string markdown = render_course_markdown(bytes, lessons);
  check(is_valid_utf8(markdown));
  int headings = 0;
  for (const std::string_view line : lines_of(markdown)) {
    headings += line.starts_with("#") ? 1 : 0;
  }
  check(headings == 3);
  const std::string page = render_course_html(bytes, lessons);
  check(is_valid_utf8(page));
  const std::string empty_page =
      render_course_html("", {{"", LessonState::text, paragraphs}, {"", LessonState::failed, {}}});
  // The outside text, escaped, adds no '<' of its own.
  check(std::count(page.begin(), page.end(), '<') ==
        std::count(empty_page.begin(), empty_page.end(), '<'));
  return 0;
}
