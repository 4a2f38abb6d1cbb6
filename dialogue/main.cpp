#include <cstdlib>

#include "dialogue/program_flow.h"
#include "platform/process.h"

int main() {
  // With too little memory, the C++ runtime may have no reserve left even to
  // report running out: then say so plainly here, before anything is touched.
  void* headroom = std::malloc(1 << 20);
  if (headroom == nullptr) {
    zorvek::write_error_line(
        "Fehler: nicht genug Speicher, um zu starten; primzahlen.dat und config.dat bleiben "
        "unveraendert.");
    return 1;
  }
  std::free(headroom);
  return zorvek::run_program();
}
