// Writes the public-suffix table the Windows build matches hosts against
// (src/http/public_suffix_rules.cpp) from the list in Debian's publicsuffix package, the data
// libpsl's built-in list comes from: every rule's name with its kinds (rule, wildcard,
// exception), sorted, and each name with a non-ASCII label also in its punycode form, as libpsl
// keeps both.
//   make_public_suffix_table LIST OUTPUT
#include <utf8proc.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr unsigned RULE = 1;
constexpr unsigned WILDCARD = 2;
constexpr unsigned EXCEPTION = 4;

// RFC 3492's parameters for IDNA.
constexpr unsigned BASE = 36;
constexpr unsigned T_MIN = 1;
constexpr unsigned T_MAX = 26;
constexpr unsigned SKEW = 38;
constexpr unsigned DAMP = 700;

unsigned adapt(unsigned delta, unsigned points, bool first) {
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  unsigned k = 0;
  while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
    delta /= BASE - T_MIN;
    k += BASE;
  }
  return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

char digit(unsigned d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
}

// RFC 3492's encoding of one label.
std::string punycode(const std::u32string& label) {
  std::string out;
  for (const char32_t c : label) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    }
  }
  const std::size_t basic = out.size();
  std::size_t handled = basic;
  if (basic > 0) {
    out.push_back('-');
  }
  char32_t n = 0x80;
  unsigned delta = 0;
  unsigned bias = 72;
  while (handled < label.size()) {
    char32_t m = 0x10FFFF;
    for (const char32_t c : label) {
      if (c >= n && c < m) {
        m = c;
      }
    }
    delta += (m - n) * static_cast<unsigned>(handled + 1);
    n = m;
    for (const char32_t c : label) {
      if (c < n) {
        ++delta;
      } else if (c == n) {
        unsigned q = delta;
        for (unsigned k = BASE;; k += BASE) {
          const unsigned t = k <= bias ? T_MIN : k >= bias + T_MAX ? T_MAX : k - bias;
          if (q < t) {
            break;
          }
          out.push_back(digit(t + (q - t) % (BASE - t)));
          q = (q - t) / (BASE - t);
        }
        out.push_back(digit(q));
        bias = adapt(delta, static_cast<unsigned>(handled + 1), handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

// `name` with each non-ASCII label as "xn--" and its punycode; empty for invalid UTF-8.
std::string to_ascii(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label = name.substr(start, dot - start);
    std::u32string code_points;
    bool ascii = true;
    for (std::size_t pos = 0; pos < label.size();) {
      utf8proc_int32_t c = 0;
      const utf8proc_ssize_t n =
          utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(label.data() + pos),
                           static_cast<utf8proc_ssize_t>(label.size() - pos), &c);
      if (n <= 0) {
        return {};
      }
      ascii = ascii && c < 0x80;
      code_points.push_back(static_cast<char32_t>(c));
      pos += static_cast<std::size_t>(n);
    }
    out += ascii ? std::string(label) : "xn--" + punycode(code_points);
    if (dot == std::string_view::npos) {
      return out;
    }
    out.push_back('.');
    start = dot + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_public_suffix_table LIST OUTPUT\n";
    return 2;
  }
  std::ifstream list(argv[1], std::ios::binary);
  if (!list) {
    std::cerr << "make_public_suffix_table: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<std::string, unsigned> kinds;
  std::string line;
  while (std::getline(list, line)) {
    // A rule is the first word of its line; comments start with "//".
    std::istringstream words(line);
    std::string rule;
    if (!(words >> rule) || rule.starts_with("//")) {
      continue;
    }
    unsigned kind = RULE;
    if (rule.starts_with("!")) {
      kind = EXCEPTION;
      rule.erase(0, 1);
    } else if (rule.starts_with("*.")) {
      kind = WILDCARD;
      rule.erase(0, 2);
    }
    const std::string ascii = to_ascii(rule);
    if (ascii.empty()) {
      std::cerr << "make_public_suffix_table: invalid UTF-8 in rule " << rule << "\n";
      return 1;
    }
    kinds[rule] |= kind;
    kinds[ascii] |= kind;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << "// Made by tools/make_public_suffix_table from " << argv[1] << "; not to be edited.\n";
  out << "constexpr PublicSuffixRule PUBLIC_SUFFIX_RULES[] = {\n";
  for (const auto& [name, kind] : kinds) {
    out << "    {\"" << name << "\", " << kind << "},\n";
  }
  out << "};\n";
  out.close();
  if (!out) {
    std::cerr << "make_public_suffix_table: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
