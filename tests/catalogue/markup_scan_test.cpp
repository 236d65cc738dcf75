/*
 * Tests the estimate scan_markup makes of the tree a parser would build from a page's text. Two of
 * the tests run tables of small pages through it: one demands the exact depth, the other only that
 * the depth is no lower than gumbo's. The other two check the counts of tags, attributes and
 * elements, and where a scan ends once a limit is passed. The tests share no changing state, only
 * a set of limits and a helper that builds long pages, so they can run in any order.
 */
#include "catalogue/markup_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// In order: tags, attributes, elements, depth. No page scanned with these comes near a million of
// any of them, so each is read to its end and the figures are those of the whole page.
constexpr MarkupLimits NO_LIMITS{1000000, 1000000, 1000000, 1000000};

// Joins the copies with nothing between them, so unclosed tags run on into the next copy: "<p>x"
// three times is "<p>x<p>x<p>x".
std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

}  // namespace

TEST(ScanMarkup, EstimatesTheDepthAsTreeBuildingWould) {
  struct Case {
    const char* why;
    std::string html;
    // The most elements open at one time, without the html and body a parser adds: three nested
    // tags give 3, and a page of comments gives 0.
    std::size_t depth;
  };
  // Elements a parser adds count too: "<table><td>" opens table, tbody, tr and td, so 4, and three
  // nested tables give 12. For "<p><b>x</p>\n" each line break reopens one more b outside the p,
  // so round 100 has 99 of them open, plus its own p and b: 101. Without the line break only three
  // b are reopened, which with the new b and the p makes 5.
  const Case cases[] = {
      {"nested elements", "<div><span><em>x</em></span></div>", 3},
      {"closed siblings", repeat("<div><span>x</span></div>", 100), 2},
      {"unclosed p closed by the next", repeat("<p>x", 1000), 1},
      {"unclosed p closed by a block", "<div><p>a<div><p>b<div><p>c", 4},
      {"unclosed li", "<ul>" + repeat("<li>x", 1000) + "</ul>", 2},
      {"li closed through a div", "<ul><li><div><li>", 3},
      {"a nested list keeps its item", "<ul><li><ul><li><ul><li>", 6},
      {"unclosed dd and dt", "<dl>" + repeat("<dt>a<dd>b", 100), 2},
      {"unclosed options", "<select>" + repeat("<option>x", 100), 2},
      {"a table gets its body and row", "<table><td>x", 4},
      {"unclosed rows and cells", "<table>" + repeat("<tr><td>a<td>b", 100), 4},
      {"nested tables", repeat("<table><tr><td>", 3), 12},
      {"rows outside a table are dropped", repeat("<tr><td>", 100), 0},
      {"headings close each other", repeat("<h1>a<h2>b", 10), 1},
      {"void elements", repeat("<br><img src=x><input><hr>", 100), 0},
      {"a slash closes nothing in HTML", repeat("<div/>", 10), 10},
      {"self-closed SVG elements", "<svg>" + repeat("<path d='M0 0'/>", 100) + "</svg>", 1},
      {"an HTML tag leaves SVG", "<svg><g><div/><div/>", 2},
      {"a foreignObject holds HTML", "<svg><foreignObject><div/><div/>", 4},
      {"comments", "<!-- <div><div> -->" + repeat("<!--<div>-->", 10), 0},
      {"a comment ended early", "<!--><div><!---><div>", 2},
      {"raw text", "<script>" + repeat("<div>", 100) + "</script><style><div></style>", 0},
      {"raw text ends at the first end tag", "<script>'</script><div>'</script>", 1},
      {"a title in the head is raw text", "<title><div><div></title>", 0},
      {"a doctype, and CDATA outside SVG ends at the first >",
       "<!DOCTYPE html><![CDATA[<div>]]><p>", 1},
      {"quoted > in attributes", "<div title='>' data-x=\"<div>\">", 1},
      {"unknown elements", "<my-card><my-row>", 2},
      {"an unknown end tag closes the nearest unknown element", "<x-a><x-b></x-a><x-c>", 2},
      {"a plain end tag stops at a special element", "<span><div></span><p>", 3},
      {"formatting elements reopened", "<p><b>x</p><p><i>x</p><p><u>x</p>", 4},
      {"reopened at each line break, nesting deeper", repeat("<p><b>x</p>\n", 100), 101},
      {"a '<' of text is text too", repeat("<p><b>x</p><", 100), 101},
      {"no more than three alike reopened", repeat("<p><b>x</p>", 100), 5},
      {"a closed formatting element is gone", repeat("<b>x</b>", 100), 1},
      {"formatting closed over a block stays open inside it", "<b><div></b>", 2},
      {"a new link closes the open one", repeat("<a href=x>", 100), 1},
      {"a cell's formatting ends with it", "<table><td><b><i><u></table>" + repeat("<span>x", 10),
       10},
      {"styles inside a select are dropped, not raw text", "<select><style><div>", 1},
      {"a textarea ends a select", "<select><textarea><div></textarea><div>", 1},
  };
  for (const Case& c : cases) {
    // Names the row in a failure; EXPECT rather than ASSERT lets the remaining rows still run.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scan_markup(c.html, NO_LIMITS).depth, c.depth);
  }
}

// Pages on which the depth once fell below the elements gumbo keeps open (found by fuzzing
// beside gumbo); each row gives gumbo's most open elements.
TEST(ScanMarkup, KeepsAtLeastAsManyOpenAsGumbo) {
  struct Case {
    const char* why;
    std::string html;
    std::size_t gumbo_depth;
  };
  // In the optgroup row, for example, h and three optgroups stay open outside a select, which
  // makes 4.
  const Case cases[] = {
      {"a table in a select in a table ends the select",
       "<table><select><table><A><t><t><t><L><t><t>", 7},
      {"a cell in a select outside a table is dropped", "<select><td><select><S><n><n><n><S><S>",
       6},
      {"an end tag of an unknown name closes the nearest unknown element",
       "<d><t><C><m><l></d><t><C><d><l><l>", 9},
      {"an end tag of formatting not listed is dropped",
       "<b><b<><h><b><b><b></b></b></b></b><f><b><d><i><b><b><br>", 9},
      {"a '<' of text reopens formatting", "<S><a></S><<table><n><n><n><f><a><S><n><S><S>", 10},
      {"a template takes the parts of a table", "<template><tbody><td></p>", 4},
      {"an end tag with more than a name matches no SVG element",
       "<svg><p<><pp><N></p</><f><pp><M></p>", 7},
      {"in a template, table parts may close nothing",
       "<template><e><tr><r><t><tr><m><m><K><tr><i><r><i>", 9},
      {"an optgroup closes another only in a select", "<h><<optgroup><optgroup><optgroup>", 4},
      {"a MathML title holds no HTML", "<math><title><x/><x/>", 2},
      {"elements put before a table close at its next row or cell",
       "<table><o><th><table><o><th><table><o><th><table><o><th>", 16},
      {"an end tag inside MathML is matched to HTML elements by the rules of HTML",
       "<a><math><mn></a><S><e><a><S>", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A depth above gumbo's is accepted, as it only overstates the page. One below it would let a
    // page nest deeper than a depth limit allows.
    EXPECT_GE(scan_markup(c.html, NO_LIMITS).depth, c.gumbo_depth);
  }
}

TEST(ScanMarkup, CountsTagsAttributesAndElements) {
  // The '>' quoted in c does not end the div, the tags inside the comment and the script are text,
  // and the last '<' starts no tag.
  const MarkupShape shape =
      scan_markup("<div a=1 b c='>'><br/></div><!-- <p> --><script>'<x>'</script><", NO_LIMITS);
  EXPECT_EQ(shape.tags, 5u) << "div, br, end of div, script, end of script";
  // An attribute without a value, such as b, counts like the others.
  EXPECT_EQ(shape.attributes, 3u);
  EXPECT_EQ(shape.elements, 3u) << "div, br, script";
  // The seven are table, tbody, tr, td, p, b and the second b.
  EXPECT_EQ(scan_markup("<table><td><p><b>x</p>y", NO_LIMITS).elements, 7u)
      << "a body, a row, and the b reopened for y";
  // The open quote takes in the '>', so the tag has no end and is not counted.
  EXPECT_EQ(scan_markup("<div a=\"never closed>", NO_LIMITS).tags, 0u) << "cut off";
}

TEST(ScanMarkup, StopsAtItsLimits) {
  const std::string deep = repeat("<div>", 100000);
  // A scan that passes a limit reports one more than it, which tells a page over the limit from
  // one exactly at it. The limits not under test lie above what the 100,000 divs reach before the
  // tested one ends the scan.
  EXPECT_EQ(scan_markup(deep, {1000000, 100, 1000000, 512}).depth, 513u);
  EXPECT_EQ(scan_markup(deep, {1000, 100, 1000000, 1000000}).tags, 1001u);
  EXPECT_EQ(scan_markup(deep, {1000000, 100, 1000, 1000000}).elements, 1001u);
  EXPECT_EQ(scan_markup("<p a b c>", {1000, 2, 1000, 512}).attributes, 3u);
}
