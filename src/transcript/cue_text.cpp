#include "transcript/cue_text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "util/text.hpp"

namespace {

// Entities longer than this are left as text, so an '&' never starts a long search.
constexpr std::size_t MAX_ENTITY_NAME = 8;

constexpr std::size_t MAX_TAG_NAME = 4;

// Tags the platforms and common subtitle editors put in cue text (WebVTT's among them).
constexpr std::string_view KNOWN_TAGS[] = {"b", "i",  "u",    "s",  "font", "c",
                                           "v", "br", "lang", "rt", "ruby", "span"};

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool match_char(std::string_view line, std::size_t& pos, char c) {
  if (pos < line.size() && line[pos] == c) {
    ++pos;
    return true;
  }
  return false;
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

}  // namespace

void CueText::add_line(std::string_view line) {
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

std::string CueText::take() {
  std::string text = std::move(text_);
  text_.clear();
  return text;
}

void CueText::remove_markup(std::string_view line) {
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
    } else if (c == '\\' && pos + 1 < line.size() &&
               (line[pos + 1] == 'N' || line[pos + 1] == 'h')) {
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

void CueText::end_piece() {
  if (!piece_.empty()) {
    if (!text_.empty()) {
      text_ += '\n';
    }
    text_ += piece_;
  }
  piece_.clear();
  space_pending_ = false;
}
