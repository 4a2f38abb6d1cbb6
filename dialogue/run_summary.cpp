/*
 * Writes the console messages at the end of a run. print_early_end explains a stop before the
 * target, while print_run_summary reports durations and counts. The timestamps passed in are
 * readings of steady_seconds, and each duration is the difference between two of them.
 */
#include "dialogue/run_summary.h"

namespace zorvek {
namespace {

constexpr const char* kAsteriskRow = "*********************************************";

}  // namespace

// RunEnd::kTargetReached and kFailed match no branch, so nothing is written for them.
void print_early_end(std::ostream& console, RunEnd end, std::uint32_t prime_count) {
  if (end == RunEnd::kCapacityReached) {
    console << "Kapazitaet erreicht: die Liste ist mit " << prime_count
            << " Primzahlen voll; fuer mehr die Kapazitaet (zweite Zahl in config.dat) erhoehen."
            << std::endl;
  } else if (end == RunEnd::kRangeExhausted) {
    console << "Ende des 32-Bit-Bereichs erreicht: 4294967291 ist die groesste Primzahl unter "
               "2^32, die Liste ist mit "
            << prime_count << " Primzahlen vollstaendig." << std::endl;
  } else if (end == RunEnd::kInterrupted) {
    console << "Abgebrochen: die Liste enthaelt jetzt " << prime_count
            << " Primzahlen, jede davon steht in primzahlen.dat." << std::endl;
  }
}

std::chrono::seconds steady_seconds() {
  return std::chrono::floor<std::chrono::seconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void print_run_summary(std::ostream& console, std::uint32_t initial_count,
                       std::uint32_t prime_count, std::chrono::seconds import_start,
                       std::chrono::seconds import_end, std::chrono::seconds run_start,
                       std::chrono::seconds run_end) {
  // The import duration is always shown in plain seconds, never split into minutes.
  const long long import_seconds = static_cast<long long>((import_end - import_start).count());
  long long seconds = static_cast<long long>((run_end - run_start).count());
  // Whole minutes only from 60 seconds on; a negative duration stays in seconds.
  long long minutes = seconds >= 60 ? seconds / 60 : 0;
  // Example: 125 seconds gives minutes 2, and 125 - 120 leaves 5. For 59 seconds, minutes stays 0
  // and all 59 remain.
  seconds -= minutes * 60;

  console << std::endl << kAsteriskRow << std::endl << std::endl;
  console << "Import von " << initial_count << " Primzahlen dauerte " << import_seconds
          << " Sekunden. " << std::endl;
  // Relies on prime_count being at least initial_count, since both are unsigned.
  console << prime_count - initial_count << " Primzahlen wurden erzeugt." << std::endl;
  console << "Von " << initial_count << " bis " << prime_count << std::endl;
  // The minutes form ends right after "Sekunden." with no line end. Only the seconds form closes
  // with a blank line and the asterisk row.
  if (minutes > 0) {
    console << "Dauer: " << minutes << " Minuten und " << seconds << " Sekunden.";
  } else {
    console << "Dauer: " << seconds << " Sekunden." << std::endl << std::endl << kAsteriskRow;
  }
}

}  // namespace zorvek
