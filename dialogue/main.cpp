#include <cstdlib>

#include "dialogue/program_flow.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

// Shown before the window of a console the program had alone closes.
constexpr const char* kPressEnter = "Zum Beenden die Eingabetaste druecken.\n";

}  // namespace

int main() {
  // Before anything is opened: a closed standard stream gets the null device.
  zorvek::prepare_process();
  // With too little memory, the C++ runtime may have no reserve left even to
  // report running out: then say so plainly here, before anything is touched.
  void* headroom = std::malloc(1 << 20);
  if (headroom == nullptr) {
    zorvek::write_error_line(
        "Fehler: nicht genug Speicher, um zu starten; primzahlen.dat und config.dat bleiben "
        "unveraendert.");
    zorvek::wait_before_console_closes(kPressEnter);
    return 1;
  }
  std::free(headroom);
  const int exit_status = zorvek::run_program();
  zorvek::wait_before_console_closes(kPressEnter);
  return exit_status;
}
