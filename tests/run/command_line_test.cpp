/*
 * Checks that command lines are turned into the right settings or refused with the right message,
 * and that the usage texts keep up with the parser. The first test compares parsed fields, or the
 * message of the UsageError, with a table. The second takes the names from option_names, feeds
 * each back to the parser and looks for it in both usage texts through a whole-name search.
 */
#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "run/errors.hpp"

namespace {

TEST(ParseCommandLine, ReadsEveryOptionAndNamesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine expected;
    const char* message;  // nullptr: understood
  };
  // Starts from a default CommandLine and applies one change, so a row states only what differs
  // from the defaults and every other field is checked to be untouched.
  const auto with = [](auto change) {
    CommandLine line;
    change(line);
    return line;
  };
  // A folder may follow its option as a separate argument or be joined to it, as in `-Cx` and
  // `--directory=x`. When an option and its "--no-" form both appear, the later one wins,
  // whichever it is.
  const Case cases[] = {
      {{}, {}, nullptr},
      {{"-h"}, with([](auto& l) { l.help = true; }), nullptr},
      {{"--version"}, with([](auto& l) { l.version = true; }), nullptr},
      {{"-C", "a b"}, with([](auto& l) { l.directory = "a b"; }), nullptr},
      {{"--directory", "x"}, with([](auto& l) { l.directory = "x"; }), nullptr},
      {{"--directory=x"}, with([](auto& l) { l.directory = "x"; }), nullptr},
      {{"-Cx"}, with([](auto& l) { l.directory = "x"; }), nullptr},
      {{"--quiet", "--skip-existing", "--list"},
       with([](auto& l) {
         l.quiet = l.list = true;
         l.skip_existing = true;
       }),
       nullptr},
      {{"-q"}, with([](auto& l) { l.quiet = true; }), nullptr},
      {{"--transcript", "--skip-existing"},
       with([](auto& l) { l.transcript = l.skip_existing = true; }),
       nullptr},
      // Said neither way, the settings decide; "--no-" says no whatever they say.
      {{"--no-skip-existing", "--no-transcript"},
       with([](auto& l) { l.transcript = l.skip_existing = false; }),
       nullptr},
      {{"--skip-existing", "--no-skip-existing", "--no-transcript", "--transcript"},
       with([](auto& l) {
         l.skip_existing = false;
         l.transcript = true;
       }),
       nullptr},
      {{"--verbose"}, {}, "coursesubs: unknown option '--verbose' (see coursesubs --help)"},
      {{"--list", "-x"}, {}, "coursesubs: unknown option '-x' (see coursesubs --help)"},
      {{"course"}, {}, "coursesubs: unexpected argument 'course' (see coursesubs --help)"},
      {{"-"}, {}, "coursesubs: unexpected argument '-' (see coursesubs --help)"},
      {{"--directory"},
       {},
       "coursesubs: missing folder after '--directory' (see coursesubs --help)"},
  };
  for (const Case& c : cases) {
    // The empty command line is a case of its own, and front() on an empty vector is undefined,
    // hence the test first.
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
    if (c.message != nullptr) {
      try {
        parse_command_line(c.arguments);
        ADD_FAILURE() << "understood";
      } catch (const UsageError& refusal) {
        EXPECT_STREQ(refusal.what(), c.message);
      }
      // A refused line has no result to compare; the `{}` in such rows is never looked at.
      continue;
    }
    const CommandLine line = parse_command_line(c.arguments);
    // Fields are compared one by one, so a member added to CommandLine goes unchecked until it
    // gets a line here.
    EXPECT_EQ(line.help, c.expected.help);
    EXPECT_EQ(line.version, c.expected.version);
    EXPECT_EQ(line.directory, c.expected.directory);
    EXPECT_EQ(line.quiet, c.expected.quiet);
    EXPECT_EQ(line.skip_existing, c.expected.skip_existing);
    EXPECT_EQ(line.list, c.expected.list);
    EXPECT_EQ(line.transcript, c.expected.transcript);
  }
}

// Whether `text` names `option` as an option of its own: "-h" inside "--help" does not count.
bool names_option(std::string_view text, std::string_view option) {
  const auto is_part_of_name = [](char c) {
    return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  // A rejected hit does not end the search; it resumes one character further on. For "-h" in
  // "--help, -h" the hit at 1 fails because a hyphen precedes it, and the one at 8 succeeds.
  for (std::size_t at = text.find(option); at != std::string_view::npos;
       at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    // The tests for either end of the text come first, so that no character outside it is read.
    if ((at == 0 || !is_part_of_name(text[at - 1])) &&
        (end == text.size() || !is_part_of_name(text[end]))) {
      return true;
    }
  }
  return false;
}

TEST(Usage, BothLanguagesNameEveryOptionTheParserKnows) {
  const std::vector<std::string> names = option_names();
  // Without a minimum, an empty list would let the loop below pass without checking anything.
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The list is the parser's own: every name in it is understood.
    const bool takes_folder = name == "-C" || name == "--directory";
    // Options that take a folder would be refused alone, so they get "x". Another option with a
    // value would have to join this condition.
    EXPECT_NO_THROW(parse_command_line(takes_folder ? std::vector<std::string>{name, "x"}
                                                    : std::vector<std::string>{name}));
    EXPECT_TRUE(names_option(USAGE, name)) << "missing from the English usage text";
    EXPECT_TRUE(names_option(USAGE_ZH, name)) << "missing from the Chinese usage text";
  }
  // Tests the helper itself: if a long name counted as its short one, a usage text that lacked
  // `-h` or `-q` would still pass.
  EXPECT_FALSE(names_option("--help", "-h"));
  EXPECT_FALSE(names_option("--quiet", "-q"));
}

}  // namespace
