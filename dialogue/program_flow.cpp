#include "dialogue/program_flow.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "dialogue/banner.h"
#include "dialogue/failure_texts.h"
#include "dialogue/notices.h"
#include "dialogue/progress_line.h"
#include "dialogue/question.h"
#include "dialogue/run_summary.h"
#include "generation/generation_run.h"
#include "platform/console.h"
#include "platform/console_buffer.h"
#include "platform/input_buffer.h"
#include "platform/process.h"
#include "platform/stop_request.h"
#include "store/list_files.h"
#include "store/list_loading.h"

namespace zorvek {
namespace {

// Whether second is the failure first was, come again: the same kind, the
// same operation on the same file, for the same reason, the same finding.
// The system's number counts only where no reason of its own names it.
bool same_failure(const Status& first, const Status& second) {
  if (first.code() != second.code()) return false;
  if (first.is_out_of_memory()) return true;
  Failure one = first.failure();
  Failure two = second.failure();
  if (one.reason != Reason::kOther) one.system_number = two.system_number = 0;
  return one == two;
}

// Tells the user text, after all output so far; the run has failed.
int report_failure(const char* text) {
  std::cout << std::flush;
  std::cerr << text << std::endl;
  return 1;
}

int report_failure(const Status& status) {
  // Running out of memory is told without a string of its own, which would take memory.
  if (status.is_out_of_memory()) return report_failure(kOutOfMemoryText);
  return report_failure(failure_message(status).c_str());
}

void print_run_texts(std::ostream& console) {
  console << std::endl << "Ergebnisse werden nicht dargestellt, sondern" << std::endl;
  console << "in Datei: primzahlen.dat ausgegeben." << std::endl << std::endl;
  console << "Rechne" << std::endl;
}

// The question, and what a failed answer means for the files.
Status ask(std::ostream& console, std::uint32_t prime_count, bool changes_told,
           std::uint32_t& target_count) {
  Status answered = ask_target_count(std::cin, console, std::cerr, prime_count, target_count);
  // The changes told above (repairs, or the files a first run made) stand;
  // nothing else was changed.
  if (answered.ok() || changes_told) return answered;
  return answered.with_files_unchanged();
}

int run_phases() {
  std::ostream& console = std::cout;

  console << std::endl << std::endl << std::endl;
  print_banner(console, console_uses_utf8());
  ListFiles files;
  if (Status status = open_list_files(files); !status.ok()) return report_failure(status);
  if (files.created) {
    console << std::endl << std::endl << "Erzeuge Ausgabe- und Config-Datei" << std::endl;
  }

  PrimeList list;
  Repairs repairs;
  const std::chrono::seconds import_start = steady_seconds();
  const ImportListener show_import = [&](ImportEvent event) {
    switch (event) {
      case ImportEvent::kStarted:
        console << "Importiere Primzahlen:" << std::flush;
        break;
      case ImportEvent::kMark:
        console << '.' << std::flush;
        break;
      case ImportEvent::kEnded:
        console << std::endl;
        break;
    }
  };
  if (Status status = load_list(files, show_import, list, repairs); !status.ok()) {
    return report_failure(status);
  }
  const std::chrono::seconds import_end = steady_seconds();
  std::vector<std::string> notices = repair_notices(repairs, list);
  for (const std::string& name : files.removed_scratch_files) {
    notices.push_back(scratch_file_notice(name));
  }
  for (const std::string& notice : notices) console << "Hinweis: " << notice << "." << std::endl;
  const std::uint32_t initial_count = list.prime_count;

  // Everything the run needs is taken before the question (the blocks'
  // storage, the threads' stacks): a lack of memory ends the program here,
  // before any work, and never halfway.
  BlockPipeline pipeline(active_kernel(), /*decide_ahead=*/true);
  ProgressLine progress;

  std::uint32_t target_count = 0;
  if (Status status = ask(console, list.prime_count, repairs.any() || files.created, target_count);
      !status.ok()) {
    return report_failure(status);
  }
  // The question may have waited long: the files may have been moved meanwhile.
  if (Status status = check_list_files_in_place(files); !status.ok()) {
    return report_failure(status);
  }
  print_run_texts(console);
  // From here on Ctrl-C ends the run cleanly: the count file and the summary still follow.
  watch_for_stop_requests();

  RunWatch watch(&stop_request());
  if (output_is_terminal()) {
    progress.start(watch, std::min({target_count, list.capacity, kPrimesBelow2To32}));
  }
  const std::chrono::seconds run_start = steady_seconds();
  RunResult run = extend_primes(list, target_count, files, &watch, &pipeline);
  const std::chrono::seconds run_end = steady_seconds();
  progress.end();

  // The count file names exactly the primes that reached the file, even after a failed write.
  Status saved = save_count_file(files, list.prime_count, list.capacity);
  Status closed = close_list_files(files);
  int exit_status = 0;
  const Status* reported = nullptr;
  for (const Status* status : {&run.status, &closed, &saved}) {
    if (status->ok()) continue;
    // One failure often brings the next (a file system gone read-only): each is told once.
    if (reported == nullptr || !same_failure(*status, *reported)) {
      exit_status = report_failure(*status);
    }
    reported = status;
  }
  if (exit_status != 0) return exit_status;

  print_early_end(console, run.end, list.prime_count);
  print_run_summary(console, initial_count, list.prime_count, import_start, import_end, run_start,
                    run_end);
  // Stopped from outside, even after the run: the status tells the caller so,
  // as if the signal had ended the process.
  return stop_request().load();
}

}  // namespace

int run_program() {
  ConsoleBuffer output(StandardStream::kOutput);
  ConsoleBuffer errors(StandardStream::kErrors);
  InputBuffer input;
  std::streambuf* const standard_output = std::cout.rdbuf(&output);
  std::streambuf* const standard_errors = std::cerr.rdbuf(&errors);
  std::streambuf* const standard_input = std::cin.rdbuf(&input);
  int exit_status = 0;
  try {
    // 128 and above: stopped by a signal, the run otherwise complete.
    exit_status = run_phases();
  } catch (const std::bad_alloc&) {
    // Every prime found is in the file before it is counted: the next run goes on from there.
    exit_status = report_failure(Status(Code::kOutOfMemory));
  } catch (const std::exception& failure) {
    // Nothing is meant to throw here; should anything, the run still ends
    // as any failed run does, the progress line blanked on the way out.
    exit_status = report_failure(unexpected_failure_message(failure.what()).c_str());
  }
  std::cout << std::flush;
  // Output that did not reach its reader is a failure, though the files are
  // sound; but a run stopped by a signal says so, whatever the stop did to
  // the output (a terminal that closed takes it along).
  const bool stopped = exit_status >= 128;
  if (!output.failure().ok()) {
    std::cerr << output_failure_message(output.failure()) << std::endl;
    if (!stopped) exit_status = 1;
  }
  std::cerr << std::flush;
  if (!errors.failure().ok() && !stopped) exit_status = 1;
  std::cout.rdbuf(standard_output);
  std::cerr.rdbuf(standard_errors);
  std::cin.rdbuf(standard_input);
  return exit_status;
}

}  // namespace zorvek
