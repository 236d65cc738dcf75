#include "transcript/transcript.hpp"


#include <algorithm>
#include <cstdio>
#include <optional>

#include "transcript/joining.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds PARAGRAPH_PAUSE{2000};
constexpr std::size_t PARAGRAPH_CODE_POINTS = 300;
// Automatic captions often have no punctuation at all: without this, a lesson with no pause of
// 2 s would be one paragraph.
constexpr std::size_t MAX_PARAGRAPH_CODE_POINTS = 1000;

constexpr std::u32string_view SENTENCE_ENDS = U"。！？.!?…．｡";
constexpr std::u32string_view CLOSING_MARKS = U"”’\"')）」』】》〉〕〗]}｣";

std::size_t count_code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool ends_sentence(std::string_view text) {
  while (const std::optional<char32_t> c = last_code_point(text)) {
    if (SENTENCE_ENDS.find(*c) != std::u32string_view::npos) {
      return true;
    }
    if (CLOSING_MARKS.find(*c) == std::u32string_view::npos) {
      return false;
    }
    std::string tail;
    append_utf8(tail, *c);
    text.remove_suffix(tail.size());
  }
  return false;
}

// trim_white_space reads the whole text; cue texts from read_srt_cues have nothing to trim, and
// their ends say so.
std::string_view trim_ends(std::string_view text) {
  std::size_t pos = 0;
  const std::optional<char32_t> first = next_code_point(text, pos);
  const std::optional<char32_t> last = last_code_point(text);
  if (first && last && !is_white_space(*first) && !is_white_space(*last)) {
    return text;
  }
  return trim_white_space(text);
}

// Letters, marks and digits of scripts that separate words by spaces.
bool is_word_character(char32_t c) {
  if (is_cjk(c)) {
    return false;
  }
  switch (unicode_category(c)) {
    case UnicodeCategory::Lu:
    case UnicodeCategory::Ll:
    case UnicodeCategory::Lt:
    case UnicodeCategory::Lm:
    case UnicodeCategory::Lo:
    case UnicodeCategory::Mn:
    case UnicodeCategory::Mc:
    case UnicodeCategory::Me:
    case UnicodeCategory::Nd:
    case UnicodeCategory::Nl:
    case UnicodeCategory::No:
      return true;
    default:
      return false;
  }
}

// True when `rest`, following `previous` directly in a cue, does not continue previous's last
// word: "It is" after "I" is a new text, "Hello world" after "Hello" a rolling caption.
bool starts_new_word(std::string_view previous, std::string_view rest) {
  std::size_t pos = 0;
  const std::optional<char32_t> first = next_code_point(rest, pos);
  const std::optional<char32_t> last = last_code_point(previous);
  return !(first && last && is_word_character(*first) && is_word_character(*last));
}

}  // namespace

std::vector<Paragraph> make_paragraphs(const std::vector<Cue>& cues) {
  std::vector<Paragraph> paragraphs;
  std::string previous;  // the last kept cue's whole trimmed text
  std::optional<milliseconds> latest_end;
  bool open = false;
  std::size_t length = 0;
  for (const Cue& cue : cues) {
    const std::string_view text = trim_ends(cue.text);
    if (text.empty()) {
      continue;
    }
    const bool paused = latest_end && cue.start - *latest_end >= PARAGRAPH_PAUSE;
    latest_end = std::max(latest_end.value_or(cue.end), cue.end);
    if (text == previous) {
      continue;
    }
    std::string_view added = text;
    bool glued = false;  // the new part followed the repeated text with no space between
    if (!previous.empty() && text.starts_with(previous) &&
        starts_new_word(previous, text.substr(previous.size()))) {
      const std::string_view rest = text.substr(previous.size());
      glued = skip_white_space(rest, 0) == 0;
      added = trim_white_space(rest);
    }
    previous = text;
    if (!open || paused) {
      paragraphs.push_back(Paragraph{cue.start, {}});
      open = true;
      length = 0;
      glued = false;
    }
    std::string& paragraph = paragraphs.back().text;
    const std::size_t before = paragraph.size();
    if (glued) {
      paragraph += added;
    } else {
      append_joined(paragraph, added);
    }
    length += count_code_points(std::string_view(paragraph).substr(before));
    if ((length >= PARAGRAPH_CODE_POINTS && ends_sentence(text)) ||
        length >= MAX_PARAGRAPH_CODE_POINTS) {
      open = false;
    }
  }
  return paragraphs;
}

std::string format_timestamp(milliseconds time) {
  const long long total = std::max<long long>(time.count(), 0) / 1000;
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long seconds = total % 60;
  char buffer[48];
  if (hours == 0) {
    std::snprintf(buffer, sizeof buffer, "[%02lld:%02lld]", minutes, seconds);
  } else {
    std::snprintf(buffer, sizeof buffer, "[%lld:%02lld:%02lld]", hours, minutes, seconds);
  }
  return buffer;
}

std::string render_transcript_text(const std::vector<Paragraph>& paragraphs) {
  std::string out;
  for (const Paragraph& paragraph : paragraphs) {
    if (!out.empty()) {
      out += '\n';
    }
    out += format_timestamp(paragraph.start);
    out += ' ';
    const std::size_t text_begin = out.size();
    out += paragraph.text;
    std::replace_if(
        out.begin() + static_cast<std::ptrdiff_t>(text_begin), out.end(),
        [](char c) { return c == '\n' || c == '\r'; }, ' ');
    out += '\n';
  }
  return out;
}
