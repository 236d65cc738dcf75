#include "transcript/srt_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "transcript/joining.hpp"
#include "util/text.hpp"

namespace {

using std::chrono::milliseconds;

// More hour digits than this would overflow the millisecond count; such a line is text.
constexpr int MAX_HOUR_DIGITS = 9;

// Entities longer than this are left as text, so an '&' never starts a long search.
constexpr std::size_t MAX_ENTITY_NAME = 8;

constexpr std::size_t MAX_TAG_NAME = 4;

// Tags the platforms and common subtitle editors put in cue text (WebVTT's among them).
constexpr std::string_view KNOWN_TAGS[] = {"b", "i",  "u",    "s",  "font", "c",
                                           "v", "br", "lang", "rt", "ruby", "span"};

struct Timing {
  milliseconds start;
  milliseconds end;
};

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Between `min_digits` and `max_digits` decimal digits at `pos`, not followed by another digit.
std::optional<std::int64_t> match_number(std::string_view line, std::size_t& pos, int min_digits,
                                         int max_digits) {
  std::int64_t value = 0;
  int digits = 0;
  while (pos < line.size() && is_ascii_digit(line[pos])) {
    if (digits == max_digits) {
      return std::nullopt;
    }
    value = value * 10 + (line[pos] - '0');
    ++digits;
    ++pos;
  }
  if (digits < min_digits) {
    return std::nullopt;
  }
  return value;
}

bool match_char(std::string_view line, std::size_t& pos, char c) {
  if (pos < line.size() && line[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// `[H:]MM:SS,mmm`: hours of any length up to MAX_HOUR_DIGITS, or none; `.` for `,`; one to
// three fraction digits read as a decimal fraction.
std::optional<milliseconds> match_timestamp(std::string_view line, std::size_t& pos) {
  const std::optional<std::int64_t> first = match_number(line, pos, 1, MAX_HOUR_DIGITS);
  if (!first || !match_char(line, pos, ':')) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> second = match_number(line, pos, 1, 2);
  if (!second) {
    return std::nullopt;
  }
  std::int64_t hours = 0;
  std::int64_t minutes = *first;
  std::int64_t seconds = *second;
  if (match_char(line, pos, ':')) {
    const std::optional<std::int64_t> third = match_number(line, pos, 1, 2);
    if (!third) {
      return std::nullopt;
    }
    hours = *first;
    minutes = *second;
    seconds = *third;
  }
  if (!match_char(line, pos, ',') && !match_char(line, pos, '.')) {
    return std::nullopt;
  }
  const std::size_t fraction_begin = pos;
  std::optional<std::int64_t> fraction = match_number(line, pos, 1, 3);
  if (!fraction) {
    return std::nullopt;
  }
  for (std::size_t digits = pos - fraction_begin; digits < 3; ++digits) {
    *fraction *= 10;
  }
  return milliseconds(((hours * 60 + minutes) * 60 + seconds) * 1000 + *fraction);
}

// `start --> end`, white space around the arrow optional, anything after white space ignored
// (WebVTT settings, the `X1:` box of some SRT writers).
std::optional<Timing> match_timing_line(std::string_view line) {
  std::size_t pos = skip_white_space(line, 0);
  const std::optional<milliseconds> start = match_timestamp(line, pos);
  if (!start) {
    return std::nullopt;
  }
  pos = skip_white_space(line, pos);
  if (line.substr(pos, 3) != "-->") {
    return std::nullopt;
  }
  pos = skip_white_space(line, pos + 3);
  const std::optional<milliseconds> end = match_timestamp(line, pos);
  if (!end || (pos < line.size() && skip_white_space(line, pos) == pos)) {
    return std::nullopt;
  }
  return Timing{*start, std::max(*start, *end)};
}

bool is_bare_number(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  return !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), is_ascii_digit);
}

// Where `c` next occurs at or after a position that only moves forward: each stretch of the line
// is searched once, however many '<' or '{' there are.
class NextOf {
 public:
  explicit NextOf(char c) : c_(c) {}

  std::size_t find(std::string_view line, std::size_t pos) {
    if (!known_ || (at_ != std::string_view::npos && at_ < pos)) {
      at_ = line.find(c_, pos);
      known_ = true;
    }
    return at_;
  }

 private:
  char c_;
  bool known_ = false;
  std::size_t at_ = 0;
};

// The length of a known tag at `pos` (`<i>`, `</font>`, `<font color="red">`, `<c.yellow>`);
// 0 when there is none.
std::size_t match_tag(std::string_view line, std::size_t pos, NextOf& next_close,
                      bool& is_line_break) {
  std::size_t p = pos + 1;
  match_char(line, p, '/');
  const std::size_t name_begin = p;
  while (p < line.size() && is_ascii_letter(line[p]) && p - name_begin <= MAX_TAG_NAME) {
    ++p;
  }
  const std::string name = ascii_lower(line.substr(name_begin, p - name_begin));
  if (std::find(std::begin(KNOWN_TAGS), std::end(KNOWN_TAGS), name) == std::end(KNOWN_TAGS) ||
      p >= line.size() || std::string_view(">/. \t").find(line[p]) == std::string_view::npos) {
    return 0;
  }
  const std::size_t close = next_close.find(line, p);
  if (close == std::string_view::npos) {
    return 0;
  }
  is_line_break = name == "br";
  return close + 1 - pos;
}

// Decodes the entity at `pos` onto `out` and gives its length; 0, with nothing appended, when
// there is none.
std::size_t decode_entity(std::string_view line, std::size_t pos, std::string& out) {
  struct Named {
    std::string_view name;
    char32_t c;
  };
  static constexpr Named NAMED[] = {{"amp", U'&'},  {"lt", U'<'},    {"gt", U'>'},
                                    {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00A0'}};
  const std::size_t length = line.substr(pos + 1, MAX_ENTITY_NAME + 1).find(';');
  if (length == std::string_view::npos || length == 0) {
    return 0;
  }
  const std::string_view name = line.substr(pos + 1, length);
  const std::size_t end = pos + 1 + length;
  std::optional<char32_t> c;
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    for (const char d : digits) {
      int digit = -1;
      if (is_ascii_digit(d)) {
        digit = d - '0';
      } else if (hex && d >= 'a' && d <= 'f') {
        digit = d - 'a' + 10;
      } else if (hex && d >= 'A' && d <= 'F') {
        digit = d - 'A' + 10;
      }
      if (digit < 0) {
        return 0;
      }
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    const bool scalar = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    if (!digits.empty() && value != 0 && scalar) {
      c = static_cast<char32_t>(value);
    }
  } else {
    for (const Named& named : NAMED) {
      if (named.name == name) {
        c = named.c;
      }
    }
  }
  if (!c) {
    return 0;
  }
  append_utf8(out, *c);
  return end + 1 - pos;
}

bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A valid three-byte sequence from U+4000 to U+9FFF (lead byte E4 to E9): unified ideographs.
bool is_common_ideograph_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  return pos + 2 < text.size() && byte(pos) >= 0xE4 && byte(pos) <= 0xE9 &&
         (byte(pos + 1) & 0xC0) == 0x80 && (byte(pos + 2) & 0xC0) == 0x80;
}

bool is_markup_start(char c) {
  return c == '<' || c == '{' || c == '&';
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF;
}

// Builds the one-line text of a cue from its lines: markup removed, entities decoded, white space
// runs made one space, control characters dropped, lines joined by append_joined.
class CueText {
 public:
  void add_line(std::string_view line) {
    markup_free_.clear();
    remove_markup(line);
    const std::string_view text = markup_free_;
    std::size_t kept_begin = std::string_view::npos;  // kept characters are copied a run at a time
    const auto start_kept = [&](std::size_t begin) {
      if (space_pending_) {
        piece_ += ' ';
        space_pending_ = false;
      }
      kept_begin = begin;
    };
    const auto end_kept = [&](std::size_t end) {
      if (kept_begin != std::string_view::npos) {
        piece_.append(text.substr(kept_begin, end - kept_begin));
        kept_begin = std::string_view::npos;
      }
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t here = pos;
      if (is_common_ideograph_at(text, pos)) {
        pos += 3;  // most of a Chinese text, and never white space or control: no need to decode
        if (kept_begin == std::string_view::npos) {
          start_kept(here);
        }
        continue;
      }
      const std::optional<char32_t> c = next_code_point(text, pos);
      const bool kept = c && !is_white_space(*c) && !is_control(*c);
      if (kept) {
        if (kept_begin == std::string_view::npos) {
          start_kept(here);
        }
        continue;
      }
      end_kept(here);
      if (!c) {
        ++pos;  // cannot happen: the line and every decoded entity are valid UTF-8
      } else if (is_line_break(*c)) {
        end_piece();
      } else if (is_white_space(*c)) {
        space_pending_ = !piece_.empty();
      }
    }
    end_kept(text.size());
    end_piece();
  }

  /// The text of the lines added since the last call.
  std::string take() {
    std::string text = std::move(text_);
    text_.clear();
    return text;
  }

 private:
  void remove_markup(std::string_view line) {
    NextOf next_tag_close('>');
    NextOf next_override_close('}');
    std::size_t pos = 0;
    while (pos < line.size()) {
      std::size_t plain_end = pos;
      while (plain_end < line.size() && !is_markup_start(line[plain_end])) {
        ++plain_end;
      }
      markup_free_.append(line.substr(pos, plain_end - pos));
      pos = plain_end;
      if (pos == line.size()) {
        break;
      }
      const char c = line[pos];
      std::size_t skip = 0;
      if (c == '<') {
        bool is_br = false;
        skip = match_tag(line, pos, next_tag_close, is_br);
        if (skip > 0 && is_br) {
          markup_free_ += '\n';
        }
      } else if (c == '{' && pos + 1 < line.size() && line[pos + 1] == '\\') {
        // ASS override blocks such as {\an8} or {\i1}.
        const std::size_t close = next_override_close.find(line, pos);
        skip = close == std::string_view::npos ? 0 : close + 1 - pos;
      } else if (c == '&') {
        skip = decode_entity(line, pos, markup_free_);
      }
      if (skip == 0) {
        markup_free_ += c;
        skip = 1;
      }
      pos += skip;
    }
  }

  void end_piece() {
    append_joined(text_, piece_);
    piece_.clear();
    space_pending_ = false;
  }

  std::string text_;
  std::string piece_;
  std::string markup_free_;
  bool space_pending_ = false;
};

void add_cue(std::vector<Cue>& cues, CueText& text, const Timing& timing,
             const std::vector<std::string_view>& lines, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    text.add_line(lines[i]);
  }
  std::string joined = text.take();
  if (!joined.empty()) {
    cues.push_back(Cue{timing.start, timing.end, std::move(joined)});
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<Cue> read_srt_cues(std::string_view bytes) {
  if (bytes.starts_with(BYTE_ORDER_MARK)) {
    bytes.remove_prefix(BYTE_ORDER_MARK.size());
  }
  const std::string text = normalize_line_ends(drop_invalid_utf8(bytes));
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<Cue> cues;
  CueText cue_text;  // one for all cues, so that its buffers are made once
  std::optional<Timing> timing;
  std::size_t text_begin = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<Timing> next = match_timing_line(lines[i]);
    if (!next) {
      continue;
    }
    if (timing) {
      const bool numbered = i > text_begin && is_bare_number(lines[i - 1]);
      add_cue(cues, cue_text, *timing, lines, text_begin, numbered ? i - 1 : i);
    }
    timing = next;
    text_begin = i + 1;
  }
  if (timing) {
    add_cue(cues, cue_text, *timing, lines, text_begin, lines.size());
  }
  std::stable_sort(cues.begin(), cues.end(),
                   [](const Cue& a, const Cue& b) { return a.start < b.start; });
  return cues;
}
