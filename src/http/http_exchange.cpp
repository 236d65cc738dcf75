/*
 * Sorts an answer's header lines, given one at a time in the order received, into the fields the
 * session reads.
 */
#include "http/http_exchange.hpp"

#include "util/text.hpp"

void take_header_line(std::string_view line, ExchangeAnswer& answer) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    answer.location.reset();
    answer.content_type.clear();
    answer.set_cookies.clear();
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return;
  }
  const std::string name = ascii_lower(line.substr(0, colon));
  const auto value = [&] { return trim_white_space(line.substr(colon + 1)); };
  if (name == "set-cookie") {
    answer.set_cookies.emplace_back(value());
  } else if (name == "location") {
    // Of repeated headers, the first Location stays, while a later Content-Type replaces the
    // earlier one.
    if (!answer.location) {
      answer.location.emplace(value());
    }
  } else if (name == "content-type") {
    answer.content_type = value();
  }
}
