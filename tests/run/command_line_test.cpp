#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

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
    const std::variant<CommandLine, std::string> parsed = parse_command_line(c.arguments);
    if (c.message != nullptr) {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
      EXPECT_EQ(std::get<std::string>(parsed), c.message);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.help, c.expected.help);
    EXPECT_EQ(line.version, c.expected.version);
    EXPECT_EQ(line.directory, c.expected.directory);
    EXPECT_EQ(line.quiet, c.expected.quiet);
    EXPECT_EQ(line.skip_existing, c.expected.skip_existing);
    EXPECT_EQ(line.list, c.expected.list);
  }
}

}  // namespace
