// Windows only: the one converter between UTF-8 and the UTF-16 of Windows' wide strings, and the
// paths made through it.
#include "util/utf16.hpp"

#include <gtest/gtest.h>

#include <string>

#include "util/files.hpp"

TEST(Utf16, ConvertsBothWaysAndReplacesWhatIsInvalid) {
  struct Case {
    const char* why;
    std::string utf8;
    std::wstring utf16;
    bool round_trip;
  };
  const Case cases[] = {
      {"empty", "", L"", true},
      {"ASCII", "Lesson 1.srt", L"Lesson 1.srt", true},
      {"Chinese", "第一课 简介", L"\u7b2c\u4e00\u8bfe \u7b80\u4ecb", true},
      {"beyond the BMP: a surrogate pair", "\xf0\x9f\x98\x80", L"\xd83d\xde00", true},
      {"a byte that starts nothing", "a\x80z", L"a\xfffdz", false},
      {"a sequence cut short", "a\xe4\xb8", L"a\xfffd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
    if (c.round_trip) {
      EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
    }
  }
  EXPECT_EQ(utf16_to_utf8(std::wstring(L"a\xd800z")), "a\xef\xbf\xbdz") << "an unpaired surrogate";
}

// A name Windows allows but UTF-8 cannot hold shows with U+FFFD instead of ending the run.
TEST(Utf16, PathsGoThroughTheConverter) {
  EXPECT_EQ(path_to_utf8(path_from_utf8("第1课/a.srt")), "第1课/a.srt");
  EXPECT_EQ(path_to_utf8(std::filesystem::path(L"srt\\a\xdc00.srt")), "srt/a\xef\xbf\xbd.srt");
  EXPECT_EQ(path_from_utf8("a\x80.srt").wstring(), L"a\xfffd.srt");
}
