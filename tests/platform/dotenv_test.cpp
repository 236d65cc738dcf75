/*
 * Checks the dotenv parser by running a table of texts through parse_dotenv and comparing the
 * entries in file order, name and value. The cases cover names, white space, comments, quoting and
 * escapes, line ends and lines that have to be skipped.
 */
#include "platform/dotenv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseDotenv, ReadsTheUsualSyntax) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<DotenvEntry> expected;
  };
  // In the raw strings a backslash reaches the parser as written; elsewhere C++ has already turned
  // \n or \t into the character. Quoted values may span lines, and a CR LF inside them becomes a
  // single \n. A quote that never closes costs only its own line: after A="1 the parser still
  // reads B=2 from the next one. A # directly after = is text, so A=#c gives #c, but C= #z gives
  // an empty value.
  const Case cases[] = {
      {"plain lines", "A=1\nB=two\n", {{"A", "1"}, {"B", "two"}}},
      {"no final line end", "A=1", {{"A", "1"}}},
      {"export prefix", "export A=1\nexport\tB=2", {{"A", "1"}, {"B", "2"}}},
      {"export as a name", "export=1\nexport =2", {{"export", "1"}, {"export", "2"}}},
      {"blank and comment lines", "\n  \n# A=1\n  # B=2\nC=3", {{"C", "3"}}},
      {"white space around name and =", "  A  =  1  \n\tB\t=\t2\t", {{"A", "1"}, {"B", "2"}}},
      {"name characters", "_a.B9=1\n9A=2\nA-B=3\nA B=4", {{"_a.B9", "1"}}},
      {"empty values", "A=\nB=''\nC=\"\"", {{"A", ""}, {"B", ""}, {"C", ""}}},
      {"= inside value", "COOKIE=a=1; b=2", {{"COOKIE", "a=1; b=2"}}},
      {"# without white space before it is text", "A=b#c", {{"A", "b#c"}}},
      {"# after white space is a comment",
       "A=b #c\nB=x\t# y\nC= #z",
       {{"A", "b"}, {"B", "x"}, {"C", ""}}},
      {"# at the start of a value is text", "A=#c", {{"A", "#c"}}},
      {"unquoted values trimmed with the wide set", "A=\u3000b c\u00a0", {{"A", "b c"}}},
      {"single quotes literal", R"(A='x \n "y" # z  ')", {{"A", R"(x \n "y" # z  )"}}},
      {"double quote escapes", R"(A="1\n2\t3\"4\\5")", {{"A", "1\n2\t3\"4\\5"}}},
      {"other escapes kept as written", R"(A="\x\$\'")", {{"A", R"(\x\$\')"}}},
      {"escaped backslash before quote", R"(A="x\\" )", {{"A", "x\\"}}},
      {"double quotes keep # and white space", "A=\" b # c \"", {{"A", " b # c "}}},
      {"comment after closing quote", "A=\"b\" # c\nB='d'#e", {{"A", "b"}, {"B", "d"}}},
      {"text after closing quote skips the line", "A=\"b\" c\nB=2", {{"B", "2"}}},
      {"double quotes span lines", "A=\"1\n2\"\nB=3", {{"A", "1\n2"}, {"B", "3"}}},
      {"unclosed quote skips its line only", "A=\"1\nB=2\nC='3", {{"B", "2"}}},
      {"line without =", "A\nB 1\nC=3", {{"C", "3"}}},
      {"byte-order mark", "\uFEFFA=1", {{"A", "1"}}},
      {"CR LF line ends", "A=1\r\nB=\"x\r\ny\"\r\n", {{"A", "1"}, {"B", "x\ny"}}},
      {"repeated name kept twice", "A=1\nA=2", {{"A", "1"}, {"A", "2"}}},
      {"invalid UTF-8 survives", "A= \xff \nB=2", {{"A", "\xff"}, {"B", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<DotenvEntry> entries = parse_dotenv(c.text);
    // Stops the case before the loop could index past the end of the shorter list. It also catches
    // a skipped line that still left an entry, or a repeated name merged into one.
    ASSERT_EQ(entries.size(), c.expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].name, c.expected[i].name);
      EXPECT_EQ(entries[i].value, c.expected[i].value);
    }
  }
}

}  // namespace
