#include "run/web_archive.hpp"

#include <algorithm>
#include <cstdint>

#include "catalogue/course_page.hpp"
#include "http/body.hpp"
#include "util/text.hpp"

namespace {

// How far into a page its meta charset is looked for; browsers look as far (1024 bytes) and
// saved pages put it near the top.

struct PartHeaders {
  std::string content_type;
  std::string transfer_encoding;
  std::string location;           // Content-Location
  std::string snapshot_location;  // Snapshot-Content-Location, in the archive's own headers
};

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The line at `pos` without its line end; moves `pos` past the line end.
std::string_view next_line(std::string_view text, std::size_t& pos) {
  const std::size_t end = std::min(text.find('\n', pos), text.size());
  std::string_view line = text.substr(pos, end - pos);
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  pos = end == text.size() ? end : end + 1;
  return line;
}

// The headers from `pos` up to the first blank line, folded lines joined; `pos` ends after it.
PartHeaders read_headers(std::string_view text, std::size_t& pos) {
  PartHeaders headers;
  std::string* last = nullptr;
  while (pos < text.size()) {
    const std::string_view line = next_line(text, pos);
    if (line.empty()) {
      break;
    }
    if ((line.front() == ' ' || line.front() == '\t') && last != nullptr) {
      last->append(" ").append(trim_ascii(line));
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::string name = colon == std::string_view::npos
                                 ? std::string()
                                 : ascii_lower(trim_ascii(line.substr(0, colon)));
    last = name == "content-type"                ? &headers.content_type
           : name == "content-transfer-encoding" ? &headers.transfer_encoding
           : name == "content-location"          ? &headers.location
           : name == "snapshot-content-location" ? &headers.snapshot_location
                                                 : nullptr;
    if (last != nullptr) {
      *last = std::string(trim_ascii(line.substr(colon + 1)));
    }
  }
  return headers;
}

// An address from a header: a long one may be folded over lines, and none holds white space.
std::string address_of(std::string_view value) {
  std::string address;
  for (const std::string_view part : split_white_space(value)) {
    address.append(part);
  }
  return address.size() > MAX_PAGE_ADDRESS_BYTES ? std::string() : address;
}

// "text/html" of "Text/HTML; charset=gbk".
std::string media_type(std::string_view content_type) {
  return ascii_lower(trim_ascii(content_type.substr(0, content_type.find(';'))));
}

// The value of the parameter `name` in a header value or tag (`boundary="x"`, `charset=gbk`),
// unquoted; empty when it has none.
std::string parameter(std::string_view text, std::string_view name) {
  const std::string lower = ascii_lower(text);
  const std::string key = std::string(name) + "=";
  for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
    const char before = at == 0 ? ';' : lower[at - 1];
    if (before != ';' && before != ' ' && before != '\t' && before != '"' && before != '\'') {
      continue;
    }
    std::size_t start = at + key.size();
    if (start < text.size() && (text[start] == '"' || text[start] == '\'')) {
      const std::size_t end = text.find(text[start], start + 1);
      return std::string(text.substr(
          start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    }
    const std::size_t end = text.find_first_of("; \t\"'/>", start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return {};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

std::string decode_quoted_printable(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '=') {
      out.push_back(body[i]);
      continue;
    }
    // "=" at a line's end joins it to the next (a soft line break); at the very end, to nothing.
    std::size_t after = i + 1;
    while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) {
      ++after;
    }
    if (after == body.size()) {
      break;
    }
    if (body[after] == '\r' || body[after] == '\n') {
      i = body[after] == '\r' && after + 1 < body.size() && body[after + 1] == '\n' ? after + 1
                                                                                    : after;
      continue;
    }
    const int high = i + 1 < body.size() ? hex_value(body[i + 1]) : -1;
    const int low = i + 2 < body.size() ? hex_value(body[i + 2]) : -1;
    if (high < 0 || low < 0) {
      out.push_back('=');  // not an escape: kept as written
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Line breaks and anything else outside the alphabet are skipped; "=" ends the data.
std::string decode_base64(std::string_view body) {
  std::string out;
  out.reserve(body.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : body) {
    if (c == '=') {
      break;
    }
    const int value = base64_value(c);
    if (value < 0) {
      continue;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

std::string decoded_page(std::string_view body, const PartHeaders& headers,
                         const ConversionLimits& limits) {
  const std::string encoding = ascii_lower(headers.transfer_encoding);
  std::string bytes = encoding == "quoted-printable" ? decode_quoted_printable(body)
                      : encoding == "base64"         ? decode_base64(body)
                                                     : std::string(body);
  const std::string charset = parameter(headers.content_type, "charset");
  // With no charset named, decode_body takes the one a <meta> near the top names, as for any page.
  return decode_body(std::move(bytes),
                     charset.empty() ? "text/html" : "text/html; charset=" + charset, limits)
      .text;
}

}  // namespace

bool is_web_archive(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  }
  const std::string_view start = trim_white_space(bytes.substr(0, 64));
  if (start.empty() || start.front() == '<') {
    return false;
  }
  std::size_t pos = 0;
  const std::string type = media_type(read_headers(bytes, pos).content_type);
  return type.starts_with("multipart/") || type == "text/html";
}

std::optional<WebArchivePage> web_archive_page(std::string_view bytes,
                                               const ConversionLimits& limits) {
  std::size_t pos = 0;
  const PartHeaders top = read_headers(bytes, pos);
  const std::string type = media_type(top.content_type);
  const auto page = [&](std::string_view body, const PartHeaders& headers) {
    const std::string& location =
        !headers.location.empty() ? headers.location : top.snapshot_location;
    return WebArchivePage{decoded_page(body, headers, limits), address_of(location)};
  };
  if (type == "text/html") {
    return page(bytes.substr(pos), top);
  }
  const std::string boundary = parameter(top.content_type, "boundary");
  if (!type.starts_with("multipart/") || boundary.empty()) {
    return std::nullopt;
  }
  const std::string delimiter = "--" + boundary;
  // Each part starts on the line after a delimiter line and ends before the line end in front of
  // the next one.
  while (pos < bytes.size()) {
    const std::string_view line = next_line(bytes, pos);
    if (!line.starts_with(delimiter) || line.substr(delimiter.size()).starts_with("--")) {
      continue;
    }
    const PartHeaders headers = read_headers(bytes, pos);
    std::size_t end = bytes.find("\n" + delimiter, pos);
    end = end == std::string_view::npos ? bytes.size() : end;
    std::string_view body = bytes.substr(pos, end - pos);
    if (body.ends_with('\r')) {
      body.remove_suffix(1);
    }
    if (media_type(headers.content_type) == "text/html") {
      return page(body, headers);
    }
    pos = end == bytes.size() ? end : end + 1;
  }
  return std::nullopt;
}
