// What Ctrl-C and the other interrupts do: remove the temporary files being written and leave
// the console clean before the program ends as it would have.
#pragma once

/// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being written, if any, and clear the
/// status line before they end the program as they would have (a signal left ignored by whoever
/// started it stays so): call it before any thread starts, since it blocks them in every thread
/// but one of its own that waits for them. Also ignores SIGPIPE, so that a reader of standard
/// output that has gone shows as a failed write instead of ending the program. On Windows,
/// Ctrl-C, Ctrl-Break and closing the console window do the same, on the thread Windows runs the
/// handler on, and end the program with STATUS_CONTROL_C_EXIT (0xC000013A), as for Ctrl-C.
/// Throws std::runtime_error when a handler cannot be set.
void install_interrupt_cleanup();
