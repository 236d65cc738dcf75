// Writes the Unicode table the Windows build answers from (src/util/unicode_tables.cpp): every
// run of code points with the same general category, display width, lower-case and case-folding
// offsets, as the Linux build answers them from utf8proc on this host, so that both builds answer
// alike. Checks the table it made
// against utf8proc for every code point before writing it.
//   make_unicode_table OUTPUT
#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "util/unicode.hpp"

namespace {

constexpr int LAST_CODE_POINT = 0x10FFFF;

struct Properties {
  int category;
  int width;
  int lower_offset;
  int fold_offset;
  bool operator==(const Properties&) const = default;
};

struct Range {
  int first;
  Properties properties;
};

Properties properties_of(int c) {
  const char32_t code = static_cast<char32_t>(c);
  return {static_cast<int>(unicode_category(code)), display_width(code),
          static_cast<int>(lower_case(code)) - c, static_cast<int>(case_fold(code)) - c};
}

// The same search unicode_tables.cpp makes.
const Properties& look_up(const std::vector<Range>& ranges, int c) {
  const auto after =
      std::upper_bound(ranges.begin(), ranges.end(), c,
                       [](int code, const Range& range) { return code < range.first; });
  return std::prev(after)->properties;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_unicode_table OUTPUT\n";
    return 2;
  }
  std::vector<Range> ranges;
  for (int c = 0; c <= LAST_CODE_POINT; ++c) {
    const Properties properties = properties_of(c);
    if (ranges.empty() || !(ranges.back().properties == properties)) {
      ranges.push_back({c, properties});
    }
  }
  for (int c = 0; c <= LAST_CODE_POINT; ++c) {
    if (!(look_up(ranges, c) == properties_of(c))) {
      std::cerr << "make_unicode_table: the table is wrong at U+" << std::hex << c << "\n";
      return 1;
    }
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made by tools/make_unicode_table from utf8proc " << utf8proc_version() << " (Unicode "
      << utf8proc_unicode_version() << "); not to be edited.\n";
  out << "// First code point, general category, display width, lower case and case folding minus "
         "the code point.\n";
  const Properties beyond = properties_of(LAST_CODE_POINT + 1);
  out << "constexpr UnicodeProperties PROPERTIES_BEYOND_UNICODE = {" << beyond.category << ", "
      << beyond.width << ", " << beyond.lower_offset << ", " << beyond.fold_offset << "};\n";
  out << "constexpr UnicodeRange UNICODE_RANGES[] = {\n";
  for (const Range& range : ranges) {
    char line[80];
    std::snprintf(line, sizeof line, "    {0x%06X, {%d, %d, %d, %d}},\n", range.first,
                  range.properties.category, range.properties.width, range.properties.lower_offset,
                  range.properties.fold_offset);
    out << line;
  }
  out << "};\n";
  out.close();
  if (!out) {
    std::cerr << "make_unicode_table: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cerr << "make_unicode_table: " << ranges.size() << " ranges\n";
  return 0;
}
