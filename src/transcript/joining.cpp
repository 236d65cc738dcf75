#include "transcript/joining.hpp"

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range CJK_RANGES[] = {
    {0x2E80, 0x2FDF},    // CJK and Kangxi radicals
    {0x2FF0, 0x303F},    // ideographic description, CJK symbols and punctuation
    {0x3040, 0x312F},    // Hiragana, Katakana, Bopomofo
    {0x3190, 0x33FF},    // Kanbun, strokes, Katakana extensions, enclosed and compatibility signs
    {0x3400, 0x4DBF},    // ideographs, extension A
    {0x4E00, 0x9FFF},    // unified ideographs
    {0xF900, 0xFAFF},    // compatibility ideographs
    {0xFE10, 0xFE1F},    // vertical forms
    {0xFE30, 0xFE4F},    // compatibility forms
    {0xFF00, 0xFF9F},    // full-width forms, half-width punctuation and Katakana
    {0xFFE0, 0xFFEF},    // full-width and half-width signs
    {0x1B000, 0x1B16F},  // kana supplement and extensions
    {0x20000, 0x3FFFF},  // ideographs of the supplementary planes
};

constexpr std::string_view IDEOGRAPHIC_SPACE = "\u3000";

// A CJK character that is part of a word: no punctuation mark, symbol or space.
bool is_cjk_word_character(char32_t c) {
  if (!is_cjk(c)) {
    return false;
  }
  switch (unicode_category(c)) {
    case UnicodeCategory::Lu:
    case UnicodeCategory::Ll:
    case UnicodeCategory::Lt:
    case UnicodeCategory::Lm:
    case UnicodeCategory::Lo:
    case UnicodeCategory::Nd:
    case UnicodeCategory::Nl:
    case UnicodeCategory::No:
      return true;
    default:
      return false;
  }
}

bool is_cjk_punctuation(char32_t c) {
  return is_cjk(c) && !is_cjk_word_character(c);
}

}  // namespace

bool is_cjk(char32_t c) {
  if (c < CJK_RANGES[0].first) {
    return false;
  }
  for (const Range& range : CJK_RANGES) {
    if (c >= range.first && c <= range.last) {
      return true;
    }
  }
  return false;
}

std::optional<char32_t> last_code_point(std::string_view text) {
  // A UTF-8 sequence is at most four bytes: step back over at most three continuation bytes.
  std::size_t begin = text.size();
  for (int i = 0; i < 4 && begin > 0; ++i) {
    --begin;
    if ((static_cast<unsigned char>(text[begin]) & 0xC0) != 0x80) {
      break;
    }
  }
  std::size_t pos = begin;
  const std::optional<char32_t> c = next_code_point(text, pos);
  if (!c || pos != text.size()) {
    return std::nullopt;
  }
  return c;
}

void append_joined(std::string& text, std::string_view piece) {
  if (piece.empty()) {
    return;
  }
  if (!text.empty()) {
    std::size_t pos = 0;
    const std::optional<char32_t> first = next_code_point(piece, pos);
    const std::optional<char32_t> last = last_code_point(text);
    // Full-width punctuation carries its own space, next to Latin text too.
    const bool joined = first && last &&
                        ((is_cjk(*first) && is_cjk(*last)) || is_cjk_punctuation(*first) ||
                         is_cjk_punctuation(*last));
    if (!joined) {
      text += ' ';
    }
  }
  text += piece;
}

void append_cue_text(std::string& text, std::string_view piece) {
  if (!text.empty() && !piece.empty()) {
    std::size_t pos = 0;
    const std::optional<char32_t> first = next_code_point(piece, pos);
    const std::optional<char32_t> last = last_code_point(text);
    if (first && last && is_cjk_word_character(*first) && is_cjk_word_character(*last)) {
      text += IDEOGRAPHIC_SPACE;
      text += piece;
      return;
    }
  }
  append_joined(text, piece);
}
