// UTF-8 text helpers every subsystem shares: the program's white-space set, trimming and splitting,
// validation and repair of UTF-8, and line-end normalisation.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// U+FFFD in UTF-8: what stands in for bytes that are not text.
inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

/// U+FEFF in UTF-8 at the start of a text: a byte-order mark, not part of the text.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

/// True for the characters this program treats as white space: tab to carriage return, U+001C to
/// U+001F, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

/// '0' to '9' only, whatever the locale (std::isdigit asks it, and takes no negative char).
constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

/// Decodes the code point starting at `pos` and moves `pos` past it; absent (and `pos` unchanged)
/// for a byte sequence that is not valid UTF-8.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t c);

/// Appends `c` as the shortest of \xhh, \uhhhh and \Uhhhhhhhh (lower-case hex digits) that holds
/// it: how messages show a character that must not reach the console or a quoted value raw.
void append_code_point_escape(std::string& out, char32_t c);

/// Appends `c` as \t, \n or \r and gives true for tab, line feed and carriage return; false, with
/// nothing appended, for any other character.
bool append_line_break_escape(std::string& out, char32_t c);

/// Calls `visit(c, begin, end)` for each code point of `text` in order, where `begin` and `end`
/// bound its bytes; a byte that is not part of valid UTF-8 comes alone, with `c` absent.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      ++pos;
    }
    visit(c, begin, pos);
  }
}

/// The position after the run of code points from `pos` for which `keep` holds; an invalid
/// sequence ends the run.
template <typename Predicate>
std::size_t skip_code_points(std::string_view text, std::size_t pos, Predicate keep) {
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::optional<char32_t> c = next_code_point(text, next);
    if (!c || !keep(*c)) {
      break;
    }
    pos = next;
  }
  return pos;
}

inline std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  return skip_code_points(text, pos, is_white_space);
}

/// `text` without white space at either end. Bytes of invalid UTF-8 count as other characters and
/// stay as they are.
std::string_view trim_white_space(std::string_view text);

/// The parts of `text` between runs of white space, empty parts dropped; invalid bytes stay in
/// their parts.
std::vector<std::string_view> split_white_space(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every invalid UTF-8 sequence left out.
std::string drop_invalid_utf8(std::string_view bytes);

/// `bytes` with each byte that is not part of valid UTF-8 written as "\xNN": a file name of any
/// bytes stays recognisable in a message, where U+FFFD would hide which byte it was.
std::string escape_invalid_utf8(std::string_view bytes);

/// `text` with each line feed that no carriage return precedes written as CR LF, as Windows ends
/// lines; a CR LF already there stays one. `after_cr` says whether what came before `text` ended
/// in a carriage return, and is left saying it of `text`, for a text converted in pieces.
std::string to_crlf_line_ends(std::string_view text, bool& after_cr);

/// Every CR LF pair and every lone CR becomes one LF.
std::string normalize_line_ends(std::string_view text);

/// `text` with the ASCII letters lower-cased; every other byte as it is.
std::string ascii_lower(std::string_view text);

/// `text` cut to at most `max_bytes` bytes, never inside a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

/// The most bytes of a piece of outside text, or of a library's message, that a line quotes: an
/// id, URL or error text longer than this is no use to read, and a 47 MB line once was.
inline constexpr std::size_t MAX_QUOTED_BYTES = 1000;

/// `text` as a line quotes it: whole when it has at most `max_bytes` bytes, else cut (never inside
/// a UTF-8 sequence) and ended with "…" to at most `max_bytes` bytes in all.
std::string excerpt(std::string_view text, std::size_t max_bytes = MAX_QUOTED_BYTES);

/// `text` with every line feed and carriage return made a space, for a one-line message.
std::string one_line(std::string_view text);

/// A size for messages: "64 MiB" or "16 KiB" when it divides, else "N bytes".
std::string size_text(std::size_t bytes);

/// Full Unicode lower-casing of UTF-8 text (not only ASCII letters).
std::string to_lower_utf8(std::string_view text);

/// UTF-8 text with every character case-folded (case_fold): two texts that differ only in letter
/// case give the same. Bytes of invalid UTF-8 stay as they are.
std::string fold_case_utf8(std::string_view text);
