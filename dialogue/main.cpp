#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dialogue/program_flow.h"

int main() {
  // With too little memory, the C++ runtime may have no reserve left even to
  // report running out: then say so plainly here, before anything is touched.
  void* headroom = std::malloc(1 << 20);
  if (headroom == nullptr) {
    const char* message =
        "Fehler: nicht genug Speicher, um zu starten; primzahlen.dat und config.dat bleiben "
        "unveraendert.\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, message, std::strlen(message));
    return 1;
  }
  std::free(headroom);
  return zorvek::run_program();
}
