#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "util/interrupts.hpp"
#include "util/pending_files.hpp"

namespace {

[[noreturn]] void throw_signal_error(int error) {
  throw std::runtime_error(std::string("cannot set a signal handler: ") + std::strerror(error));
}

// Waits for one of `interrupts`, blocked in every thread, and ends the program as that signal's
// default action would have once the pending files are removed.
void end_at_interrupt(sigset_t interrupts) {
  int signal_number = 0;
  if (::sigwait(&interrupts, &signal_number) != 0) {
    return;  // not a set of signals: none to wait for
  }
  clean_up_for_interrupt(signal_number == SIGINT);
  // Raised again with its default action, on this thread, the only one it then reaches: the
  // program ends by that signal, and its exit status shows it (130 for SIGINT in a shell).
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::raise(signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal_number);  // not reached
}

}  // namespace

void install_interrupt_cleanup() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  bool any = false;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) {
      throw_signal_error(errno);
    }
    if (current.sa_handler != SIG_IGN) {  // as nohup or a shell starting a background job leave it
      sigaddset(&interrupts, signal_number);
      any = true;
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    throw_signal_error(errno);
  }
  if (!any) {
    return;
  }
  // Blocked here, before any other thread starts, so that every thread made later has them
  // blocked too and only the waiting thread takes them.
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &interrupts, nullptr)) {
    throw_signal_error(error);
  }
  std::thread(end_at_interrupt, interrupts).detach();
}
