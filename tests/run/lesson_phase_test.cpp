#include "run/lesson_phase.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/output_names.hpp"

namespace {

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(SanitizeFilename, ReplacesForbiddenCharactersAndTrims) {
  struct Case {
    const char* why;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"forbidden characters become underscores", "Unit 1: Intro/Overview?",
       "Unit 1_ Intro_Overview_"},
      {"all nine forbidden characters", "\\/:*?\"<>|", "_________"},
      {"empty title", "", "untitled"},
      {"underscores that replace characters are not trimmed", "??", "__"},
      {"white space alone", " \t\n\r\v\f", "untitled"},
      {"trimmed after replacing", "  ?  ", "_"},
      {"white space inside is kept", "  a  b  ", "a  b"},
      {"ideographic spaces at the ends", "\u3000课后练习\u3000", "课后练习"},
      {"no-break, em and narrow spaces at the ends", "\u00A0x\u2003\u202F", "x"},
      {"U+001C to U+001F count as white space", "\x1C\x1Fx\x1D\x1E", "x"},
      {"U+0085 counts as white space", "\u0085x\u0085", "x"},
      {"zero-width space is not white space", "\u200Bx", "\u200Bx"},
      {"control characters in the middle are kept", "a\x01z\x7Fy", "a\x01z\x7Fy"},
      {"dots are kept", "..", ".."},
      {"trailing dot is kept", "name.", "name."},
      {"reserved device names pass", "CON", "CON"},
      {"other punctuation passes", "a#b%c&d'e", "a#b%c&d'e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(sanitize_filename(c.name), c.expected);
  }
}

TEST(CutUtf8, CutsBetweenCharacters) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"fits exactly", "abc", 3, "abc"},
      {"ASCII cut anywhere", "abc", 2, "ab"},
      {"nothing left", "abc", 0, ""},
      {"empty text", "", 0, ""},
      {"three-byte character fits", "a长", 4, "a长"},
      {"cut after its last byte would split it", "a长", 3, "a"},
      {"cut after its first byte would split it", "a长", 2, "a"},
      {"lone character that does not fit", "长", 2, ""},
      {"four-byte character kept whole", "😀x", 4, "😀"},
      {"four-byte character dropped whole", "😀", 3, ""},
      {"two-byte characters", "éé", 3, "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(cut_utf8(c.text, c.max_bytes), c.expected);
  }
}

TEST(WrittenFiles, NextFreeSkipsNamesWrittenInThisRun) {
  const std::string long_ascii(300, 'a');
  const std::string long_chinese = repeat("长", 100);  // 300 bytes
  struct Case {
    const char* why;
    std::vector<std::filesystem::path> written;
    std::string stem;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"nothing written yet", {}, "x", "sub/x.txt"},
      {"plain name taken", {"sub/x.txt"}, "x", "sub/x (2).txt"},
      {"first two taken", {"sub/x.txt", "sub/x (2).txt"}, "x", "sub/x (3).txt"},
      {"only a numbered name taken", {"sub/x (2).txt"}, "x", "sub/x.txt"},
      {"same name in another folder", {"other/x.txt"}, "x", "sub/x.txt"},
      {"another stem taken", {"sub/y.txt"}, "x", "sub/x.txt"},
      {"long name cut to 255 bytes", {}, long_ascii, "sub/" + std::string(251, 'a') + ".txt"},
      {"numbered long name cut to 255 bytes",
       {"sub/" + std::string(251, 'a') + ".txt"},
       long_ascii,
       "sub/" + std::string(247, 'a') + " (2).txt"},
      {"long Chinese name cut between characters",
       {},
       long_chinese,
       "sub/" + repeat("长", 83) + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WrittenFiles written;
    for (const std::filesystem::path& path : c.written) {
      written.mark_written(path);
    }
    EXPECT_EQ(written.next_free("sub", c.stem, ".txt"), c.expected);
  }
}

}  // namespace
