#include "transcript/srt_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

#include "util/text.hpp"

namespace {

using std::chrono::milliseconds;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// More hour digits than this would overflow the millisecond count.
constexpr int MAX_HOUR_DIGITS = 9;
constexpr int MAX_FIELD_DIGITS = 3;
// A fraction's first three digits are milliseconds; further ones are read and ignored.
constexpr int MAX_FRACTION_DIGITS = 9;

// Entities longer than this are left as text, so an '&' never starts a long search.
constexpr std::size_t MAX_ENTITY_NAME = 8;

constexpr std::size_t MAX_TAG_NAME = 4;

// A screen shows a few dozen characters of a cue; a line or a cue far longer comes from no real
// file, and is read in pieces of about these sizes so that what is held stays small.
constexpr std::size_t MAX_LINE_PIECE_BYTES = 8 * 1024;
constexpr std::size_t MAX_CUE_PIECE_BYTES = 16 * 1024;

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

struct Field {
  std::int64_t value;
  int digits;
};

// One to `max_digits` decimal digits at `pos`, not followed by another digit.
std::optional<Field> match_field(std::string_view line, std::size_t& pos, int max_digits) {
  Field field{0, 0};
  while (pos < line.size() && is_ascii_digit(line[pos])) {
    if (field.digits == max_digits) {
      return std::nullopt;
    }
    field.value = field.value * 10 + (line[pos] - '0');
    ++field.digits;
    ++pos;
  }
  if (field.digits == 0) {
    return std::nullopt;
  }
  return field;
}

bool match_char(std::string_view line, std::size_t& pos, char c) {
  if (pos < line.size() && line[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// A fraction of a second as milliseconds: "5" is 500, "04" 40, "0401" 40.
std::int64_t fraction_milliseconds(Field fraction) {
  for (int digits = fraction.digits; digits < 3; ++digits) {
    fraction.value *= 10;
  }
  for (int digits = fraction.digits; digits > 3; --digits) {
    fraction.value /= 10;
  }
  return fraction.value;
}

// `[H:]M:S`, then `,F` or `.F` or nothing, or `H:M:S:F`: what players read. Hours up to
// MAX_HOUR_DIGITS digits, the other fields up to three (`00:00:013,567` is 13.567 s).
std::optional<milliseconds> match_timestamp(std::string_view line, std::size_t& pos) {
  Field fields[4];
  int count = 0;
  std::optional<Field> field = match_field(line, pos, MAX_HOUR_DIGITS);
  if (!field) {
    return std::nullopt;
  }
  fields[count++] = *field;
  while (count < 4 && match_char(line, pos, ':')) {
    field = match_field(line, pos, MAX_FIELD_DIGITS);
    if (!field) {
      return std::nullopt;
    }
    fields[count++] = *field;
  }
  if (count < 2 || (count == 2 && fields[0].digits > MAX_FIELD_DIGITS)) {
    return std::nullopt;
  }
  std::int64_t milliseconds_part = 0;
  if (count == 4) {
    milliseconds_part = fraction_milliseconds(fields[3]);
    count = 3;
  } else if (match_char(line, pos, ',') || match_char(line, pos, '.')) {
    field = match_field(line, pos, MAX_FRACTION_DIGITS);
    if (!field) {
      return std::nullopt;
    }
    milliseconds_part = fraction_milliseconds(*field);
  }
  const std::int64_t hours = count == 3 ? fields[0].value : 0;
  const std::int64_t minutes = fields[count - 2].value;
  const std::int64_t seconds = fields[count - 1].value;
  return milliseconds(((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds_part);
}

// The arrow at `pos`: two or more '-', then '>'.
bool match_arrow(std::string_view line, std::size_t& pos) {
  std::size_t p = pos;
  while (p < line.size() && line[p] == '-') {
    ++p;
  }
  if (p - pos < 2 || p >= line.size() || line[p] != '>') {
    return false;
  }
  pos = p + 1;
  return true;
}

// `start --> end`, white space around the arrow optional, the end time too (then the cue ends
// where it starts), anything after white space ignored (WebVTT settings, `X1:40 X2:600`).
std::optional<Timing> match_timing_line(std::string_view line) {
  std::size_t pos = skip_white_space(line, 0);
  const std::optional<milliseconds> start = match_timestamp(line, pos);
  if (!start) {
    return std::nullopt;
  }
  pos = skip_white_space(line, pos);
  if (!match_arrow(line, pos)) {
    return std::nullopt;
  }
  pos = skip_white_space(line, pos);
  if (pos == line.size()) {
    return Timing{*start, *start};
  }
  const std::optional<milliseconds> end = match_timestamp(line, pos);
  if (!end || (pos < line.size() && skip_white_space(line, pos) == pos)) {
    return std::nullopt;
  }
  return Timing{*start, std::max(*start, *end)};
}

// A side of an arrow that was meant as a time: a word that begins with a digit and holds a ':'.
bool looks_like_time(std::string_view side) {
  const std::string_view word = side.substr(0, side.find_first_of(" \t"));
  return !word.empty() && is_ascii_digit(word[0]) && word.find(':') != std::string_view::npos;
}

// A timing line that match_timing_line cannot read (`--> 02:00:10,901`, `00:00:04,000x`): an
// arrow with a time on one side and a time or nothing on the other.
bool is_unreadable_timing_line(std::string_view line) {
  const std::size_t head = line.find("-->");
  if (head == std::string_view::npos) {
    return false;
  }
  std::size_t after = head;
  match_arrow(line, after);
  const std::string_view before_side = trim_white_space(line.substr(0, head));
  const std::string_view after_side = trim_white_space(line.substr(after));
  const bool before = looks_like_time(before_side);
  const bool behind = looks_like_time(after_side);
  return (before || behind) && (before || before_side.empty()) && (behind || after_side.empty());
}

bool is_bare_number(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  return !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), is_ascii_digit);
}

// Moves `pos` past the line that begins there, ended by LF, CR LF or a lone CR, and gives it.
std::string_view take_line(std::string_view text, std::size_t& pos, std::size_t end) {
  const std::size_t begin = pos;
  std::size_t stop = begin;
  while (stop < end && text[stop] != '\n' && text[stop] != '\r') {
    ++stop;
  }
  pos = stop;
  if (pos < end) {
    pos += text[pos] == '\r' && pos + 1 < end && text[pos + 1] == '\n' ? 2 : 1;
  }
  return text.substr(begin, stop - begin);
}

// Where the first piece of a long line ends: after MAX_LINE_PIECE_BYTES at most, after white space
// in its second half if there is any, never inside a UTF-8 sequence.
std::size_t line_piece_end(std::string_view line) {
  if (line.size() <= MAX_LINE_PIECE_BYTES) {
    return line.size();
  }
  std::size_t end = MAX_LINE_PIECE_BYTES;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
    --end;
  }
  const std::size_t space = line.substr(0, end).find_last_of(" \t");
  if (space != std::string_view::npos && space >= end / 2) {
    return space + 1;
  }
  return end;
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
  return c == '<' || c == '{' || c == '&' || c == '\\';
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF;
}

// Builds the text of a cue from its lines: markup removed, entities decoded, white space runs made
// one space, control characters dropped, lines without text left out, the others joined by '\n'.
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

  std::size_t size() const {
    return text_.size();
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
      } else if (c == '\\' && pos + 1 < line.size() && (line[pos + 1] == 'N' || line[pos + 1] == 'h')) {
        // ASS escapes, which some SRT writers keep: a line break and a hard space.
        markup_free_ += line[pos + 1] == 'N' ? '\n' : ' ';
        skip = 2;
      }
      if (skip == 0) {
        markup_free_ += c;
        skip = 1;
      }
      pos += skip;
    }
  }

  void end_piece() {
    if (!piece_.empty()) {
      if (!text_.empty()) {
        text_ += '\n';
      }
      text_ += piece_;
    }
    piece_.clear();
    space_pending_ = false;
  }

  std::string text_;
  std::string piece_;
  std::string markup_free_;
  bool space_pending_ = false;
};

// Where a cue's text lies in the file: 24 bytes a cue, so that a file of tiny cues costs little
// more than itself.
struct TimedText {
  std::int64_t start;  // milliseconds
  std::int64_t end;
  std::uint32_t begin;  // the first line after the timing line
  std::uint32_t stop;   // where the cue's text ends
};

enum class LineKind { blank, timing, unreadable_timing, number, text };

LineKind classify(std::string_view line, std::optional<Timing>& timing) {
  if (trim_white_space(line).empty()) {
    return LineKind::blank;
  }
  timing = match_timing_line(line);
  if (timing) {
    return LineKind::timing;
  }
  if (is_unreadable_timing_line(line)) {
    return LineKind::unreadable_timing;
  }
  return is_bare_number(line) ? LineKind::number : LineKind::text;
}

// `line` as valid UTF-8, in `buffer` when it was not.
std::string_view valid_line(std::string_view line, std::string& buffer) {
  if (is_valid_utf8(line)) {
    return line;
  }
  buffer = drop_invalid_utf8(line);
  return buffer;
}

// Finds where each cue's text lies and counts what is left out, in one pass over the lines.
class Scan {
 public:
  Scan(std::deque<TimedText>& cues, SrtOmissions& omissions)
      : cues_(cues), omissions_(omissions) {}

  void line(std::string_view line, std::size_t begin, std::size_t next) {
    std::optional<Timing> timing;
    const LineKind kind = classify(line, timing);
    if (number_) {
      // A number line is a cue number when a timing line follows it, readable or not; one that
      // begins a block otherwise ends the cue before it, with the rest of its block.
      if (kind == LineKind::timing || kind == LineKind::unreadable_timing) {
        end_cue(number_->begin);
      } else if (number_->begins_block) {
        end_cue(number_->begin);
        if (kind == LineKind::blank) {
          ++omissions_.lone_numbers;
        } else {
          count_untimed_block();
        }
      } else {
        add_text();
      }
      number_.reset();
    }
    switch (kind) {
      case LineKind::blank:
        block_start_ = true;
        block_counted_ = false;
        return;
      case LineKind::timing:
        end_cue(begin);
        cue_ = TimedText{timing->start.count(), timing->end.count(),
                         static_cast<std::uint32_t>(next), 0};
        in_cue_ = true;
        cue_has_text_ = false;
        break;
      case LineKind::unreadable_timing:
        end_cue(begin);
        block_counted_ = false;  // the text after it is a block of its own
        break;
      case LineKind::number:
        number_ = Number{begin, block_start_};
        break;
      case LineKind::text:
        add_text();
        break;
    }
    block_start_ = false;
  }

  void end(std::size_t size) {
    if (number_) {
      if (number_->begins_block) {
        end_cue(number_->begin);
        ++omissions_.lone_numbers;
      } else {
        add_text();
      }
    }
    end_cue(size);
  }

 private:
  struct Number {
    std::size_t begin;
    bool begins_block;
  };

  void end_cue(std::size_t stop) {
    if (in_cue_ && cue_has_text_) {
      cue_.stop = static_cast<std::uint32_t>(stop);
      cues_.push_back(cue_);
    }
    in_cue_ = false;
  }

  void add_text() {
    if (in_cue_) {
      cue_has_text_ = true;  // also after a blank line: some platforms put blank lines in a cue
    } else {
      count_untimed_block();
    }
  }

  void count_untimed_block() {
    if (!block_counted_) {
      ++omissions_.untimed_blocks;
      block_counted_ = true;
    }
  }

  std::deque<TimedText>& cues_;
  SrtOmissions& omissions_;
  TimedText cue_{};
  bool in_cue_ = false;
  bool cue_has_text_ = false;
  bool block_start_ = true;     // no line but blank ones since the last blank line
  bool block_counted_ = false;  // the block of text being read is counted as left out
  std::optional<Number> number_;
};

}  // namespace

struct SrtReader::State {
  std::string_view bytes;
  std::deque<TimedText> cues;  // a deque: no copy of them all as it grows
  SrtOmissions omissions;
  std::size_t next = 0;     // the cue being read
  bool reading = false;     // its text is read up to `pos` and `rest`
  std::size_t pos = 0;      // where its next line begins
  std::string_view rest;    // what is left of the line being read
  std::string valid;        // that line, when it needed repair
  CueText text;             // one for all cues, so that its buffers are made once
};

SrtReader::SrtReader(std::string_view bytes) : state_(std::make_unique<State>()) {
  if (bytes.starts_with(BYTE_ORDER_MARK)) {
    bytes.remove_prefix(BYTE_ORDER_MARK.size());
  }
  // Offsets are 32 bits; no answer comes near (the files read are bounded far below).
  bytes = bytes.substr(0, std::numeric_limits<std::uint32_t>::max());
  State& s = *state_;
  s.bytes = bytes;
  Scan scan(s.cues, s.omissions);
  std::string buffer;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t begin = pos;
    const std::string_view line = take_line(bytes, pos, bytes.size());
    scan.line(valid_line(line, buffer), begin, pos);
  }
  scan.end(bytes.size());
  // In place, with the position in the file as the tie-break: stable without a second copy.
  if (!std::is_sorted(s.cues.begin(), s.cues.end(),
                      [](const TimedText& a, const TimedText& b) { return a.start < b.start; })) {
    std::sort(s.cues.begin(), s.cues.end(), [](const TimedText& a, const TimedText& b) {
      return a.start != b.start ? a.start < b.start : a.begin < b.begin;
    });
  }
}

SrtReader::~SrtReader() = default;

const SrtOmissions& SrtReader::omissions() const {
  return state_->omissions;
}

bool SrtReader::next(Cue& cue) {
  State& s = *state_;
  while (s.next < s.cues.size()) {
    const TimedText& timed = s.cues[s.next];
    if (!s.reading) {
      s.pos = timed.begin;
      s.rest = {};
      s.reading = true;
    }
    bool full = false;
    while (!full) {
      if (s.rest.empty()) {
        if (s.pos >= timed.stop) {
          break;
        }
        s.rest = valid_line(take_line(s.bytes, s.pos, timed.stop), s.valid);
        continue;
      }
      const std::size_t piece = line_piece_end(s.rest);
      s.text.add_line(s.rest.substr(0, piece));
      s.rest.remove_prefix(piece);
      full = s.text.size() >= MAX_CUE_PIECE_BYTES;
    }
    if (!full) {
      ++s.next;
      s.reading = false;
    }
    std::string text = s.text.take();
    if (!text.empty()) {
      cue = Cue{milliseconds(timed.start), milliseconds(timed.end), std::move(text)};
      return true;
    }
  }
  return false;
}

std::vector<Cue> read_srt_cues(std::string_view bytes) {
  SrtReader reader(bytes);
  std::vector<Cue> cues;
  for (Cue cue; reader.next(cue);) {
    cues.push_back(std::move(cue));
  }
  return cues;
}
