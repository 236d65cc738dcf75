/*
 * Turns a Windows error number into one line of text. describe_win32_error answers some errors
 * with fixed phrases and hands the rest to system_message, which asks Windows through
 * format_message, first in US English, then with no language set. An empty string means "no text"
 * on the way up, and describe_win32_error finally replaces it with the number itself.
 */
#include "util/win32_error.hpp"

#include <windows.h>

#include <memory>

#include "util/text.hpp"
#include "util/utf16.hpp"

namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const {
    LocalFree(text);
  }
};

// Windows' text for `error` in `language` (0: the user's), from `module` first when not null.
std::wstring format_message(DWORD error, HMODULE module, DWORD language) {
  wchar_t* raw = nullptr;
  // Inserts such as %1 stay in the text as they are, because no arguments are passed to fill them.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS |
                      (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  // Under FORMAT_MESSAGE_ALLOCATE_BUFFER Windows allocates the buffer and stores its address
  // through this argument, hence the address of `raw` and the cast.
  const DWORD length =
      FormatMessageW(flags, module, error, language, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // Owned before the text is copied, so that LocalFree runs even if building the string throws.
  const std::unique_ptr<wchar_t, LocalFreer> owned(raw);
  return length > 0 && raw != nullptr ? std::wstring(raw, length) : std::wstring();
}

}  // namespace

std::string system_message(unsigned long error, const wchar_t* module) {
  // A module not loaded would make Windows look in the program's own file.
  const HMODULE source = module != nullptr ? GetModuleHandleW(module) : nullptr;
  std::wstring wide = format_message(error, source, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (wide.empty()) {
    wide = format_message(error, source, 0);  // a system without its English messages
  }
  std::string message = one_line(utf16_to_utf8(wide));
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string describe_win32_error(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:  // Linux has no such name either
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    default: {
      const std::string message = system_message(error);
      return message.empty() ? "Windows error " + std::to_string(error) : message;
    }
  }
}
