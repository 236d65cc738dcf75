// The whole program: start-up, the lesson phase and the SRT phase, and the exit status.
#pragma once

/// Runs the program in the working folder and returns its exit status (an ExitStatus): 0 after
/// the SRT phase, 1 after a start-up stop, 2 when a failure ended the run (its diagnostic on
/// standard error) or the command line is not understood.
int run_coursesubs(int argc, char** argv);
