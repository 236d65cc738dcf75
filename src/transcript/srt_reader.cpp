#include "transcript/srt_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

#include "transcript/cue_text.hpp"
#include "transcript/timing_line.hpp"
#include "util/text.hpp"

namespace {

using std::chrono::milliseconds;

// A screen shows a few dozen characters of a cue; a line or a cue far longer comes from no real
// file, and is read in pieces of about these sizes so that what is held stays small.
constexpr std::size_t MAX_LINE_PIECE_BYTES = 8 * 1024;
constexpr std::size_t MAX_CUE_PIECE_BYTES = 16 * 1024;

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
  timing = read_timing_line(line);
  if (timing) {
    return LineKind::timing;
  }
  if (is_unreadable_timing_line(line)) {
    return LineKind::unreadable_timing;
  }
  return is_bare_number(line) ? LineKind::number : LineKind::text;
}

// `line` as valid UTF-8, in `buffer` when it was not. A line of a text that is valid UTF-8 as a
// whole is too: lines end at ASCII bytes, never inside a sequence.
std::string_view valid_line(std::string_view line, std::string& buffer, bool text_valid) {
  if (text_valid || is_valid_utf8(line)) {
    return line;
  }
  buffer = drop_invalid_utf8(line);
  return buffer;
}

// Finds where each cue's text lies and counts what is left out, in one pass over the lines.
class Scan {
 public:
  Scan(std::deque<TimedText>& cues, SrtOmissions& omissions) : cues_(cues), omissions_(omissions) {}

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
  bool text_valid = false;  // the bytes are valid UTF-8 as a whole
  std::deque<TimedText> cues;  // a deque: no copy of them all as it grows
  SrtOmissions omissions;
  std::size_t next = 0;   // the cue being read
  bool reading = false;   // its text is read up to `pos` and `rest`
  std::size_t pos = 0;    // where its next line begins
  std::string_view rest;  // what is left of the line being read
  std::string valid;      // that line, when it needed repair
  CueText text;           // one for all cues, so that its buffers are made once
};

SrtReader::SrtReader(std::string_view bytes) : state_(std::make_unique<State>()) {
  if (bytes.starts_with(BYTE_ORDER_MARK)) {
    bytes.remove_prefix(BYTE_ORDER_MARK.size());
  }
  // Offsets are 32 bits; no answer comes near (the files read are bounded far below).
  bytes = bytes.substr(0, std::numeric_limits<std::uint32_t>::max());
  State& s = *state_;
  s.bytes = bytes;
  s.text_valid = is_valid_utf8(bytes);
  Scan scan(s.cues, s.omissions);
  std::string buffer;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t begin = pos;
    const std::string_view line = take_line(bytes, pos, bytes.size());
    scan.line(valid_line(line, buffer, s.text_valid), begin, pos);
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
        s.rest = valid_line(take_line(s.bytes, s.pos, timed.stop), s.valid, s.text_valid);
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
