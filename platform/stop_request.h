#pragma once

#include <atomic>

namespace zorvek {

// From the call on, a request from outside to stop (Ctrl-C, the terminal
// closing, SIGTERM; on Windows a console's Ctrl-C, Ctrl-Break or close) no
// longer ends the process: the first one is recorded for the program to stop
// cleanly, and the system's default action comes back for every one after
// it, so a second Ctrl-C ends the process at once.
void watch_for_stop_requests();

// 0 until a request came; then the exit status it asks for: 128 plus the
// signal's number on POSIX systems (130 for Ctrl-C), 130 on Windows. Safe to
// read from any thread.
const std::atomic<int>& stop_request();

}  // namespace zorvek
