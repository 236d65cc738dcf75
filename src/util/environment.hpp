// The program's arguments and environment variables as UTF-8. On Windows the narrow ones are in
// the ANSI code page, which cannot hold every name a user types; these read the wide ones
// (environment_posix.cpp, environment_win.cpp).
#pragma once
#include <optional>
#include <string>
#include <vector>

/// The arguments after the program's name; `argc` and `argv` are main's (Windows reads its own).
std::vector<std::string> command_line_arguments(int argc, char** argv);

/// The value of the environment variable `name`; absent when it is not set.
std::optional<std::string> environment_variable(const char* name);

/// Whether the system keeps Chinese as the user's display language: Windows' user interface
/// language. Always false on Linux, where the locale variables alone say it.
bool is_ui_language_chinese();

/// How a student starts this program on this system, for the messages that name a command:
/// PowerShell (".\coursesubs.exe") or a double click in Explorer on Windows; a shell on Linux.
enum class SystemShell { posix, windows };

/// This system's: `posix` on Linux, `windows` on Windows.
SystemShell system_shell();
