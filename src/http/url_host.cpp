#include "http/url_host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "http/idna.hpp"
#include "http/query.hpp"
#include "util/text.hpp"

namespace {

constexpr int END = -1;  // the end of the text, as the parsers see it

bool is_hex_digit(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(int c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(dot + 1);
  }
}

// One number of an IPv4 address: decimal, "0x" hexadecimal or "0" octal; past 2^32 it stays
// 2^32, which every check refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const bool fits = radix == 16   ? is_hex_digit(c)
                      : radix == 10 ? is_ascii_digit(c)
                                    : c >= '0' && c <= '7';
    if (!fits) {
      return std::nullopt;
    }
    value = std::min<std::uint64_t>(value * radix + hex_value(c), std::uint64_t{1} << 32);
  }
  return value;
}

// Whether a host name is to be read as an IPv4 address: its last label (a final dot aside) is a
// number.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_on_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) {
      return false;
    }
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) {
    return true;
  }
  return ipv4_number(last).has_value();
}

// "0x7f.1", "127.1", "1.2.3.4." and the rest of the forms browsers read, written as four decimal
// numbers; absent for a number out of range.
std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_on_dots(host);
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = ipv4_number(part);
    if (!number) {
      return std::nullopt;
    }
    numbers.push_back(*number);
  }
  const std::size_t count = numbers.size();
  if (std::any_of(numbers.begin(), numbers.end() - 1, [](std::uint64_t n) { return n > 255; }) ||
      numbers.back() >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return std::nullopt;
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

using Ipv6Address = std::array<std::uint16_t, 8>;

// An IPv6 address as written between brackets, "::" and an IPv4 tail allowed; no zone.
std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&text](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : END;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') {
      return std::nullopt;
    }
    p += 2;
    compress = ++piece;
  }
  while (at(p) != END) {
    if (piece == 8) {
      return std::nullopt;
    }
    if (at(p) == ':') {
      if (compress != -1) {
        return std::nullopt;
      }
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0;
    std::size_t length = 0;
    while (length < 4 && is_hex_digit(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0 || piece > 6) {
        return std::nullopt;
      }
      p -= length;
      int numbers_seen = 0;
      while (at(p) != END) {
        if (numbers_seen > 0) {
          if (at(p) != '.' || numbers_seen >= 4) {
            return std::nullopt;
          }
          ++p;
        }
        if (!is_ascii_digit(at(p))) {
          return std::nullopt;
        }
        int number = -1;
        while (is_ascii_digit(at(p))) {
          if (number == 0) {
            return std::nullopt;  // no leading zeros
          }
          number = (number < 0 ? 0 : number * 10) + (at(p) - '0');
          if (number > 255) {
            return std::nullopt;
          }
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + number);
        if (++numbers_seen % 2 == 0) {
          ++piece;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (at(p) == ':') {
      if (at(++p) == END) {
        return std::nullopt;
      }
    } else if (at(p) != END) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    for (int swaps = piece - compress, last = 7; last != 0 && swaps > 0; --last, --swaps) {
      std::swap(address[last], address[compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal, the first longest run of two or more zero pieces as "::".
std::string ipv6_text(const Ipv6Address& address) {
  int compress = -1;
  int longest = 1;
  for (int i = 0; i < 8;) {
    int run = 0;
    while (i + run < 8 && address[i + run] == 0) {
      ++run;
    }
    if (run > longest) {
      longest = run;
      compress = i;
    }
    i += std::max(run, 1);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += longest - 1;
      continue;
    }
    std::string piece;
    for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4) {
      piece.insert(piece.begin(), HEX[value & 0x0F]);
    }
    out += piece;
    if (i != 7) {
      out += ':';
    }
  }
  return out;
}

// What no host name may hold once in ASCII.
bool is_forbidden_in_domain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// The ASCII form of a host name, as browsers take it (UTS 46 ToASCII). A name in ASCII with no
// "xn--" label needs nothing but lower case, and no library.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string lower = ascii_lower(domain);
  const std::vector<std::string_view> labels = split_on_dots(lower);
  if (ascii && std::none_of(labels.begin(), labels.end(),
                            [](std::string_view label) { return label.starts_with("xn--"); })) {
    return lower;
  }
  return idna_to_ascii(ascii ? lower : domain);
}

}  // namespace

std::optional<std::string> parse_host(std::string_view text) {
  if (text.starts_with('[')) {
    if (!text.ends_with(']')) {
      return std::nullopt;
    }
    const std::optional<Ipv6Address> address = parse_ipv6(text.substr(1, text.size() - 2));
    if (!address) {
      return std::nullopt;
    }
    std::string host = "[";
    host += ipv6_text(*address);
    return host += ']';
  }
  const std::string domain = percent_decode(text);
  if (!is_valid_utf8(domain)) {
    return std::nullopt;  // a browser reads such bytes as U+FFFD, which IDNA refuses
  }
  const std::optional<std::string> ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty() ||
      std::any_of(ascii->begin(), ascii->end(), is_forbidden_in_domain)) {
    return std::nullopt;
  }
  return ends_in_number(*ascii) ? parse_ipv4(*ascii) : ascii;
}
