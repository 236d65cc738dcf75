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
constexpr std::size_t SENTENCE_PARAGRAPH_CODE_POINTS = 200;
// Automatic captions often have no punctuation at all: without these, a lesson with no pause of
// 2 s would be one paragraph. A mark at least every minute lets a student find a place.
constexpr std::size_t MAX_PARAGRAPH_CODE_POINTS = 400;
constexpr milliseconds MAX_PARAGRAPH_SPAN{60'000};
// Rolling captions repeat a line or two of the cue before; more is not looked for.
constexpr std::size_t MAX_ROLLING_LINES = 3;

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

ParagraphMaker::ParagraphMaker(Emit emit) : emit_(std::move(emit)) {}

void ParagraphMaker::add(const Cue& cue) {
  joined_.clear();
  joined_lines_.clear();
  for (std::size_t begin = 0; begin <= cue.text.size();) {
    std::size_t end = cue.text.find('\n', begin);
    if (end == std::string::npos) {
      end = cue.text.size();
    }
    const std::string_view line = trim_ends(std::string_view(cue.text).substr(begin, end - begin));
    if (!line.empty()) {
      append_joined(joined_, line);
      joined_lines_.push_back(joined_.size() - line.size());
    }
    begin = end + 1;
  }
  if (joined_.empty()) {
    return;
  }
  const bool paused = latest_end_ && cue.start - *latest_end_ >= PARAGRAPH_PAUSE;
  latest_end_ = std::max(latest_end_.value_or(cue.end), cue.end);

  // What the cue adds to the one before: the whole text, or what follows a repeat of the previous
  // text (from its first line, or from one of its last lines when the repeat ends at a line end of
  // this cue's).
  std::size_t added_begin = 0;
  std::size_t added_size = joined_.size();
  bool glued = false;  // the new part followed the repeat with no space or line end between
  const auto repeats_from = [&](std::size_t line) {
    const std::string_view repeat = std::string_view(previous_).substr(previous_lines_[line]);
    if (!std::string_view(joined_).starts_with(repeat)) {
      return false;
    }
    const std::string_view rest = std::string_view(joined_).substr(repeat.size());
    const std::string_view new_part = trim_white_space(rest);
    const std::size_t new_begin = joined_.size() - new_part.size();
    const bool at_line_end =
        new_part.empty() ||
        std::find(joined_lines_.begin(), joined_lines_.end(), new_begin) != joined_lines_.end();
    if ((line > 0 && !at_line_end) || (!new_part.empty() && !starts_new_word(repeat, rest))) {
      return false;
    }
    added_begin = new_begin;
    added_size = new_part.size();
    glued = new_begin == repeat.size() && !at_line_end;
    return true;
  };
  // The whole previous text first, then its last lines, the longest repeat first.
  const std::size_t previous_count = previous_lines_.size();
  bool repeated = previous_count > 0 && repeats_from(0);
  std::size_t line = previous_count > MAX_ROLLING_LINES ? previous_count - MAX_ROLLING_LINES : 1;
  for (; !repeated && line < previous_count; ++line) {
    repeated = repeats_from(line);
  }
  if (added_size == 0) {
    return;
  }
  previous_.swap(joined_);
  previous_lines_.swap(joined_lines_);
  const std::string_view added = std::string_view(previous_).substr(added_begin, added_size);

  const std::size_t added_length = count_code_points(added) + (glued ? 0 : 1);
  if (open_ && paused) {
    end_paragraph();
  } else if (open_ && length_ > 0) {
    // At the cue boundary nearest to the limits: before this cue or after it.
    const std::size_t after = length_ + added_length;
    const bool too_long = after > MAX_PARAGRAPH_CODE_POINTS &&
                          MAX_PARAGRAPH_CODE_POINTS - length_ <= after - MAX_PARAGRAPH_CODE_POINTS;
    const milliseconds limit = paragraph_.start + MAX_PARAGRAPH_SPAN;
    const bool too_late = cue.end > limit && limit - cue.start <= cue.end - limit;
    if (too_long || too_late) {
      end_paragraph();
    }
  }
  if (!open_) {
    paragraph_.start = cue.start;
    paragraph_.text.clear();
    open_ = true;
    length_ = 0;
    glued = false;
  }
  const std::size_t before = paragraph_.text.size();
  if (glued) {
    paragraph_.text += added;
  } else {
    append_cue_text(paragraph_.text, added);
  }
  length_ += count_code_points(std::string_view(paragraph_.text).substr(before));
  if ((length_ >= SENTENCE_PARAGRAPH_CODE_POINTS && ends_sentence(added)) ||
      length_ >= MAX_PARAGRAPH_CODE_POINTS || cue.end - paragraph_.start >= MAX_PARAGRAPH_SPAN) {
    end_paragraph();
  }
}

void ParagraphMaker::finish() {
  end_paragraph();
}

void ParagraphMaker::end_paragraph() {
  if (open_) {
    open_ = false;
    emit_(paragraph_);
  }
}

std::vector<Paragraph> make_paragraphs(const std::vector<Cue>& cues) {
  std::vector<Paragraph> paragraphs;
  ParagraphMaker maker([&](const Paragraph& paragraph) { paragraphs.push_back(paragraph); });
  for (const Cue& cue : cues) {
    maker.add(cue);
  }
  maker.finish();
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

std::string paragraph_line(const Paragraph& paragraph) {
  std::string out = format_timestamp(paragraph.start);
  out += ' ';
  const std::size_t text_begin = out.size();
  out += paragraph.text;
  std::replace_if(
      out.begin() + static_cast<std::ptrdiff_t>(text_begin), out.end(),
      [](char c) { return c == '\n' || c == '\r'; }, ' ');
  out += '\n';
  return out;
}

std::string render_transcript_text(const std::vector<Paragraph>& paragraphs) {
  std::string out;
  for (const Paragraph& paragraph : paragraphs) {
    if (!out.empty()) {
      out += '\n';
    }
    out += paragraph_line(paragraph);
  }
  return out;
}
