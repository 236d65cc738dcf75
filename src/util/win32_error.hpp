// Windows error codes as text (Windows only): the one place that asks Windows for its words.
#pragma once
#include <string>

/// `error` as messages show it: in the Linux build's words for the errors both systems have, so
/// that messages and tests read the same; else system_message's, or "Windows error N".
std::string describe_win32_error(unsigned long error);

/// Windows' own text for `error` on one line, without its final period: in English where Windows
/// has it (as the Linux build's messages are), else in the user's language; looked up first in
/// the messages of the loaded module `module` (such as L"winhttp.dll") when one is named. Empty
/// when Windows has none.
std::string system_message(unsigned long error, const wchar_t* module = nullptr);
