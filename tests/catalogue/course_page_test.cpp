#include "catalogue/course_page.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_probe.hpp"
#include "support/temp_dir.hpp"

#ifndef FIXTURES_DIR
#error "FIXTURES_DIR must name the tests/fixtures folder"
#endif

namespace {

struct Case {
  const char* why;
  std::string html;
  std::vector<KnowledgeEntry> expected;
};

void expect_entries(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_knowledge_entries_from_html(c.html), c.expected);
  }
}

// A catalogue row whose only varying part is the onclick value.
std::string row_with_onclick(const std::string& onclick) {
  return "<span class=\"posCatalog_name\" title=\"T\" onclick=\"" + onclick + "\">x</span>";
}

std::vector<KnowledgeEntry> one(const char* knowledge_id, const char* title = "T") {
  return {{knowledge_id, title}};
}

const std::vector<KnowledgeEntry> none;

}  // namespace

// Readable failure output; internal linkage so another test file may print entries its own way.
static void PrintTo(const KnowledgeEntry& entry, std::ostream* out) {
  *out << "{" << entry.knowledge_id << ", \"" << entry.title << "\"}";
}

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
       one("666")},
      {"the first whole call wins",
       row_with_onclick("getTeacherAjax('1','22','333');getTeacherAjax('4','55','666')"),
       one("333")},
      {"full-width digits kept as written",
       row_with_onclick("getTeacherAjax('１','２２','３３３')"), one("３３３")},
      {"Arabic-Indic digits", row_with_onclick("getTeacherAjax('1','2','٣٠')"), one("٣٠")},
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

TEST(ParseKnowledgeEntries, SelectsCatalogueSpans) {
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
       "class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','4')\">B</span></span>",
       {{"3", "AB"}, {"4", "B"}}},
      {"script content is not mark-up",
       "<script>var row = '<span class=\"posCatalog_name\" " + call + ">x</span>';</script>", none},
  });
}

TEST(ParseKnowledgeEntries, TakesTheTitle) {
  const std::string open =
      "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','3')\"";
  expect_entries({
      {"title attribute with white-space runs and a line break",
       open + " title=\"  Unit 1\n  Intro  \">text</span>", one("3", "Unit 1 Intro")},
      {"title attribute with tab, no-break and ideographic spaces",
       open + " title=\"Unit\t1&nbsp;\u3000Intro&#10;\">text</span>", one("3", "Unit 1 Intro")},
      {"title attribute before the text", open + " title=\"Intro\">Other</span>",
       one("3", "Intro")},
      {"white-space-only title does not consult the text", open + " title=\" \u3000 \">text</span>",
       one("3", "")},
      {"empty title falls back to the text", open + " title=\"\">text</span>", one("3", "text")},
      {"text pieces trimmed and joined", open + "><em> 1.1 </em> <b>Intro</b></span>",
       one("3", "1.1Intro")},
      {"white space inside a piece is normalised",
       open + "><em>1.1</em> Unit&nbsp;&nbsp;one\n  two </span>", one("3", "1.1Unit one two")},
      {"comments, script, style and template are not text",
       open + ">1.1<!-- hidden --><script>var a = 1;</script><style>.x{}</style>"
              "<template>tpl</template> Intro</span>",
       one("3", "1.1Intro")},
      {"character references decoded", open + ">A &amp; B&lt;</span>", one("3", "A & B<")},
      {"no text at all", open + "></span>", one("3", "")},
  });
}

TEST(ParseKnowledgeEntries, KeepsTheFirstOccurrenceOfAnId) {
  expect_entries({
      {"repeated id keeps the first title",
       "<span class=\"posCatalog_name\" title=\"Chapter\" onclick=\"getTeacherAjax('1','2','3')\">"
       "</span><span class=\"posCatalog_name\" title=\"A\" onclick=\"getTeacherAjax('1','2','4')\">"
       "</span><span class=\"posCatalog_name\" title=\"Lesson\" "
       "onclick=\"getTeacherAjax('9','9','3')\"></span>",
       {{"3", "Chapter"}, {"4", "A"}}},
      {"ids compare as written",
       "<span class=\"posCatalog_name\" title=\"A\" onclick=\"getTeacherAjax('1','2','007')\">"
       "</span><span class=\"posCatalog_name\" title=\"B\" onclick=\"getTeacherAjax('1','2','7')\">"
       "</span><span class=\"posCatalog_name\" title=\"C\" "
       "onclick=\"getTeacherAjax('1','2','７')\">"
       "</span>",
       {{"007", "A"}, {"7", "B"}, {"７", "C"}}},
  });
}

TEST(ParseKnowledgeEntries, RejectsInvalidUtf8) {
  struct BadCase {
    const char* why;
    std::string html;
  };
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

TEST(ParseKnowledgeEntries, ReadsASavedCoursePage) {
  const std::vector<KnowledgeEntry> expected = {
      {"1200668730", "1.1 课程导论"},
      {"1200668731", "1.2 学习方法与要求"},
      {"1200668740", "2.1 需求获取与访谈"},
      {"1200668741", "2.2用例建模"},
      {"1200668742", "2.3 需求规格说明书（SRS）"},
      {"1200668750", "第三章 系统设计"},
      {"1200668752", "3.2 软件体系结构&设计模式"},
  };
  EXPECT_EQ(parse_knowledge_entries(std::filesystem::path(FIXTURES_DIR) / "course_page.html"),
            expected);
}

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
  ASSERT_EQ(mkfifo((folder / "fifo.html").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.html");
  cases.push_back({"a FIFO, never waited on", folder / "fifo.html"});
  cases.push_back({"a link to an endless device", folder / "zero.html"});
#endif
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_knowledge_entries(c.path);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.path.generic_string()), std::string::npos)
          << error.what();
    }
  }
}

namespace {

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

const std::string LESSON = row_with_onclick("getTeacherAjax('1','22','333')");

// Distinct formatting elements, closed over a block, that a parser opens again inside each later
// block: few bytes that ask for a node per element per block.
std::string reopened_formatting(std::size_t elements, std::size_t blocks) {
  std::string html = LESSON + "<div>";
  for (std::size_t i = 0; i < elements; ++i) {
    html += "<b id=" + std::to_string(i) + ">";
  }
  return html + "</div>" + repeated("<div>x</div>", blocks);
}

// Lessons nested in each other, so that each one's title holds all the text inside it.
std::string nested_lessons(std::size_t levels, std::size_t text_bytes) {
  std::string html;
  for (std::size_t i = 0; i < levels; ++i) {
    html += "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','22','" +
            std::to_string(i) + "')\">";
  }
  return html + std::string(text_bytes, 'x');
}

// What parsing `html` gives: the number of entries, or the message of a bound passed.
std::string outcome_of(const std::string& html) {
  try {
    return std::to_string(parse_knowledge_entries_from_html(html).size()) + " entries";
  } catch (const CoursePageTooComplex& error) {
    return error.what();
  } catch (const CoursePageTooLarge& error) {
    return error.what();
  }
}

}  // namespace

// Each of these once hung, crashed or took gigabytes; each now ends at once with a clear refusal.
TEST(ParseKnowledgeEntries, RefusesPagesPastItsBounds) {
  const std::string complex = "course page is too complex to read: ";
  struct Case {
    const char* why;
    std::string html;
    std::string expected;
  };
  const Case cases[] = {
      {"a lesson, then 400,000 nested spans (once a crash as the tree was freed)",
       LESSON + repeated("<span>", 400000), complex + "its elements nest deeper than 512 levels"},
      {"20,000 nested divs (once quadratic)", repeated("<div>", 20000),
       complex + "its elements nest deeper than 512 levels"},
      {"unclosed bold over paragraphs, reopened at each line break",
       LESSON + repeated("<p><b>x</p>\n", 600),
       complex + "its elements nest deeper than 512 levels"},
      {"a table in every cell", repeated("<table><tr><td>", 200),
       complex + "its elements nest deeper than 512 levels"},
      {"more tags than allowed", LESSON + repeated("<br>", MAX_COURSE_PAGE_TAGS),
       complex + "it has more than 500000 tags"},
      {"formatting reopened in every block, an element for each in each",
       reopened_formatting(100, 20000), complex + "its tree would have more than 500000 elements"},
      {"a tag with too many attributes",
       "<div" + repeated(" a", MAX_COURSE_PAGE_TAG_ATTRIBUTES + 1) + ">" + LESSON,
       complex + "a tag of it has more than 256 attributes"},
      {"nested lessons whose titles share a long text", nested_lessons(300, 120000),
       complex + "its lesson titles come to more than 32 MiB"},
      {"larger than allowed", std::string(MAX_COURSE_PAGE_BYTES + 1, ' '),
       "course page is larger than 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(outcome_of(c.html), c.expected);
  }
}

// What real pages do stays within the bounds, however often they do it: 2,000 of each would be
// far past the depth bound if counted as nesting.
TEST(ParseKnowledgeEntries, ReadsPagesOfUsualShapes) {
  struct Case {
    const char* why;
    std::string html;
  };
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
      {"as many attributes as allowed",
       "<div" + repeated(" a", MAX_COURSE_PAGE_TAG_ATTRIBUTES) + ">" + LESSON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(outcome_of(c.html), "1 entries");
  }
}

// The peak memory of a parse, in a process of its own: the page, the tree's bound and room for
// the rest. AddressSanitizer, when the tests are built with it, keeps freed memory in quarantine
// and adds its shadow.
TEST(ParseKnowledgeEntriesSlow, StaysWithinItsMemoryBound) {
#ifdef __SANITIZE_ADDRESS__
  constexpr long MAX_PEAK_RSS_KIB = 8 * 192 * 1024;
#else
  constexpr long MAX_PEAK_RSS_KIB = 192 * 1024;
#endif
  struct Case {
    const char* probe;
    std::function<std::string()> page;
    std::string expected;
  };
  const std::string complex = "course page is too complex to read: ";
  const Case cases[] = {
      {"a tree past its memory bound, 256 attributes on each of 20,000 elements",
       [] {
         std::string tag = "<i";
         for (int i = 0; i < 256; ++i) {
           tag += " a" + std::to_string(i);
         }
         return LESSON + repeated(tag + "></i>", 20000);
       },
       complex + "its document tree needs more than 128 MiB"},
      {"a lesson and 400,000 nested spans", [] { return LESSON + repeated("<span>", 400000); },
       complex + "its elements nest deeper than 512 levels"},
      {"10 million paragraphs", [] { return repeated("<p>", 10000000); },
       complex + "it has more than 500000 tags"},
      {"one text of 30 MB", [] { return "<div>" + std::string(30000000, 'x') + "</div>" + LESSON; },
       "1 entries"},
      {"20,000 lessons",
       [] {
         std::string html;
         for (int i = 0; i < 20000; ++i) {
           html += "<div class=\"posCatalog_select\">" +
                   row_with_onclick("getTeacherAjax('1','22','" + std::to_string(i) + "')") +
                   "<em class=\"posCatalog_sbar\"></em></div>\n";
         }
         return html;
       },
       "20000 entries"},
  };
  const std::string probe = child_probe();
  for (const Case& c : cases) {
    if (probe == c.probe) {
      finish_probe(outcome_of(c.page()) == c.expected ? 0 : 3);
    }
  }
  if (!probe.empty()) {
    finish_probe(4);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    const ProbeResult result = run_probe_in_child(c.probe);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_GT(result.peak_rss_kib, 0);
    EXPECT_LT(result.peak_rss_kib, MAX_PEAK_RSS_KIB);
  }
}

TEST(ParseKnowledgeEntries, NamesTheFileOfAPagePastItsBounds) {
  const TempDir temp;
  temp.write("large.html", "");
  std::filesystem::resize_file(temp.path() / "large.html", MAX_COURSE_PAGE_BYTES + 1);
  temp.write("huge.html", "");
  std::filesystem::resize_file(temp.path() / "huge.html", std::uintmax_t{1} << 30);
  temp.write("deep.html", repeated("<div>", 1000));
  struct Case {
    const char* why;
    std::filesystem::path path;
    std::string expected;
  };
  const Case cases[] = {
      {"one byte too large", temp.path() / "large.html", "is larger than 32 MiB"},
      {"far too large", temp.path() / "huge.html", "is larger than 32 MiB"},
      {"too deep", temp.path() / "deep.html", "is too complex to read: its elements nest deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_knowledge_entries(c.path);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find("course page " + c.path.generic_string() + " " + c.expected), 0u)
          << message;
    }
  }
  EXPECT_THROW(parse_knowledge_entries(temp.path() / "large.html"), CoursePageTooLarge);
  EXPECT_THROW(parse_knowledge_entries(temp.path() / "huge.html"), CoursePageTooLarge);
  EXPECT_THROW(parse_knowledge_entries(temp.path() / "deep.html"), CoursePageTooComplex);
}
