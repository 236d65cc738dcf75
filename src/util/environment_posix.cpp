/*
 * Passes arguments and variables on byte for byte, without converting them.
 */
#include <algorithm>
#include <cstdlib>

#include "util/environment.hpp"

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  // With argc 0 both ends are argv, so the list is empty; a fixed argv + 1 would start past the
  // end.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

bool is_ui_language_chinese() {
  return false;
}

SystemShell system_shell() {
  return SystemShell::posix;
}
