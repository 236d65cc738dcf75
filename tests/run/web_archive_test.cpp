/*
 * Feeds small MHTML archives to web_archive_page and is_web_archive and checks the page, the
 * address and the yes or no that come back. Most cases are table rows whose `why` is traced on
 * failure. One browser-like archive serves several tests, so a change to it shifts the expected
 * HTML, the expected address and the limit test together.
 */
#include "run/web_archive.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Default-made limits, for the tests in which size is not the subject.
const ConversionLimits NO_LIMITS{};

// What Chrome and Edge write for "网页，单个文件": the page first, quoted-printable, its charset in
// a meta tag, then the page's parts.
const std::string BLINK_ARCHIVE =
    "From: <Saved by Blink>\r\n"
    "Snapshot-Content-Location: https://mooc1.chaoxing.com/mycourse/studentstudy?courseId=1\r\n"
    "Subject: =?utf-8?Q?=E5=AD=A6?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/related;\r\n"
    "\ttype=\"text/html\";\r\n"
    "\tboundary=\"----MultipartBoundary--abc----\"\r\n"
    "\r\n"
    "\r\n"
    "------MultipartBoundary--abc----\r\n"
    "Content-Type: text/html\r\n"
    "Content-ID: <frame-1@mhtml.blink>\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "Content-Location: https://mooc1.chaoxing.com/mycourse/studentstudy?courseId=1\r\n"
    "\r\n"
    "<html><head><meta http-equiv=3D\"Content-Type\" content=3D\"text/html; charset=3DUTF-8\">"
    "</head><body><span class=3D\"posCatalog_name\">=E8=AF=BE=\r\n"
    "=E7=A8=8B</span></body></html>\r\n"
    "------MultipartBoundary--abc----\r\n"
    "Content-Type: text/html\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<html>a frame, not the page</html>\r\n"
    "------MultipartBoundary--abc------\r\n";

// The first archive holds two HTML parts, and only the first may come back. Its title is split by
// a soft line break: "=E8=AF=BE=" at the line's end and "=E7=A8=8B" on the next must join into the
// six bytes of 课程.
TEST(WebArchivePage, TakesTheFirstHtmlPartDecoded) {
  struct Case {
    const char* why;
    std::string archive;
    std::optional<std::string> expected;
  };
  // Each expected page is UTF-8 whatever the part's charset: the GBK bytes BF CE and B3 CC come
  // out as 课 and 程. The line break before a boundary belongs to the boundary, so no page ends with
  // one. In "a=3Db=ZZ=" the =3D becomes "=", =ZZ is no hex pair and stays, and the last "=" goes
  // as a soft line break.
  const Case cases[] = {
      {"Chrome's: quoted-printable, a soft line break, UTF-8", BLINK_ARCHIVE,
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
       "</head><body><span class=\"posCatalog_name\">课程</span></body></html>"},
      {"the part's charset, GBK (an older browser's .mht), after a part of another type",
       "MIME-Version: 1.0\n"
       "Content-Type: multipart/related; boundary=b1; type=\"text/html\"\n"
       "\n"
       "This is a multi-part message in MIME format.\n"
       "--b1\n"
       "Content-Type: image/png\n"
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "iVBORw0KGgo=\n"
       "--b1\n"
       "Content-Type: text/html;\n"
       "\tcharset=\"gbk\"\n"
       "Content-Transfer-Encoding: quoted-printable\n"
       "\n"
       "<p>=BF=CE =B3=CC</p>\n"
       "--b1--\n",
       "<p>课 程</p>"},
      {"base64, the charset from the page's meta tag",
       "Content-Type: multipart/related; boundary=\"x\"\r\n\r\n--x\r\n"
       "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
       // <meta charset="gbk"><p>课</p>
       "PG1ldGEgY2hhcnNldD0iZ2JrIj48\r\ncD6/zjwvcD4=\r\n--x--\r\n",
       "<meta charset=\"gbk\"><p>课</p>"},
      {"one HTML part and no multipart", "Content-Type: text/html; charset=utf-8\n\n<p>x</p>",
       "<p>x</p>"},
      {"an escape that is none stays as written",
       "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\na=3Db=ZZ=",
       "a=b=ZZ"},
      {"no HTML part",
       "Content-Type: multipart/related; boundary=x\n\n--x\nContent-Type: text/css\n\np{}\n--x--\n",
       std::nullopt},
      {"a multipart without a boundary", "Content-Type: multipart/related\n\n<p>x</p>",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<WebArchivePage> page = web_archive_page(c.archive, NO_LIMITS);
    EXPECT_EQ(page ? std::optional<std::string>(page->html) : std::nullopt, c.expected);
  }
}

TEST(WebArchivePage, NamesTheAddressItWasSavedFrom) {
  struct Case {
    const char* why;
    std::string archive;
    const char* address;
  };
  // An address folded over two lines is joined without the line break or the space after it, so
  // "courseId=5&" and "clazzid=6" meet directly. An archive that names no address still gives a
  // page, with an empty address.
  const Case cases[] = {
      {"Chrome's: the page part's Content-Location", BLINK_ARCHIVE,
       "https://mooc1.chaoxing.com/mycourse/studentstudy?courseId=1"},
      {"the archive's Snapshot-Content-Location when the part names none, folded over lines",
       "Snapshot-Content-Location: https://x/study?courseId=5&\r\n clazzid=6\r\n"
       "Content-Type: multipart/related; boundary=x\r\n\r\n--x\r\nContent-Type: text/html\r\n"
       "\r\n<p>x</p>\r\n--x--\r\n",
       "https://x/study?courseId=5&clazzid=6"},
      {"one HTML part naming its place",
       "Content-Location: https://y/\nContent-Type: text/html\n\n", "https://y/"},
      {"an archive that names none",
       "Content-Type: multipart/related; boundary=x\n\n--x\nContent-Type: text/html\n\np\n--x--\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<WebArchivePage> page = web_archive_page(c.archive, NO_LIMITS);
    // An ASSERT, since the next line reads through the optional.
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->address, c.address);
  }
}

TEST(WebArchivePage, StaysWithinItsLimits) {
  // The archive is far longer than 16 bytes. Excess size is reported by an exception, which keeps
  // it apart from the nullopt that means no HTML page was found.
  EXPECT_THROW(web_archive_page(BLINK_ARCHIVE, {16}), ConversionTooLarge);
}

TEST(IsWebArchive, TellsArchivesFromPages) {
  struct Case {
    const char* why;
    std::string start;
    bool expected;
  };
  // A header-like first line is not enough: "Content: none" and a text/plain mail are both
  // refused. The second row needs header names and types compared without regard to case, and the
  // three bytes of the UTF-8 mark skipped.
  const Case cases[] = {
      {"Chrome's", BLINK_ARCHIVE, true},
      {"headers in another order, a byte-order mark",
       "\xEF\xBB\xBFMIME-Version: 1.0\nCONTENT-TYPE: Multipart/Related; boundary=x\n\n", true},
      {"a page", "<!DOCTYPE html><html><head>", false},
      {"a page after white space", "\n  <html>", false},
      {"a page that begins with text", "Content: none\n<html>", false},
      {"a mail of plain text", "Content-Type: text/plain\n\nhello", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(is_web_archive(c.start), c.expected);
  }
}

}  // namespace
