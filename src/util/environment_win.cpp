#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>

#include "util/environment.hpp"
#include "util/utf16.hpp"

namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t** arguments) const {
    LocalFree(arguments);
  }
};

}  // namespace

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeDeleter> arguments(
      CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> texts;
  for (int i = 1; arguments && i < count; ++i) {
    texts.push_back(utf16_to_utf8(arguments.get()[i]));
  }
  return texts;
}

std::optional<std::string> environment_variable(const char* name) {
  // The process's own environment block: the C runtime's wide copy may not exist in a program
  // whose entry point is main.
  const std::wstring wide_name = utf8_to_utf16(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();  // set, and empty
    }
    if (length < value.size()) {
      value.resize(length);
      return utf16_to_utf8(value);
    }
    value.resize(length);  // the size it needs, its end included
  }
}

bool is_ui_language_chinese() {
  // Simplified and Traditional alike: the sublanguage tells them apart.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
}

SystemShell system_shell() {
  return SystemShell::windows;
}
