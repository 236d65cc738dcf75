// The program as it is, but flushing no file to the disk: what the workloads compare with to show
// what the flushes cost.
#include "run/run.hpp"
#include "util/files.hpp"

int main(int argc, char** argv) {
  skip_flushing_for_benchmarks();
  return run_coursesubs(argc, argv);
}
