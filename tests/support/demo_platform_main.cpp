// Serves the demo course on 127.0.0.1 and a free port until standard input closes or the process
// is stopped. The first line on standard output is the platform's origin, the second the course
// page's URL.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "support/demo_course.hpp"

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  // Blocked before the server's threads start, so they inherit the mask and only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  FakePlatform platform;
  serve_demo_course(platform);
  std::cout << platform.origin() << '\n'
            << platform.url(DEMO_COURSE_PATH) << '?' << DEMO_COURSE_QUERY << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  std::cerr << "demo platform: served " << platform.requests().size() << " requests over "
            << platform.connections() << " connections\n";
  return 0;
}
