#include "dialogue/program_flow.h"

#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>

#include "dialogue/banner.h"
#include "dialogue/list_loading.h"
#include "dialogue/question.h"
#include "dialogue/run_summary.h"
#include "generation/generation_run.h"
#include "store/data_files.h"
#include "store/directory_lock.h"
#include "store/prime_output.h"

namespace zorvek {
namespace {

int report_failure(const Status& status) {
  std::cout << std::flush;
  std::cerr << status.error << std::endl;
  return 1;
}

void print_run_texts(std::ostream& console) {
  console << std::endl << "Ergebnisse werden nicht dargestellt, sondern" << std::endl;
  console << "in Datei: primzahlen.dat ausgegeben." << std::endl << std::endl;
  console << "Rechne" << std::endl;
}

// Says why a run stopped short of the requested count.
void print_early_end(std::ostream& console, RunEnd end, std::uint32_t prime_count) {
  if (end == RunEnd::kCapacityReached) {
    console << "Kapazitaet erreicht: die Liste ist mit " << prime_count
            << " Primzahlen voll; fuer mehr die Kapazitaet (zweite Zahl in config.dat) erhoehen."
            << std::endl;
  } else if (end == RunEnd::kRangeExhausted) {
    console << "Ende des 32-Bit-Bereichs erreicht: 4294967291 ist die groesste Primzahl unter "
               "2^32, die Liste ist mit "
            << prime_count << " Primzahlen vollstaendig." << std::endl;
  }
}

}  // namespace

int run_program() {
  // Past a file size limit, a write then fails with an error instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ostream& console = std::cout;

  console << std::endl << std::endl << std::endl;
  print_banner(console, console_uses_utf8());
  if (Status status = lock_data_directory(); !status.ok()) return report_failure(status);
  if (Status status = ensure_data_files(console); !status.ok()) return report_failure(status);
  CountFile count;
  if (Status status = read_count_file(count); !status.ok()) return report_failure(status);

  StoredList list;
  if (Status status = load_prime_list(count, list, console); !status.ok()) {
    return report_failure(status);
  }
  std::uint32_t& prime_count = list.prime_count;
  const std::uint32_t initial_count = prime_count;

  std::optional<std::uint32_t> target_count =
      ask_target_count(std::cin, console, std::cerr, prime_count);
  if (!target_count) {
    return report_failure(failure(
        "Fehler: die Eingabe endete ohne gueltige Zahl; primzahlen.dat und config.dat bleiben "
        "unveraendert."));
  }
  print_run_texts(console);

  PrimeOutput prime_output;
  if (Status status = open_prime_output(prime_output, list.keep_size, list.line_end_pending);
      !status.ok()) {
    return report_failure(status);
  }
  std::time_t run_start = std::time(nullptr);
  RunResult run =
      extend_primes(list.primes.entries(), prime_count, list.capacity, *target_count, prime_output);
  std::time_t run_end = std::time(nullptr);
  Status closed = close_prime_output(prime_output);

  // The count file names exactly the primes that reached the file, even after a failed write.
  // A file that already holds exactly those bytes is left alone: no write, no wait for the disk.
  Status saved;
  if (count.missing || count.content != count_file_text(prime_count, list.capacity)) {
    saved = write_count_file(prime_count, list.capacity);
  }
  int exit_status = 0;
  for (const Status* status : {&run.status, &closed, &saved}) {
    if (!status->ok()) exit_status = report_failure(*status);
  }
  if (exit_status != 0) return exit_status;

  print_early_end(console, run.end, prime_count);
  print_run_summary(console, initial_count, prime_count, list.import_start, list.import_end,
                    run_start, run_end);
  return 0;
}

}  // namespace zorvek
