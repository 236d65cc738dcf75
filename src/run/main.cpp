/*
 * Hands the command line to run_coursesubs and returns its status.
 */
#include "run/run.hpp"

int main(int argc, char** argv) {
  return run_coursesubs(argc, argv);
}
