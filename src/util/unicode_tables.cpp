/*
 * Looks up a character's properties by binary search in a sorted table of ranges, whose characters
 * share one category, width and pair of case offsets.
 */
#include <algorithm>
#include <iterator>

#include "util/unicode.hpp"

namespace {

struct UnicodeProperties {
  unsigned char category;
  unsigned char width;
  // Added to the code point, so one range serves a run of letters: +32 takes 'A' (65) to 'a' (97),
  // and 0 changes nothing.
  int lower_offset;
  int fold_offset;
};

// Holds no end: a range runs up to the next one's `first`, so the entries must ascend.
struct UnicodeRange {
  char32_t first;
  UnicodeProperties properties;
};

// Made at build time by tools/make_unicode_table, from the utf8proc the Linux build uses.
#include "unicode_table.inc"

const UnicodeProperties& properties_of(char32_t c) {
  // Without this, such a value would get the last range's properties.
  if (c > 0x10FFFF) {
    return PROPERTIES_BEYOND_UNICODE;
  }
  // Finds the first range that starts past `c`; the one before it holds `c`, even when `c` equals
  // its `first`.
  const auto after =
      std::upper_bound(std::begin(UNICODE_RANGES), std::end(UNICODE_RANGES), c,
                       [](char32_t code, const UnicodeRange& range) { return code < range.first; });
  return std::prev(after)->properties;  // the first range starts at U+0000
}

}  // namespace

UnicodeCategory unicode_category(char32_t c) {
  return static_cast<UnicodeCategory>(properties_of(c).category);
}

int display_width(char32_t c) {
  return properties_of(c).width;
}

char32_t lower_case(char32_t c) {
  return static_cast<char32_t>(static_cast<int>(c) + properties_of(c).lower_offset);
}

char32_t case_fold(char32_t c) {
  return static_cast<char32_t>(static_cast<int>(c) + properties_of(c).fold_offset);
}
