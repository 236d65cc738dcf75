#include "transcript/timing_line.hpp"

#include <algorithm>
#include <cstdint>

#include "util/text.hpp"

namespace {

using std::chrono::milliseconds;

// More hour digits than this would overflow the millisecond count.
constexpr int MAX_HOUR_DIGITS = 9;
constexpr int MAX_FIELD_DIGITS = 3;
// A fraction's first three digits are milliseconds; further ones are read and ignored.
constexpr int MAX_FRACTION_DIGITS = 9;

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

// A side of an arrow that was meant as a time: a word that begins with a digit and holds a ':'.
bool looks_like_time(std::string_view side) {
  const std::string_view word = side.substr(0, side.find_first_of(" \t"));
  return !word.empty() && is_ascii_digit(word[0]) && word.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<Timing> read_timing_line(std::string_view line) {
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
