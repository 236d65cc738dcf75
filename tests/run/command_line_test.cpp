#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/errors.hpp"

namespace {

TEST(ParseCommandLine, ReadsEveryOptionAndNamesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine expected;
    const char* message;  // nullptr: understood
  };
  const auto with = [](auto change) {
    CommandLine line;
    change(line);
    return line;
  };
  const Case cases[] = {
      {{}, {}, nullptr},
      {{"-h"}, with([](auto& l) { l.help = true; }), nullptr},
      {{"--version"}, with([](auto& l) { l.version = true; }), nullptr},
      {{"-C", "a b"}, with([](auto& l) { l.directory = "a b"; }), nullptr},
      {{"--directory", "x"}, with([](auto& l) { l.directory = "x"; }), nullptr},
      {{"--directory=x"}, with([](auto& l) { l.directory = "x"; }), nullptr},
      {{"-Cx"}, with([](auto& l) { l.directory = "x"; }), nullptr},
      {{"--quiet", "--skip-existing", "--list"},
       with([](auto& l) { l.quiet = l.skip_existing = l.list = true; }),
       nullptr},
      {{"-q"}, with([](auto& l) { l.quiet = true; }), nullptr},
      {{"--verbose"}, {}, "coursesubs: unknown option '--verbose' (see coursesubs --help)"},
      {{"--list", "-x"}, {}, "coursesubs: unknown option '-x' (see coursesubs --help)"},
      {{"course"}, {}, "coursesubs: unexpected argument 'course' (see coursesubs --help)"},
      {{"-"}, {}, "coursesubs: unexpected argument '-' (see coursesubs --help)"},
      {{"--directory"},
       {},
       "coursesubs: missing folder after '--directory' (see coursesubs --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
    if (c.message != nullptr) {
      try {
        parse_command_line(c.arguments);
        ADD_FAILURE() << "understood";
      } catch (const UsageError& refusal) {
        EXPECT_STREQ(refusal.what(), c.message);
      }
      continue;
    }
    const CommandLine line = parse_command_line(c.arguments);
    EXPECT_EQ(line.help, c.expected.help);
    EXPECT_EQ(line.version, c.expected.version);
    EXPECT_EQ(line.directory, c.expected.directory);
    EXPECT_EQ(line.quiet, c.expected.quiet);
    EXPECT_EQ(line.skip_existing, c.expected.skip_existing);
    EXPECT_EQ(line.list, c.expected.list);
  }
}

}  // namespace
