#include <windows.h>

#include <stdexcept>
#include <string>

#include "util/interrupts.hpp"
#include "util/pending_files.hpp"
#include "util/win32_error.hpp"

namespace {

// Ctrl-C, Ctrl-Break and closing the console window: Windows runs this on a thread of its own.
BOOL WINAPI end_at_interrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  clean_up_for_interrupt(event != CTRL_CLOSE_EVENT);
  // As a console program ended by Ctrl-C ends. TerminateProcess, not ExitProcess: the C runtime's
  // clean-up could wait for a lock the interrupted thread holds.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void install_interrupt_cleanup() {
  if (!SetConsoleCtrlHandler(end_at_interrupt, TRUE)) {
    throw std::runtime_error("cannot set a console control handler: " +
                             describe_win32_error(GetLastError()));
  }
}
