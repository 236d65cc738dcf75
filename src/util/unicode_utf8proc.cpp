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
