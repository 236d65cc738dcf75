#include "util/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string code_point_name(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// The same rows on Linux (utf8proc) and on Windows (the generated table).
TEST(Unicode, AnswersAsUtf8procDoes) {
  struct Case {
    char32_t c;
    UnicodeCategory category;
    int width;
    char32_t lower;
  };
  const Case cases[] = {
      {U'7', UnicodeCategory::Nd, 1, U'7'},
      {U'\u0663', UnicodeCategory::Nd, 1, U'\u0663'},          // Arabic-Indic three
      {U'\uFF17', UnicodeCategory::Nd, 2, U'\uFF17'},          // fullwidth seven
      {U'\U0001D7D9', UnicodeCategory::Nd, 1, U'\U0001D7D9'},  // mathematical double-struck one
      {U'\u00BD', UnicodeCategory::No, 1, U'\u00BD'},
      {U'\u216B', UnicodeCategory::Nl, 1, U'\u217B'},  // Roman numeral twelve
      {U' ', UnicodeCategory::Zs, 1, U' '},
      {U'\u00A0', UnicodeCategory::Zs, 1, U'\u00A0'},
      {U'\u3000', UnicodeCategory::Zs, 2, U'\u3000'},
      {U'\u2028', UnicodeCategory::Zl, 0, U'\u2028'},
      {U'\u2029', UnicodeCategory::Zp, 0, U'\u2029'},
      {U'\u0007', UnicodeCategory::Cc, 0, U'\u0007'},
      {U'\u200B', UnicodeCategory::Cf, 0, U'\u200B'},
      {0xD800, UnicodeCategory::Cs, 0, 0xD800},
      {U'\uE000', UnicodeCategory::Co, 1, U'\uE000'},
      {U'\u0378', UnicodeCategory::Cn, 1, U'\u0378'},  // unassigned
      {0x10FFFF, UnicodeCategory::Cn, 1, 0x10FFFF},
      {U'A', UnicodeCategory::Lu, 1, U'a'},
      {U'\u00C4', UnicodeCategory::Lu, 1, U'\u00E4'},
      {U'\u03A3', UnicodeCategory::Lu, 1, U'\u03C3'},  // capital sigma
      {U'\u0414', UnicodeCategory::Lu, 1, U'\u0434'},
      {U'\u0130', UnicodeCategory::Lu, 1, U'i'},       // the simple mapping: one code point
      {U'\u01C5', UnicodeCategory::Lt, 1, U'\u01C6'},  // title-case Dž
      {U'\u1E9E', UnicodeCategory::Lu, 1, U'\u00DF'},
      {U'\U00010400', UnicodeCategory::Lu, 1, U'\U00010428'},  // Deseret
      {U'\uFF21', UnicodeCategory::Lu, 2, U'\uFF41'},          // fullwidth A
      {U'a', UnicodeCategory::Ll, 1, U'a'},
      {U'\u4E2D', UnicodeCategory::Lo, 2, U'\u4E2D'},  // 中
      {U'\U00020000', UnicodeCategory::Lo, 2, U'\U00020000'},
      {U'\u0301', UnicodeCategory::Mn, 0, U'\u0301'},
      {U'\U0001F600', UnicodeCategory::So, 2, U'\U0001F600'},
      {U'\u20AC', UnicodeCategory::Sc, 1, U'\u20AC'},
      {U'\u300A', UnicodeCategory::Ps, 2, U'\u300A'},  // 《
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(code_point_name(c.c));
    EXPECT_EQ(unicode_category(c.c), c.category);
    EXPECT_EQ(display_width(c.c), c.width);
    EXPECT_EQ(lower_case(c.c), c.lower);
  }
}

// Simple case folding, where it differs from lower-casing too; the same on both builds.
TEST(Unicode, FoldsCaseAsUnicodeSimpleFoldingDoes) {
  struct Case {
    char32_t c;
    char32_t folded;
  };
  const Case cases[] = {
      {U'A', U'a'},
      {U'a', U'a'},
      {U'\u00DF', U'\u00DF'},  // ß: full folding makes "ss", simple folding leaves it
      {U'\u1E9E', U'\u00DF'},  // capital sharp s
      {U'\u03C2', U'\u03C3'},  // final sigma
      {U'\u017F', U's'},       // long s
      {U'\u00B5', U'\u03BC'},  // micro sign
      {U'\u212A', U'k'},       // Kelvin sign
      {U'\u0130', U'\u0130'},  // İ has no simple folding
      {U'\uAB70', U'\u13A0'},  // Cherokee folds to its capitals
      {U'\u1F88', U'\u1F80'},
      {U'\u4E2D', U'\u4E2D'},
      {U'\U00010400', U'\U00010428'},
      {0xD800, 0xD800},
      {0x110000, 0x110000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(code_point_name(c.c));
    EXPECT_EQ(case_fold(c.c), c.folded);
  }
}

}  // namespace
