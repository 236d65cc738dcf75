/*
 * Checks what the course page parser reads from HTML: lessons, chapters, titles, the count of
 * catalogue rows, the saved address and the cpi, and how it refuses a page it cannot read. The
 * tests are largely tables of cases run in a loop, each under a SCOPED_TRACE that names the
 * failing case. Small pages are passed as strings; tests about files write them to a temporary
 * folder or read the fixtures folder. The later tests compare outcome_of's text, either a number
 * of entries or the reason for a refusal, on pages built to be large or deeply nested.
 */
#include "catalogue/course_page.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/hostile_pages.hpp"
#include "support/temp_dir.hpp"
#include "util/cpu_time.hpp"
#include "util/files.hpp"

#ifndef FIXTURES_DIR
#error "FIXTURES_DIR must name the tests/fixtures folder"
#endif

namespace {

// The table row for tests that compare only entries. Tests that need other columns declare a local
// Case, which hides this one inside their body.
struct Case {
  const char* why;
  std::string html;
  std::vector<KnowledgeEntry> expected;
};

// Compares whole vectors, so a missing, extra or reordered entry fails as well as a wrong field.
// EXPECT_EQ does not stop the loop, so one run reports every failing case.
void expect_entries(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_knowledge_entries_from_html(c.html), c.expected);
  }
}

// One lesson of the course and class that row_with_onclick's usual call names.
std::vector<KnowledgeEntry> one(const char* knowledge_id, const char* title = "T",
                                const char* course_id = "1", const char* class_id = "22") {
  // The entry starts with the knowledge id, while the handler call ends with it:
  // getTeacherAjax('4','55','666') is course 4, class 55, lesson 666, and is written one("666",
  // "T", "4", "55").
  return {{knowledge_id, title, course_id, class_id}};
}

// The expected value for a page that is read without error but holds no lesson, which is different
// from a page that is refused.
const std::vector<KnowledgeEntry> none;

}  // namespace

// Readable failure output; internal linkage so another test file may print entries its own way.
static void PrintTo(const KnowledgeEntry& entry, std::ostream* out) {
  *out << "{" << entry.knowledge_id << ", \"" << entry.title << "\", " << entry.course_id << ", "
       << entry.class_id << "}";
}

// The call must match as a whole: three quoted arguments of decimal digits, with white space
// allowed only after a comma. A failed match does not end the search: in the "broken call" case
// the two-argument call and the bare name are passed over, and lesson 666 is found in what
// follows.
TEST(ParseKnowledgeEntries, FindsTheHandlerCall) {
  expect_entries({
      {"plain call", row_with_onclick("getTeacherAjax('1','22','333')"), one("333")},
      {"spaces after the commas", row_with_onclick("getTeacherAjax('1', '22',   '333')"),
       one("333")},
      {"any white space after the commas",
       row_with_onclick("getTeacherAjax('1',\t\n'22',\u3000&nbsp;'333')"), one("333")},
      {"space after the parenthesis", row_with_onclick("getTeacherAjax( '1','22','333')"), none},
      {"space before a comma", row_with_onclick("getTeacherAjax('1' ,'22','333')"), none},
      {"space before the closing parenthesis", row_with_onclick("getTeacherAjax('1','22','333' )"),
       none},
      {"space before the opening parenthesis", row_with_onclick("getTeacherAjax ('1','22','333')"),
       none},
      {"call anywhere in the attribute", row_with_onclick("return getTeacherAjax('1','22','333');"),
       one("333")},
      {"a broken call does not hide a later one",
       row_with_onclick("getTeacherAjax('1','22');getTeacherAjaxgetTeacherAjax('4','55','666')"),
       one("666", "T", "4", "55")},
      {"the first whole call wins",
       row_with_onclick("getTeacherAjax('1','22','333');getTeacherAjax('4','55','666')"),
       one("333")},
      {"full-width digits kept as written",
       row_with_onclick("getTeacherAjax('１','２２','３３３')"), one("３３３", "T", "１", "２２")},
      {"Arabic-Indic digits", row_with_onclick("getTeacherAjax('1','2','٣٠')"),
       one("٣٠", "T", "1", "2")},
      {"leading zeros stay", row_with_onclick("getTeacherAjax('1','22','007')"), one("007")},
      {"apostrophes as character references",
       row_with_onclick("getTeacherAjax(&#39;1&#39;,&#39;22&#39;,&#39;333&#39;)"), one("333")},
      {"empty argument", row_with_onclick("getTeacherAjax('1','22','')"), none},
      {"letter in an argument", row_with_onclick("getTeacherAjax('1','22','33a')"), none},
      {"superscript digits are not decimal digits",
       row_with_onclick("getTeacherAjax('1','22','³')"), none},
      {"double quotes", row_with_onclick("getTeacherAjax(&quot;1&quot;,'22','333')"), none},
      {"two arguments", row_with_onclick("getTeacherAjax('22','333')"), none},
      {"four arguments", row_with_onclick("getTeacherAjax('1','22','333','4')"), none},
      {"name is case-sensitive", row_with_onclick("GetTeacherAjax('1','22','333')"), none},
      {"no onclick", "<span class=\"posCatalog_name\" title=\"T\">x</span>", none},
      {"attribute names ignore case",
       "<SPAN CLASS=\"posCatalog_name\" TITLE=\"T\" OnClick=\"getTeacherAjax('1','22','333')\">x"
       "</SPAN>",
       one("333")},
  });
}

// An entry needs a span, not another element, whose class list holds posCatalog_name exactly,
// letter case included. Nesting does not matter: a span inside another gives an entry of its own,
// placed after the outer one, whose title still takes in the inner text ("ABC" and "B").
TEST(ParseKnowledgeEntries, SelectsCatalogueSpans) {
  // These spans have no title attribute, so the expected titles come from the text "x". The
  // arguments equal the defaults of one(), which leaves just the id and the title to spell out.
  const std::string call = "onclick=\"getTeacherAjax('1','22','333')\"";
  expect_entries({
      {"div with the class", "<div class=\"posCatalog_name\" " + call + ">x</div>", none},
      {"span with another class", "<span class=\"posCatalog_title\" " + call + ">x</span>", none},
      {"class name is a prefix", "<span class=\"posCatalog_names\" " + call + ">x</span>", none},
      {"class name is matched exactly", "<span class=\"PosCatalog_name\" " + call + ">x</span>",
       none},
      {"one of several classes",
       "<span class=\"prev\tposCatalog_name\n active\" " + call + ">x</span>", one("333", "x")},
      {"classes split at ASCII white space only",
       "<span class=\"prev\u3000posCatalog_name\" " + call + ">x</span>", none},
      {"any depth",
       "<div class=\"posCatalog\"><ul><li><div><p><span class=\"posCatalog_name\" " + call +
           ">x</span></p></div></li></ul></div>",
       one("333", "x")},
      {"nested catalogue spans in document order",
       "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','3')\">A<span "
       "class=\"posCatalog_name\" onclick=\"getTeacherAjax('5','6','4')\">B</span>C</span>",
       {{"3", "ABC", "1", "2"}, {"4", "B", "5", "6"}}},
      {"a script hides its text from the titles around it, not from one inside it",
       "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','3')\">A<template>B"
       "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','4')\">C<style>D"
       "</style>E</span></template>F</span>",
       {{"3", "AF", "1", "2"}, {"4", "CE", "1", "2"}}},
      {"script content is not mark-up",
       "<script>var row = '<span class=\"posCatalog_name\" " + call + ">x</span>';</script>", none},
  });
}

// The title attribute wins over the text unless it is missing or empty. One holding only white
// space still counts as given and yields an empty title. Runs of white space, no-break and
// ideographic spaces included, become one space, and the ends are trimmed.
TEST(ParseKnowledgeEntries, TakesTheTitle) {
  // Left without its closing ">", so that each case can either add a title attribute or close the
  // tag and go on with the text.
  const std::string open =
      "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','3')\"";
  // The call in `open` names course 1 and class 2, not the class 22 that one() assumes, so both
  // are passed here.
  const auto lesson_3 = [](const char* title) { return one("3", title, "1", "2"); };
  // Text is trimmed piece by piece and then joined with nothing between: "<em> 1.1 </em>
  // <b>Intro</b>" gives "1.1", an empty piece and "Intro", hence "1.1Intro". Spaces inside one
  // piece survive as single spaces, as in "1.1Unit one two".
  expect_entries({
      {"title attribute with white-space runs and a line break",
       open + " title=\"  Unit 1\n  Intro  \">text</span>", lesson_3("Unit 1 Intro")},
      {"title attribute with tab, no-break and ideographic spaces",
       open + " title=\"Unit\t1&nbsp;\u3000Intro&#10;\">text</span>", lesson_3("Unit 1 Intro")},
      {"title attribute before the text", open + " title=\"Intro\">Other</span>",
       lesson_3("Intro")},
      {"white-space-only title does not consult the text", open + " title=\" \u3000 \">text</span>",
       lesson_3("")},
      {"empty title falls back to the text", open + " title=\"\">text</span>", lesson_3("text")},
      {"text pieces trimmed and joined", open + "><em> 1.1 </em> <b>Intro</b></span>",
       lesson_3("1.1Intro")},
      {"white space inside a piece is normalised",
       open + "><em>1.1</em> Unit&nbsp;&nbsp;one\n  two </span>", lesson_3("1.1Unit one two")},
      {"comments, script, style and template are not text",
       open + ">1.1<!-- hidden --><script>var a = 1;</script><style>.x{}</style>"
              "<template>tpl</template> Intro</span>",
       lesson_3("1.1Intro")},
      {"character references decoded", open + ">A &amp; B&lt;</span>", lesson_3("A & B<")},
      {"no text at all", open + "></span>", lesson_3("")},
  });
}

// The knowledge id alone decides what a duplicate is: the third span repeats id 3 with course 9
// and class 9 and is still dropped, so the first title, course and class stay. Ids are compared as
// text, not as numbers, which keeps "007", "7" and the full-width "７" apart.
TEST(ParseKnowledgeEntries, KeepsTheFirstOccurrenceOfAnId) {
  expect_entries({
      {"repeated id keeps the first title",
       "<span class=\"posCatalog_name\" title=\"Chapter\" onclick=\"getTeacherAjax('1','2','3')\">"
       "</span><span class=\"posCatalog_name\" title=\"A\" onclick=\"getTeacherAjax('1','2','4')\">"
       "</span><span class=\"posCatalog_name\" title=\"Lesson\" "
       "onclick=\"getTeacherAjax('9','9','3')\"></span>",
       {{"3", "Chapter", "1", "2"}, {"4", "A", "1", "2"}}},
      {"ids compare as written",
       "<span class=\"posCatalog_name\" title=\"A\" onclick=\"getTeacherAjax('1','2','007')\">"
       "</span><span class=\"posCatalog_name\" title=\"B\" onclick=\"getTeacherAjax('1','2','7')\">"
       "</span><span class=\"posCatalog_name\" title=\"C\" "
       "onclick=\"getTeacherAjax('1','2','７')\">"
       "</span>",
       {{"007", "A", "1", "2"}, {"7", "B", "1", "2"}, {"７", "C", "1", "2"}}},
  });
}

// A browser's single-file save keeps no event handler: each lesson is then named by the id of the
// catalogue row around its name, "cur" and the knowledge id.
TEST(ParseKnowledgeEntries, ReadsRowIdsWhereNoNameCarriesAHandlerCall) {
  // `attributes` goes into the tag as it stands, so a case can leave out the id or give an
  // unusable one.
  const auto row = [](const std::string& attributes, const std::string& name) {
    return "<div class=\"posCatalog_select\" " + attributes + ">" + name + "</div>";
  };
  // The text "1.1 x" differs from the title attribute on purpose: a parser that took the text here
  // would fail the comparison.
  const auto name = [](const char* title) {
    return std::string("<span class=\"posCatalog_name\" title=\"") + title +
           "\"><em>1.1</em> x</span>";
  };
  // Course and class are left out, because a row id such as "cur2" carries only the knowledge id.
  const auto lesson = [](const char* id, const char* title) { return KnowledgeEntry{id, title}; };
  // The two sources do not mix. As soon as one name carries a handler call, the lessons taken from
  // row ids are dropped, those before it and those after it alike: rows cur1 and cur3 around the
  // call for lesson 22 leave just 22. This holds even while the title of a row's lesson is still
  // being collected, as the last case shows.
  expect_entries({
      {"ids, titles and order as the rows give them",
       row("id=\"cur151187868\"", name("课程导论")) + row("id=\"cur007\"", name("  第二 \n 讲 ")) +
           row("id=\"cur2\"", "<span class=\"posCatalog_name\"><em>2.1</em> 需求</span>"),
       {lesson("151187868", "课程导论"), lesson("007", "第二 讲"), lesson("2", "2.1需求")}},
      {"the nearest row around the name, at any depth, among other classes",
       "<div class=\"posCatalog_select\" id=\"cur1\"><ul><li class=\"a posCatalog_select\" "
       "id=\"cur2\"><p>" +
           name("T") + "</p></li></ul></div>",
       {lesson("2", "T")}},
      {"a row without a usable id gives nothing",
       row("", name("none")) + row("id=\"cur\"", name("cur alone")) +
           row("id=\"Cur3\"", name("letter case")) + row("id=\"cur4a\"", name("not digits")) +
           row("id=\"x5\"", name("other prefix")) + row("id=\"cur６\"", name("full-width")),
       {lesson("６", "full-width")}},
      {"a name outside any row, a row without a name, a chapter title",
       name("loose") + row("id=\"cur6\"", "<span class=\"posCatalog_title\">第一章</span>"), none},
      {"the same id twice: the first row wins",
       row("id=\"cur8\"", name("first")) + row("id=\"cur8\"", name("second")),
       {lesson("8", "first")}},
      {"a name carrying a handler call anywhere: handler calls alone, rows before it dropped",
       row("id=\"cur1\"", name("by row")) +
           row("id=\"cur2\"",
               "<span class=\"posCatalog_name\" title=\"A\" "
               "onclick=\"getTeacherAjax('5','6','22')\">x</span>") +
           row("id=\"cur3\"", name("by row too")),
       {{"22", "A", "5", "6"}}},
      {"a row's text still open when a handler call is found",
       row("id=\"cur1\"",
           "<span class=\"posCatalog_name\">a<template>b"
           "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('5','6','9')\">"
           "c</span>d</template>e</span>"),
       {{"9", "c", "5", "6"}}},
  });
}

// The row count tells a page with a catalogue from one without, such as a sign-in page, which
// gives 0. It covers chapter rows as well as lessons, so one chapter and one lesson make 2.
TEST(ParseCoursePage, CountsTheCatalogueRowsAndFindsTheSavedAddress) {
  struct Case {
    const char* why;
    std::string html;
    std::size_t rows;
    const char* address;
  };
  // The number in parentheses is not used as a length: the first case says 0040, yet its address
  // has 36 characters and is expected whole. A comment without its end gives no address.
  const Case cases[] = {
      {"a \"Webpage, Complete\" save: rows of chapters and lessons, its address",
       "<!DOCTYPE html>\n<!-- saved from url=(0040)https://x/study?courseId=5&clazzid=6 -->\n"
       "<html><body><div class=\"posCatalog_select firstLayer\"><span "
       "class=\"posCatalog_title\">1</span></div><div class=\"posCatalog_select\" "
       "id=\"cur1\"><span class=\"posCatalog_name\">a</span></div>",
       2, "https://x/study?courseId=5&clazzid=6"},
      {"a lesson name outside any row counts as a row; the comment near the top wherever it stands",
       "<p>x</p><!-- saved from url=(0010)https://y/ --><span class=\"posCatalog_name\">a</span>",
       1, "https://y/"},
      {"a sign-in page", "<html><body><form>登录</form></body></html>", 0, ""},
      {"an unclosed comment", "<!-- saved from url=(0040)https://x/study?courseId=5", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CoursePage page = parse_course_page_html(c.html, "page.html");
    EXPECT_EQ(page.rows, c.rows);
    EXPECT_EQ(page.address, c.address);
  }
}

// The number beside each chapter is how many entries come before it, which is also the index of
// the first entry after it. With lessons 1 and 2, a chapter, lesson 3 and another chapter, the two
// chapters get 2 and 3. A chapter followed by no lesson is kept, with a number equal to the count
// of entries.
TEST(ParseCoursePage, ReadsTheChaptersBeforeTheirLessons) {
  const auto lesson = [](const char* id) {
    return "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','" + std::string(id) +
           "')\">L</span>";
  };
  struct Case {
    const char* why;
    std::string html;
    std::vector<Chapter> chapters;
  };
  // In the duplicate case lesson 1 appears again under the chapter but adds no entry. The chapter
  // therefore stays at 1, and lesson 2 is the first entry after it.
  const Case cases[] = {
      {"title attribute, else the text; chapters without lessons kept",
       "<span class=\"posCatalog_title\" title=\" 第一章  绪论\">x</span>" + lesson("1") +
           lesson("2") + "<span class=\"posCatalog_title\"> <em>第二章</em> 设计 </span>" +
           lesson("3") + "<span class=\"posCatalog_title\">第三章</span>",
       {{"第一章 绪论", 0}, {"第二章设计", 2}, {"第三章", 3}}},
      {"a duplicate lesson is no lesson of the chapter",
       lesson("1") + "<span class=\"posCatalog_title\">二</span>" + lesson("1") + lesson("2"),
       {{"二", 1}}},
      {"rows before the first handler call: their lessons go, the chapters stay",
       "<span class=\"posCatalog_title\">一</span><div class=\"posCatalog_select\" "
       "id=\"cur5\"><span class=\"posCatalog_name\">R</span></div>" +
           lesson("1"),
       {{"一", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_course_page_html(c.html, "page.html").chapters, c.chapters);
  }
}

// The page title gets the same clean-up as lesson titles: ends trimmed, and the tab turned into a
// single space. The decoded "&lt;C++&gt;" remains text and is not read as a tag.
TEST(ParseCoursePage, DecodesTheCourseTitle) {
  const CoursePage page = parse_course_page_html(
      "<html><head><title>\n 数据结构 &amp; 算法\t&lt;C++&gt; </title></head></html>", "page.html");
  EXPECT_EQ(page.title, "数据结构 & 算法 <C++>");
}

// Text that is not valid UTF-8 is refused as a whole; no entries are returned and no replacement
// characters are put in.
TEST(ParseKnowledgeEntries, RejectsInvalidUtf8) {
  struct BadCase {
    const char* why;
    std::string html;
  };
  // The bytes c0 af would decode to "/", which has a one-byte form; ed a0 80 would be the
  // surrogate U+D800; f4 90 80 80 would be U+110000, one past the last code point. The truncated
  // case lacks the third byte that e4 announces.
  const BadCase cases[] = {
      {"stray continuation byte", "<span>\x80</span>"},
      {"truncated sequence at the end", "<span>\xe4\xb8"},
      {"overlong encoding", "<span>\xc0\xaf</span>"},
      {"surrogate", "<span>\xed\xa0\x80</span>"},
      {"beyond U+10FFFF", "<span>\xf4\x90\x80\x80</span>"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THROW(parse_knowledge_entries_from_html(c.html), std::runtime_error);
  }
}

// Reads the stored fixture from disk and checks the fields of the result together, so the parts
// tested one by one above are also seen working on a single page.
TEST(ParseKnowledgeEntries, ReadsASavedCoursePage) {
  std::vector<KnowledgeEntry> expected = {
      {"1200668730", "1.1 课程导论"},
      {"1200668731", "1.2 学习方法与要求"},
      {"1200668740", "2.1 需求获取与访谈"},
      {"1200668741", "2.2用例建模"},
      {"1200668742", "2.3 需求规格说明书（SRS）"},
      {"1200668750", "第三章 系统设计"},
      {"1200668752", "3.2 软件体系结构&设计模式"},
  };
  // The seven lessons share one course and class, filled in here to keep the table above to ids
  // and titles.
  for (KnowledgeEntry& entry : expected) {
    entry.course_id = "265608653";
    entry.class_id = "151187867";
  }
  const CoursePage page =
      parse_course_page(std::filesystem::path(FIXTURES_DIR) / "course_page.html");
  EXPECT_EQ(page.entries, expected);
  EXPECT_EQ(page.cpi, "362770105") << "from the address it was saved from";
  EXPECT_EQ(page.title, "") << "the name every study page has";
  // Two lessons come before the second chapter and five before the third. Entry 5, counted from
  // zero, has the same text as the third chapter, so a chapter's number can point at the chapter's
  // own lesson.
  EXPECT_EQ(page.chapters,
            (std::vector<Chapter>{
                {"第一章 课程概述", 0}, {"第二章 需求分析", 2}, {"第三章 系统设计", 5}}))
      << "the third a lesson too";
}

// The name must stand as a parameter of its own, after "?" or "&", with digits behind it. A match
// without digits does not end the search: "cpi=" and "cpi=x" are passed over and the next link
// gives 5.
TEST(ParseCoursePage, FindsTheCpiInLinksAndScripts) {
  struct Case {
    const char* why;
    const char* html;
    const char* cpi;
  };
  const Case cases[] = {
      {"a link's query", "<a href=\"/study?courseId=1&cpi=42&x=1\">", "42"},
      {"the first of several", "<a href=\"?cpi=42\"></a><a href=\"?cpi=7\"></a>", "42"},
      {"written as a character reference", "<a href=\"/s?a=1&amp;cpi=42\">", "42"},
      {"in a script, any letter case", "<script>var u = '/s?id=1&CPI=42';</script>", "42"},
      {"only a parameter of its own", "<a href=\"/s?xcpi=9&mycpi=8\"></a>", ""},
      {"digits must follow", "<a href=\"/s?cpi=&cpi=x\"></a><a href=\"/t?cpi=5\">", "5"},
      {"none", "<p>cpi=3</p>", ""},
  };
  const TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The cases share one file name, so the page has to be written and parsed within the same turn
    // of the loop.
    temp.write("page.html", c.html);
    EXPECT_EQ(parse_course_page(temp.path() / "page.html").cpi, c.cpi);
  }
}

// Whatever goes wrong with a file, the error must be a std::runtime_error whose message holds the
// path in the form display_path gives it. An exception of an unrelated type would leave the loop
// and fail the test.
TEST(ParseKnowledgeEntries, FileFailuresNameTheFile) {
  const TempDir temp;
  const std::filesystem::path& folder = temp.path();
  temp.write("invalid.html", "<span>\xff</span>");
  const std::filesystem::path invalid = folder / "invalid.html";

  struct FileCase {
    const char* why;
    std::filesystem::path path;
  };
  std::vector<FileCase> cases = {
      {"invalid UTF-8", invalid},
      {"missing file", folder / "missing.html"},
      {"folder in place of the file", folder},
  };
#ifdef _WIN32
  cases.push_back({"a device", "\\\\.\\NUL"});
#else
  // Opening a FIFO to read normally blocks until a writer comes, and none comes here, so a parser
  // that simply opened it would hang the test. ASSERT ends the test if mkfifo fails; otherwise the
  // case would go on with a missing file and could pass for the wrong reason.
  ASSERT_EQ(mkfifo((folder / "fifo.html").c_str(), 0600), 0);
  // /dev/zero has no end, so reading until the end of the file would not finish. The link also
  // shows that it is the target that counts, not the harmless-looking name.
  std::filesystem::create_symlink("/dev/zero", folder / "zero.html");
  cases.push_back({"a FIFO, never waited on", folder / "fifo.html"});
  cases.push_back({"a link to an endless device", folder / "zero.html"});
#endif
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_knowledge_entries(c.path);
      // Reached only when the call returns normally; without this line a parser that accepted the
      // path would pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(display_path(c.path)), std::string::npos)
          << error.what();
    }
  }
}

// What real pages do is read whatever the number of times they do it.
TEST(ParseKnowledgeEntries, ReadsPagesOfUsualShapes) {
  struct Case {
    const char* why;
    std::string html;
  };
  // In the cases that use LESSON it comes after the repeated mark-up, so the parser has to get
  // through all of it, and end up in a state where a span is still a span, before it can report
  // the one entry.
  const Case cases[] = {
      {"500 nested divs", repeated("<div>", 500) + LESSON},
      {"unclosed paragraphs", repeated("<p>x", 2000) + LESSON},
      {"unclosed list items", "<ul>" + repeated("<li>x", 2000) + LESSON},
      {"unclosed rows and cells",
       "<table>" + repeated("<tr><td>a<td>b", 2000) + "</table>" + LESSON},
      {"unclosed options", "<select>" + repeated("<option>x", 2000) + "</select>" + LESSON},
      {"self-closed SVG paths",
       "<svg>" + repeated("<path d=\"M0 0h1\"/>", 2000) + "</svg>" + LESSON},
      {"mark-up in scripts and comments", "<script>" + repeated("h += '<div>';", 2000) +
                                              "</script><!--" + repeated("<div>", 2000) + "-->" +
                                              LESSON},
      {"unclosed bold in every paragraph", repeated("<p><b>x</p>", 2000) + LESSON},
      {"256 attributes in a tag", distinct_attributes(256)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(outcome_of(c.html), "1 entries");
  }
}

// Each of these once hung, crashed, took minutes or gigabytes; each now ends within the page's
// bounds, read or refused by name. The heavier ones are in the slow test below.
TEST(ParseKnowledgeEntries, EndsHostilePagesAtOnce) {
  struct Case {
    const char* why;
    std::string html;
    std::string expected;
  };
  // The last page is one byte over the limit. It is passed as a string, so the message names no
  // file; for a page read from disk the path stands after "course page", as
  // NamesTheFileOfAPagePastItsBounds checks.
  const Case cases[] = {
      {"unclosed bold over paragraphs, reopened at each line break",
       LESSON + repeated("<p><b>x</p>\n", 600), "1 entries"},
      {"a table in every cell", repeated("<table><tr><td>", 200) + LESSON, "1 entries"},
      {"a page full of comments (once minutes in a look ahead for each)",
       LESSON + repeated("<!--a-->", 90000), "1 entries"},
      {"larger than allowed", std::string(MAX_COURSE_PAGE_BYTES + 1, ' '),
       "course page is larger than 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(outcome_of(c.html), c.expected);
  }
}

// A page past a bound costs the processor time up to that bound and little more; one within
// them, no more than it needs.
TEST(ParseKnowledgeEntriesSlow, EndsHostilePagesWithinTheBounds) {
  // Each case pairs a page with the one outcome it must have, so a page stopped by the wrong bound
  // fails too, even if it ends in time.
  struct Case {
    const char* why;
    std::string html;
    std::string expected;
  };
  // The pages are small beside the work they ask for. In the last one, a million end tags that
  // match nothing, each checked against 400,000 open spans, would take 400,000,000,000 steps for
  // about 6.4 MB of text. The shared text of 120,000 characters in 1,200 titles comes to
  // 144,000,000 bytes, more than the 134,217,728 of 128 MiB.
  const Case cases[] = {
      {"a lesson, then 400,000 nested spans (once a crash as the tree was freed)",
       LESSON + repeated("<span>", 400000), "1 entries"},
      {"20,000 nested divs (once quadratic)", repeated("<div>", 20000) + LESSON, "1 entries"},
      {"half a million line breaks", LESSON + repeated("<br>", 500000), "1 entries"},
      {"510 nested lessons around 280,000 line breaks (once a walk over all of them for each)",
       nested_lessons(510, repeated("<br>\n", 280000)), "510 entries"},
      {"formatting reopened in every block, an element for each in each",
       reopened_formatting(100, 20000), PAST_THE_TREE_BOUND},
      {"nested lessons whose titles share a long text",
       nested_lessons(1200, std::string(120000, 'x')), PAST_THE_LESSONS_BOUND},
      {"a tag of a million attributes, each compared with all before it",
       distinct_attributes(1000000), PAST_THE_TIME_BOUND},
      {"400,000 nested spans, then end tags that each look through all of them",
       LESSON + repeated("<span>", 400000) + repeated("</x>", 1000000), PAST_THE_TIME_BOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Taken after the table has built its strings, so only the parsing is measured. Processor
    // time, unlike elapsed time, does not grow while other programs keep the machine busy.
    const std::chrono::nanoseconds start = process_cpu_time();
    EXPECT_EQ(outcome_of(c.html), c.expected);
    // The extra second leaves room for noticing that the bound is passed and for clearing up
    // afterwards.
    EXPECT_LT(process_cpu_time() - start, MAX_COURSE_PAGE_PARSE_TIME + std::chrono::seconds(1));
  }
}

TEST(ParseKnowledgeEntries, NamesTheFileOfAPagePastItsBounds) {
  const TempDir temp;
  temp.write("large.html", "");
  // Growing an empty file sets its size without building a page of that length in memory. Its
  // content is zero bytes, so the size is what must be reported.
  std::filesystem::resize_file(temp.path() / "large.html", MAX_COURSE_PAGE_BYTES + 1);
  temp.write("huge.html", "");
  // 1 GiB, 32 times the limit.
  std::filesystem::resize_file(temp.path() / "huge.html", std::uintmax_t{1} << 30);
  // This file is far below the size limit, so it gets as far as being parsed and is refused for
  // the memory its titles need.
  temp.write("crowded.html", nested_lessons(1200, std::string(120000, 'x')));
  struct Case {
    const char* why;
    std::filesystem::path path;
    std::string expected;
  };
  const Case cases[] = {
      {"one byte too large", temp.path() / "large.html", "is larger than 32 MiB"},
      {"far too large", temp.path() / "huge.html", "is larger than 32 MiB"},
      {"past the memory bound", temp.path() / "crowded.html",
       "is too complex to read: its document tree and its lessons need more than 128 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_knowledge_entries(c.path);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      // A position of 0 means that the message starts with this text; anything after it is left
      // open.
      EXPECT_EQ(message.find("course page " + display_path(c.path) + " " + c.expected), 0u)
          << message;
    }
  }
  // The loop above catches the base class, so it cannot tell the kinds of refusal apart. These
  // lines check that size and complexity are reported as different types, which a caller can catch
  // separately.
  EXPECT_THROW(parse_knowledge_entries(temp.path() / "large.html"), CoursePageTooLarge);
  EXPECT_THROW(parse_knowledge_entries(temp.path() / "huge.html"), CoursePageTooLarge);
  EXPECT_THROW(parse_knowledge_entries(temp.path() / "crowded.html"), CoursePageTooComplex);
}
