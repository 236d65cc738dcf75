#include "platform/dotenv.hpp"

#include <optional>

#include "util/text.hpp"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
}

void skip_blanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_blank(text[pos])) {
    ++pos;
  }
}

std::size_t next_line(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find('\n', pos);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// "export" is a prefix only when a name follows it; "export=1" names a variable "export".
void skip_export_prefix(std::string_view text, std::size_t& pos) {
  constexpr std::string_view EXPORT = "export";
  if (text.substr(pos, EXPORT.size()) != EXPORT) {
    return;
  }
  std::size_t after = pos + EXPORT.size();
  if (after >= text.size() || !is_blank(text[after])) {
    return;
  }
  skip_blanks(text, after);
  if (after < text.size() && is_name_start(text[after])) {
    pos = after;
  }
}

// Reads a quoted value starting at its opening quote, which may run over line breaks; absent when
// the quote never closes.
std::optional<std::string> read_quoted(std::string_view text, std::size_t& pos) {
  const char quote = text[pos++];
  std::string value;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == quote) {
      return value;
    }
    if (c != '\\' || quote != '"' || pos >= text.size()) {
      value.push_back(c);
      continue;
    }
    const char escaped = text[pos++];
    switch (escaped) {
      case 'n':
        value.push_back('\n');
        break;
      case 't':
        value.push_back('\t');
        break;
      case '"':
      case '\\':
        value.push_back(escaped);
        break;
      default:
        value.push_back('\\');
        value.push_back(escaped);
    }
  }
  return std::nullopt;
}

// `raw` is the rest of the line after "="; a "#" right behind white space starts a comment, so
// "b#c" keeps its "#".
std::string unquoted_value(std::string_view raw) {
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '#' && is_blank(raw[i - 1])) {
      raw = raw.substr(0, i);
      break;
    }
  }
  return std::string(trim_white_space(raw));
}

// Parses the entry whose line starts at `pos` and moves `pos` to the line after it. Absent for
// blank, comment and malformed lines, leaving `pos` anywhere.
std::optional<DotenvEntry> parse_entry(std::string_view text, std::size_t& pos) {
  skip_blanks(text, pos);
  skip_export_prefix(text, pos);
  const std::size_t name_begin = pos;
  if (pos >= text.size() || !is_name_start(text[pos])) {
    return std::nullopt;
  }
  while (pos < text.size() && is_name_char(text[pos])) {
    ++pos;
  }
  DotenvEntry entry{std::string(text.substr(name_begin, pos - name_begin)), ""};
  skip_blanks(text, pos);
  if (pos >= text.size() || text[pos] != '=') {
    return std::nullopt;
  }
  const std::size_t raw_begin = ++pos;
  skip_blanks(text, pos);
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    std::optional<std::string> value = read_quoted(text, pos);
    if (!value) {
      return std::nullopt;
    }
    skip_blanks(text, pos);
    if (pos < text.size() && text[pos] != '\n' && text[pos] != '#') {
      return std::nullopt;
    }
    entry.value = std::move(*value);
  } else {
    const std::size_t line_end = text.find('\n', raw_begin);
    entry.value = unquoted_value(text.substr(raw_begin, line_end - raw_begin));
  }
  pos = next_line(text, pos);
  return entry;
}

}  // namespace

std::vector<DotenvEntry> parse_dotenv(std::string_view text) {
  if (text.starts_with(BYTE_ORDER_MARK)) {
    text.remove_prefix(BYTE_ORDER_MARK.size());
  }
  const std::string lines = normalize_line_ends(text);
  std::vector<DotenvEntry> entries;
  std::size_t pos = 0;
  while (pos < lines.size()) {
    std::size_t next = pos;
    if (std::optional<DotenvEntry> entry = parse_entry(lines, next)) {
      entries.push_back(std::move(*entry));
      pos = next;
    } else {
      // Resume on the line after the failed one, so an unclosed quote loses only its own line.
      pos = next_line(lines, pos);
    }
  }
  return entries;
}
