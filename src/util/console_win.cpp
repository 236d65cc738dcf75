#include <windows.h>

#include <string>

#include "util/console.hpp"
#include "util/console_detail.hpp"
#include "util/utf16.hpp"
#include "util/win32_error.hpp"

namespace {

HANDLE standard_handle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A console shows UTF-16 whatever its code page; WriteConsoleW takes it as it is.
bool write_console(HANDLE handle, std::string_view bytes) {
  const std::wstring wide = utf8_to_utf16(bytes);
  const wchar_t* next = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
    if (!WriteConsoleW(handle, next, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    next += written;
    left -= written;
  }
  return true;
}

// A file or pipe gets the UTF-8 bytes.
bool write_file(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool is_terminal(StandardStream stream) {
  const HANDLE handle = standard_handle(stream);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return false;
  }
  // Escape sequences need virtual terminal processing (Windows 10 and later); a console that
  // refuses it gets plain lines, as a pipe does.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool is_own_console() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_enter(std::string_view prompt) {
  static_cast<void>(write_standard_stream(StandardStream::error, prompt));
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) {
    FlushConsoleInputBuffer(input);  // keys pressed during the run do not count
    wchar_t buffer[64];
    DWORD read = 0;
    // Line input: ReadConsoleW returns once Enter is pressed.
    while (ReadConsoleW(input, buffer, 64, &read, nullptr) && read > 0) {
      if (std::wstring_view(buffer, read).find(L'\n') != std::wstring_view::npos ||
          std::wstring_view(buffer, read).find(L'\r') != std::wstring_view::npos) {
        return;
      }
    }
    return;
  }
  char byte = 0;
  DWORD read = 0;
  while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
  }
}

std::optional<std::string> write_standard_stream(StandardStream stream, std::string_view bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  const HANDLE handle = standard_handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return "standard output closed";
  }
  if (is_console(handle) ? write_console(handle, bytes) : write_file(handle, bytes)) {
    return std::nullopt;
  }
  const DWORD error = GetLastError();
  // The pipe's reader has gone: ERROR_NO_DATA on Windows' anonymous pipes, ERROR_PIPE_NOT_CONNECTED
  // on a named pipe whose server left and under Wine (a Linux pipe's EPIPE).
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
      error == ERROR_INVALID_HANDLE) {
    return "standard output closed";
  }
  return "cannot write standard output: " + describe_win32_error(error);
}

void write_standard_error_for_interrupt(std::string_view bytes) noexcept {
  // WriteFile and WriteConsoleW wait for no lock of the C runtime's; only the text's conversion
  // may throw.
  try {
    static_cast<void>(write_standard_stream(StandardStream::error, bytes));
  } catch (...) {
  }
}

std::optional<int> standard_error_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(standard_handle(StandardStream::error), &info)) {
    return std::nullopt;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? std::optional<int>(columns) : std::nullopt;
}
