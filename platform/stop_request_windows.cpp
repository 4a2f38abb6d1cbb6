#include <windows.h>

#include "platform/stop_request.h"

namespace zorvek {
namespace {

constexpr int kInterrupted = 130;

StopRequest requested;

// Called on a thread of its own for each console event.
BOOL WINAPI on_console_event(DWORD event) {
  const bool first = requested.record(kInterrupted);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // The second Ctrl-C goes on to the default handler, which ends the process.
    return first ? TRUE : FALSE;
  }
  // Closing the console, logging off, shutting down: the process ends as soon
  // as this returns, so wait here while the main thread stops cleanly and
  // exits (the system ends the process after a few seconds anyway).
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Console events know no mask.
void unblock_stop_requests() {}

void watch_for_stop_requests() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

const StopRequest& stop_request() { return requested; }

}  // namespace zorvek
