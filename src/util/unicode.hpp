// The Unicode character properties the program asks about. Linux answers from utf8proc; Windows
// from tables a host program writes with the same utf8proc at build time, so both give the same
// answers (unicode_utf8proc.cpp, unicode_tables.cpp).
#pragma once

/// The general categories, in utf8proc's order.
enum class UnicodeCategory : unsigned char {
  Cn,  // unassigned
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
};

UnicodeCategory unicode_category(char32_t c);

/// The columns `c` takes on a terminal: 0 (combining and control characters), 1, or 2 (wide East
/// Asian characters).
int display_width(char32_t c);

/// The simple (one to one) lower-case mapping of `c`; `c` itself when it has none.
char32_t lower_case(char32_t c);

/// The simple (one to one) case folding of `c`: the form in which texts that differ only in
/// letter case are the same ("ß" and "ẞ", "σ" and "ς", "k" and the Kelvin sign); `c` itself when
/// it has none.
char32_t case_fold(char32_t c);
