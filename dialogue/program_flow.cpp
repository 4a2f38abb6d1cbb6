#include "dialogue/program_flow.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <new>

#include "dialogue/banner.h"
#include "dialogue/list_loading.h"
#include "dialogue/progress_line.h"
#include "dialogue/question.h"
#include "dialogue/run_summary.h"
#include "generation/generation_run.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/stop_request.h"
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

// Running out of memory is told without taking any more of it.
int report_out_of_memory() {
  std::cout << std::flush;
  std::cerr << "Fehler: nicht genug Speicher; der Lauf endet hier, jede schon gefundene Primzahl "
               "steht in primzahlen.dat."
            << std::endl;
  return 1;
}

void print_run_texts(std::ostream& console) {
  console << std::endl << "Ergebnisse werden nicht dargestellt, sondern" << std::endl;
  console << "in Datei: primzahlen.dat ausgegeben." << std::endl << std::endl;
  console << "Rechne" << std::endl;
}

int run_phases() {
  prepare_process();
  std::ostream& console = std::cout;

  console << std::endl << std::endl << std::endl;
  print_banner(console, console_uses_utf8());
  if (Status status = lock_data_directory(); !status.ok()) return report_failure(status);
  if (Status status = check_count_file_replaceable(); !status.ok()) return report_failure(status);
  if (Status status = ensure_data_files(console); !status.ok()) return report_failure(status);
  if (Status status = lock_primes_file(); !status.ok()) return report_failure(status);
  CountFile count;
  if (Status status = read_count_file(count); !status.ok()) return report_failure(status);

  StoredList list;
  if (Status status = load_prime_list(count, list, console); !status.ok()) {
    return report_failure(status);
  }
  std::uint32_t& prime_count = list.prime_count;
  const std::uint32_t initial_count = prime_count;

  std::uint32_t target_count = 0;
  if (Status status = ask_target_count(std::cin, console, std::cerr, prime_count, target_count);
      !status.ok()) {
    return report_failure(status);
  }
  print_run_texts(console);
  // From here on Ctrl-C ends the run cleanly: the count file and the summary still follow.
  watch_for_stop_requests();

  PrimeOutput prime_output;
  if (Status status = open_prime_output(prime_output, list.keep_size); !status.ok()) {
    return report_failure(status);
  }
  RunWatch watch;
  watch.stop = &stop_request();
  ProgressLine progress;
  if (output_is_terminal()) {
    std::uint32_t goal = std::min({target_count, list.capacity, kPrimesBelow2To32,
                                   static_cast<std::uint32_t>(list.primes.entries().size())});
    start_progress_line(progress, watch, goal);
  }
  std::time_t run_start = std::time(nullptr);
  RunResult run = extend_primes(list.primes.entries(), prime_count, list.capacity, target_count,
                                prime_output, &watch);
  std::time_t run_end = std::time(nullptr);
  end_progress_line(progress);
  Status closed = close_prime_output(prime_output);

  // The count file names exactly the primes that reached the file, even after a failed write.
  // A file that already holds exactly those bytes is left alone: no write, no wait for the disk.
  Status saved;
  if (count.missing || count.content != count_file_text(prime_count, list.capacity)) {
    saved = write_count_file(prime_count, list.capacity);
  }
  int exit_status = run.end == RunEnd::kOutOfMemory ? report_out_of_memory() : 0;
  for (const Status* status : {&run.status, &closed, &saved}) {
    if (!status->ok()) exit_status = report_failure(*status);
  }
  if (exit_status != 0) return exit_status;

  print_early_end(console, run.end, prime_count);
  print_run_summary(console, initial_count, prime_count, list.import_start, list.import_end,
                    run_start, run_end);
  // Stopped from outside, even after the run: the status tells the caller so,
  // as if the signal had ended the process.
  return stop_request().load();
}

}  // namespace

int run_program() {
  try {
    return run_phases();
  } catch (const std::bad_alloc&) {
    // Every prime found is in the file before it is counted: the next run goes on from there.
    return report_out_of_memory();
  }
}

}  // namespace zorvek
