#include <utf8proc.h>

#include "util/unicode.hpp"

static_assert(static_cast<int>(UnicodeCategory::Nd) == UTF8PROC_CATEGORY_ND);
static_assert(static_cast<int>(UnicodeCategory::Zs) == UTF8PROC_CATEGORY_ZS);
static_assert(static_cast<int>(UnicodeCategory::Co) == UTF8PROC_CATEGORY_CO);

UnicodeCategory unicode_category(char32_t c) {
  return static_cast<UnicodeCategory>(utf8proc_category(static_cast<utf8proc_int32_t>(c)));
}

int display_width(char32_t c) {
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

char32_t lower_case(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t case_fold(char32_t c) {
  // utf8proc folds fully ("ß" to "ss"); where that gives several code points, the simple folding
  // is the lower-case letter, but for "İ", which has none.
  constexpr char32_t CAPITAL_I_WITH_DOT = 0x0130;
  utf8proc_int32_t folded[4];
  int boundary = 0;
  const utf8proc_ssize_t count = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded,
                                                         4, UTF8PROC_CASEFOLD, &boundary);
  if (count == 1) {
    return static_cast<char32_t>(folded[0]);
  }
  return count > 1 && c != CAPITAL_I_WITH_DOT ? lower_case(c) : c;
}
