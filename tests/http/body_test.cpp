/*
 * Runs decode_body over tables of bytes and content types and checks the UTF-8 text it returns,
 * along with the charset it reports as guessed or as having had errors. The tests go from text
 * whose charset is settled, through text whose charset must be guessed, to the size and time
 * limits, where decoding ends in an exception instead of text. Together the rows fix the order in
 * which evidence counts: a byte-order mark, then the header, then a <meta> in HTML, and last a
 * guess from the bytes themselves.
 */
#include "http/body.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <optional>
#include <string>

#include "util/limits.hpp"

namespace {

using namespace std::string_literals;

}  // namespace

TEST(DecodeBody, UsesTheByteOrderMarkThenTheDeclaredCharset) {
  struct Case {
    const char* why;
    std::string bytes;
    const char* content_type;
    std::string expected;
    const char* errors = "";  // charset_with_errors
  };
  // The same four bytes serve several rows, so that only the declaration decides. As GBK, BF CE
  // and B3 CC are 课 and 程. As UTF-8, BF is a stray continuation byte, CE B3 is γ and CC lacks its
  // second byte, which gives U+FFFD, γ, U+FFFD: a declared charset is kept to even where another
  // would fit better.
  const Case cases[] = {
      {"no charset is UTF-8", "课程", "text/html", "课程"},
      {"declared UTF-8 is never guessed at", "\xBF\xCE\xB3\xCC", "text/plain; charset=utf-8",
       "\uFFFDγ\uFFFD", "UTF-8"},
      {"GBK declared", "\xBF\xCE\xB3\xCC", "text/html; charset=GBK", "课程"},
      {"quoted charset", "\xBF\xCE\xB3\xCC", "text/html; charset=\"gbk\"", "课程"},
      {"BOM wins over the header", "\xEF\xBB\xBF课程", "text/html; charset=GBK", "课程"},
      {"UTF-16LE BOM", std::string("\xFF\xFE\x3E\x00", 4), "", ">"},
      {"UTF-16BE BOM", std::string("\xFE\xFF\x00\x3E\x4E\x2D", 6), "text/plain; charset=gbk",
       ">中"},
      {"invalid UTF-8 replaced",
       "a\xFF"
       "b",
       "text/plain; charset=UTF-8",
       "a\xEF\xBF\xBD"
       "b",
       "UTF-8"},
      {"invalid UTF-8 after a BOM replaced", "\xEF\xBB\xBF\xE4\xB8", "", "\uFFFD\uFFFD", "UTF-8"},
      {"a lone surrogate after a UTF-16 BOM", "\xFF\xFE\x00\xD8"s, "", "\uFFFD", "UTF-16LE"},
      {"unknown charset read as UTF-8", "ok", "text/plain; charset=no-such-charset", "ok"},
      {"unknown charset not guessed at", "\xBF", "text/plain; charset=no-such-charset", "\uFFFD"},
      {"invalid GBK replaced", "\xBF", "text/plain; charset=gbk", "\xEF\xBF\xBD", "GBK"},
      // 镕, 喆 and 堃 are beyond GB2312; browsers read its label as GB18030, which has them.
      {"gb2312 as browsers read it",
       "\xD6\xEC\xE9\x46\xBB\xF9\xBD\xB2\xBB\xB0\xA3\xAC\x86\xB4\xB4\xBA\x88\xD2",
       "text/plain; charset=gb2312", "朱镕基讲话，喆春堃"},
      {"iso-8859-1 as browsers read it", "\x93" "caf\xE9\x94", "text/plain; charset=ISO-8859-1",
       "“café”"},
      {"a <meta> naming x-user-defined means windows-1252", "<meta charset=x-user-defined>\x80",
       "text/html", "<meta charset=x-user-defined>€"},
      {"the replacement encoding", "<b>", "text/html; charset=hz-gb-2312", "\uFFFD", "replacement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DecodedBody decoded = decode_body(c.bytes, c.content_type, {});
    EXPECT_EQ(decoded.text, c.expected);
    // Must be empty in this whole table, even for the rows without a charset: their bytes are
    // valid UTF-8, carry a byte-order mark or name the charset in a <meta>.
    EXPECT_EQ(decoded.guessed_charset, "");
    // Names the charset by its standard name, not by the label in the header: "gbk" is reported as
    // "GBK". A label nobody knows reports nothing, although its invalid byte is still replaced.
    EXPECT_EQ(decoded.charset_with_errors, c.errors);
  }
}

// Text whose answer names no charset, as older Chinese Windows tools and Western editors save it.
// The same rows on both builds.
TEST(DecodeBody, GuessesTheCharsetOfTextThatNamesNone) {
#ifdef _WIN32
  // Windows 10 and 11 have GB18030 (code page 54936); Wine 8 has not, and reads GBK there.
  const std::string chinese = IsValidCodePage(54936) ? "GB18030" : "GBK";
#else
  const std::string chinese = "GB18030";
#endif
  // Stays invalid as UTF-8, so the row that uses it passes only if the header's gbk is obeyed and
  // the big5 of the <meta> after it is not.
  const std::string gbk_page_start = "<!DOCTYPE html><html><head><title>\xBF\xCE\xB3\xCC</title>";
  struct Case {
    const char* why;
    std::string bytes;
    const char* content_type;
    std::string expected;
    std::string guessed;
    std::optional<std::string> windows = std::nullopt;  // where Windows' code page 1252 differs
  };
  // The guess tries UTF-8 first, then the Chinese charset, then windows-1252, and a candidate has
  // to fit the whole text. BF CE FF shows it: BF CE alone would be 课, but FF is invalid in
  // GB18030, so all three bytes are read as windows-1252 and become ¿Îÿ. As the last resort
  // windows-1252 may still leave a U+FFFD, as for 81.
  const Case cases[] = {
      {"UTF-8", "大家好", "text/plain", "大家好", ""},
      {"GBK", "\xB4\xF3\xBC\xD2\xBA\xC3", "text/plain", "大家好", chinese},
      {"GBK without any content type", "\xC4\xE3\xBA\xC3", "", "你好", chinese},
      {"windows-1252", "caf\xE9 \x93ol\xE9\x94", "application/x-subrip", "café “olé”",
       "windows-1252"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF大家好", "text/plain", "大家好", ""},
      {"UTF-16LE with a byte-order mark", "\xFF\xFE\x27\x59\xB6\x5B\x7D\x59"s, "text/plain",
       "大家好", ""},
      {"UTF-16BE with a byte-order mark", "\xFE\xFF\x59\x27\x5B\xB6\x59\x7D"s, "", "大家好", ""},
      {"HTML with <meta charset=gbk>",
       "<html><head><meta charset=gbk><title>\xBF\xCE\xB3\xCC</title>", "text/html",
       "<html><head><meta charset=gbk><title>课程</title>", ""},
      {"HTML with a quoted <meta charset>, in capitals", "<META CHARSET='GBK'/>\xBF\xCE",
       "text/html", "<META CHARSET='GBK'/>课", ""},
      {"HTML with a <meta http-equiv>",
       "<meta content=\"text/html; charset=gb2312\" http-equiv=Content-Type>\xBF\xCE",
       "Text/HTML; q=1", "<meta content=\"text/html; charset=gb2312\" http-equiv=Content-Type>课",
       ""},
      {"a content without http-equiv names nothing", "<meta content=\"charset=big5\">\xBF\xCE",
       "text/html", "<meta content=\"charset=big5\">课", chinese},
      {"a <meta> in a comment names nothing", "<!-- <meta charset=big5> -->\xBF\xCE", "text/html",
       "<!-- <meta charset=big5> -->课", chinese},
      {"a <meta> that says UTF-16 means UTF-8", "<meta charset=utf-16>\xC3\xA9\xFF", "text/html",
       "<meta charset=utf-16>é\uFFFD", ""},
      {"a <meta> past the first 1,024 bytes is not looked for",
       std::string(1024, ' ') + "<meta charset=big5>\xBF\xCE", "text/html",
       std::string(1024, ' ') + "<meta charset=big5>课", chinese},
      {"a <meta> counts in HTML only", "<meta charset=big5>\xBF\xCE", "text/plain",
       "<meta charset=big5>课", chinese},
      {"the header's charset wins over a <meta>", gbk_page_start + "<meta charset=big5>",
       "text/html; charset=gbk",
       "<!DOCTYPE html><html><head><title>课程</title><meta charset=big5>", ""},
      {"GB18030 but for its last byte", "\xBF\xCE\xFF", "", "¿Îÿ", "windows-1252"},
      {"invalid in every one of them", "x\x81\xFF", "text/plain", "x\uFFFDÿ", "windows-1252",
       "x\u0081ÿ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DecodedBody decoded = decode_body(c.bytes, c.content_type, {});
#ifdef _WIN32
    // Falls back to the common text, so a row needs a Windows value only where the two differ:
    // byte 81 is U+FFFD with iconv's table and the control U+0081 with code page 1252.
    EXPECT_EQ(decoded.text, c.windows.value_or(c.expected));
#else
    EXPECT_EQ(decoded.text, c.expected);
#endif
    // Empty means that no guess was needed, because the text was valid UTF-8 or a mark, header or
    // <meta> settled the charset. A guess is reported even when the text came out whole.
    EXPECT_EQ(decoded.guessed_charset, c.guessed);
  }
}

// The limits are checked by outcome only: too large, timed out, or decoded. The size limit counts
// the UTF-8 bytes that come out, not the bytes that go in.
TEST(DecodeBody, FailsPastItsLimits) {
  using std::chrono::steady_clock;
  // A deadline already gone by makes the timeout rows independent of the speed of the machine.
  const steady_clock::time_point past = steady_clock::now() - std::chrono::seconds(1);
  struct Case {
    const char* why;
    std::string bytes;
    const char* content_type;
    ConversionLimits limits;
    const char* expected;
  };
  // Inputs are chosen for how much they grow. A1 in TIS-620 and each invalid byte become three
  // bytes, so 1 MiB turns into 3 MiB, which passes at a limit of exactly 3 * MIB. Pairs such as 4E
  // 4E in UTF-16 or E9 E9 in GB18030 become three bytes for two, 1.5 MiB in all. Valid UTF-8 does
  // not grow, yet one byte over the limit is refused as well. The last row shows that a short
  // valid text succeeds even with its deadline past.
  const Case cases[] = {
      {"TIS-620 triples",
       std::string(MIB, '\xA1'),
       "text/plain; charset=TIS-620",
       {MIB},
       "too large"},
      {"each invalid UTF-8 byte triples",
       std::string(MIB, '\xFF'),
       "text/plain; charset=utf-8",
       {MIB},
       "too large"},
      {"after a UTF-8 BOM too", "\xEF\xBB\xBF" + std::string(MIB, '\xFF'), "", {MIB}, "too large"},
      {"UTF-16 from its BOM", "\xFF\xFE" + std::string(MIB, '\x4E'), "", {MIB}, "too large"},
      {"valid UTF-8 one byte over", std::string(MIB + 1, 'x'), "", {MIB}, "too large"},
      {"invalid UTF-8 at the limit",
       std::string(MIB, '\xFF'),
       "text/plain; charset=utf-8",
       {3 * MIB},
       "decoded"},
      {"a conversion past the deadline",
       std::string(MIB, '\xFF'),
       "text/plain; charset=us-ascii",
       {3 * MIB, past},
       "timed out"},
      {"a guess past the deadline", std::string(MIB, '\xFF'), "", {3 * MIB, past}, "timed out"},
      {"a guess larger than the limit", std::string(MIB, '\xE9'), "", {MIB}, "too large"},
      {"a repair past the deadline",
       std::string(MIB, '\xFF'),
       "text/plain; charset=utf-8",
       {3 * MIB, past},
       "timed out"},
      {"no work, no look at the clock", "tiny", "", {4, past}, "decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Stands unless one of the two handlers below replaces it. An exception of another type is not
    // caught here, and GoogleTest reports it as a failure of the test.
    std::string outcome = "decoded";
    try {
      decode_body(c.bytes, c.content_type, c.limits);
    } catch (const ConversionTooLarge&) {
      outcome = "too large";
    } catch (const ConversionTimedOut&) {
      outcome = "timed out";
    }
    EXPECT_EQ(outcome, c.expected);
  }
}
