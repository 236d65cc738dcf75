// How transcript text is put together from subtitle lines and cues: scripts written without spaces
// between words are joined without one, everything else with one space; cues of such scripts
// without punctuation between them are kept apart by a full-width space.
#pragma once
#include <optional>
#include <string>
#include <string_view>

/// True for Han (with radicals and strokes), Hiragana, Katakana, Bopomofo, CJK punctuation and
/// symbols, and full-width and half-width forms. Hangul is left out: Korean puts spaces between
/// words, so a line break there stands for one.
bool is_cjk(char32_t c);

/// The last code point of `text`; absent when `text` is empty or does not end in valid UTF-8.
std::optional<char32_t> last_code_point(std::string_view text);

/// Appends `piece` to `text`: directly when either is empty, when the last character of `text`
/// and the first of `piece` are both CJK, or when either is CJK punctuation (full-width forms
/// among them); otherwise after one space.
void append_joined(std::string& text, std::string_view piece);

/// Appends the text of a new cue to `text`: as append_joined, but with a full-width space
/// (U+3000) between a CJK letter or digit and another, where captions without punctuation leave
/// two phrases with nothing between them.
void append_cue_text(std::string& text, std::string_view piece);
