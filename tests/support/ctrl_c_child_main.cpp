// Windows only: writes a file over and over in FOLDER, presses Ctrl-C on its own console once a
// temporary file is there, and ends with status 4 should that not end it. With "wait" after the
// folder, Ctrl-C waits for Enter as in a window of the program's own. Run by
// cmake/windows_ctrl_c_check.cmake under Wine in a pseudo-terminal, which gives it a console.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "util/console.hpp"
#include "util/files.hpp"
#include "util/interrupts.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "wait")) {
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  install_interrupt_cleanup();
  enable_wait_after_interrupt(argc == 3);
  std::thread writer([&folder] {
    const std::string text(8 << 20, 'x');
    for (;;) {
      // While the handler waits for Enter, the file under way may fail (its temporary file was
      // removed, so it cannot be flushed): the next one waits on the handler's lock, as the
      // program's own saves do. Uncaught, the failure would end the child with abort's status 3.
      try {
        write_text_file(folder / "a.txt", text);
      } catch (const FileError&) {
      }
    }
  });
  writer.detach();
  for (int poll = 0; poll < 10000; ++poll) {
    bool temporary = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      temporary = temporary || entry.path().extension() == ".tmp";
    }
    if (temporary && std::filesystem::exists(folder / "a.txt")) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  return 4;  // not 3, which abort gives
}
