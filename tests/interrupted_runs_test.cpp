// Runs ended midway, by a file size limit, a kill or a full disk: the files
// stay in step and the next run goes on from them. And runs whose world
// moves midway: a signal comes that the parent set aside, the wall clock
// steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/test_process.h"
#include "tests/test_support.h"

#if !defined(_WIN32)
#include <glob.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <optional>
#include <utility>
#endif

namespace zorvek::testing {
namespace {

// A file size limit (ulimit -f) reached midway: right after a line, or
// inside one, whose written part is cut off again. The limit is set in
// bytes (prlimit): the shells' ulimit counts blocks of 512 or 1024 bytes.
TEST(InterruptedRuns, FileSizeLimitMidRunKeepsFileAndCountInStep) {
#if defined(_WIN32)
  GTEST_SKIP() << "a file size limit (ulimit -f) exists on POSIX systems only";
#endif
  constexpr std::size_t kLines = 5000;
  const std::string kept = primes_text(kLines);
  for (std::size_t limit : {kept.size(), kept.size() + 3}) {
    ScratchDirectory dir;
    ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
    ProcessResult run =
        run_zorvek(dir.path(), "100000\n", "prlimit --fsize=" + std::to_string(limit));
    EXPECT_EQ(run.exit_status, 1) << limit;
    EXPECT_NE(run.errors.find("primzahlen.dat"), std::string::npos) << limit << ": " << run.errors;
    EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), kept)) << limit;
    EXPECT_EQ(read_file("config.dat"), native(std::to_string(kLines) + "\n4000000")) << limit;

    ProcessResult next = run_zorvek(dir.path(), std::to_string(kLines + 10) + "\n");
    EXPECT_EQ(next.exit_status, 0) << limit;
    EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(kLines + 10))) << limit;
  }
}

TEST(InterruptedRuns, KilledRunIsContinuedWithoutLossOrDuplicate) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  write_file("../killed.in", "200000000\n");
  ZorvekRun run = start_zorvek(dir.path(), "../killed.in", "../killed.out", "../killed.err");
  // Killed, as a crash would end it, once it has written some 300 KB of primes.
  for (int i = 0; i < 3000 && !zorvek_ended(run); ++i) {
    if (std::filesystem::file_size("primzahlen.dat") >= 300000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_zorvek(run);
  EXPECT_EQ(read_file("config.dat"), native("4\n4000000"));
  std::string killed = read_file("primzahlen.dat");
  std::size_t written = std::count(killed.begin(), killed.end(), '\n');
  ASSERT_GT(written, 4u);

  std::size_t target = written + 1000;
  ProcessResult next = run_zorvek(dir.path(), std::to_string(target) + "\n");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_NE(next.output.find("(Stand: " + std::to_string(written) + ")"), std::string::npos);
  EXPECT_TRUE(same_data_files(
      read_data_files(),
      {.primes = primes_text(target), .count = native(std::to_string(target) + "\n4000000")}));
}

// Output that cannot be written is a failure, though the files are sound.
TEST(InterruptedRuns, AFullDiskBehindStandardOutputEndsWithStatusOne) {
#if defined(_WIN32)
  GTEST_SKIP() << "/dev/full is a POSIX device; the failed console write is planted on Windows";
#else
  ScratchDirectory dir;
  write_data_files(stored_list(4));
  write_file("answer", "10\n");
  const std::string command =
      "cd '" + dir.path() + "' && " + zorvek_command() + " <answer >/dev/full 2>errors";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file("errors"),
            "Fehler beim Schreiben auf die Standardausgabe: kein Platz mehr auf dem Datentraeger; "
            "primzahlen.dat und config.dat sind auf dem Stand dieses Laufs.\n");
  EXPECT_TRUE(same_data_files(read_data_files(),
                              {.primes = primes_text(10), .count = native("10\n4000000")}));
#endif
}

#if !defined(_WIN32)
// The first of paths that holds a program's code for the processor this test
// runs on (ELF class and machine as its own), or "".
std::string for_this_processor(const std::vector<std::string>& paths) {
  const auto header = [](const std::string& path) {
    std::string bytes(20, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), 20);
    return bytes.substr(4, 1) + bytes.substr(18, 2);
  };
  const std::string own = header("/proc/self/exe");
  for (const std::string& path : paths) {
    if (header(path) == own) return path;
  }
  return "";
}

// libfaketime (Debian package faketime), or "" when it is not installed.
std::string faketime_library() {
  glob_t found{};
  std::vector<std::string> paths;
  if (::glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0) {
    paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  }
  ::globfree(&found);
  return for_this_processor(paths);
}

// Once the run has written primzahlen.dat up to from_bytes, holds it still,
// does act and lets it go on. True when it was then short of complete_bytes,
// so that act came while it computed; false, with act not done, when the
// run was over by then.
bool act_mid_run(ZorvekRun& run, std::uintmax_t from_bytes, std::uintmax_t complete_bytes,
                 const std::function<void()>& act) {
  std::error_code error;
  while (!zorvek_ended(run) && std::filesystem::file_size("primzahlen.dat", error) < from_bytes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!hold_zorvek(run)) return false;
  const bool mid_run = std::filesystem::file_size("primzahlen.dat", error) < complete_bytes;
  if (mid_run) act();
  stop_zorvek(run, SIGCONT);
  return mid_run;
}

// What a parent sets up for signals holds: one it set to be ignored stays
// ignored (nohup; sh for cmd &), while one it blocked is unblocked, so that a
// service manager stops the run cleanly.
TEST(InterruptedRuns, SignalsIgnoredAtStartStayIgnoredAndBlockedOnesArrive) {
  const std::uintmax_t complete = primes_text(2000000).size();
  struct Case {
    const char* name;
    Inherited inherited;
    int signal_number;  // sent while the run computes
    int exit_status;    // 0: the run goes on to its answer
  };
  for (const Case& c : {
           Case{"SIGHUP ignored", {.ignored_signals = {SIGHUP}}, SIGHUP, 0},
           Case{"SIGINT and SIGQUIT ignored", {.ignored_signals = {SIGINT, SIGQUIT}}, SIGINT, 0},
           Case{"SIGTERM blocked", {.blocked_signals = {SIGTERM}}, SIGTERM, 143},
       }) {
    ScratchDirectory dir;
    write_data_files(stored_list(4));
    ZorvekRun run = start_zorvek(dir.path(), "", "output", "errors", c.inherited);
    send_input(run, "2000000\n");
    EXPECT_TRUE(act_mid_run(run, 200000, complete, [&] { stop_zorvek(run, c.signal_number); }))
        << c.name;
    EXPECT_EQ(wait_for_zorvek(run, 300), c.exit_status) << c.name;
    EXPECT_EQ(run.end_signal, 0) << c.name;
    const auto count = static_cast<std::uint32_t>(std::stoul(read_file("config.dat")));
    if (c.exit_status == 0) {
      EXPECT_EQ(count, 2000000u) << c.name;
    } else {
      EXPECT_LT(count, 2000000u) << c.name;
    }
    EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n4000000")) << c.name;
    EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(count))) << c.name;
    EXPECT_EQ(without_durations(read_file("output")),
              run_opening(".", 4) +
                  (c.exit_status == 0 ? run_closing(4, count) : stopped_closing(4, count)))
        << c.name;
    EXPECT_EQ(read_file("errors"), "") << c.name;
  }
}

// The import's and the run's seconds in a summary that ends in seconds and
// its closing row (not in minutes); nullopt for any other text.
std::optional<std::pair<long long, long long>> durations_in(const std::string& output) {
  const std::string ending = " Sekunden.\n\n" + std::string(45, '*');
  const std::size_t import_at = output.find(" dauerte ");
  const std::size_t run_at = output.rfind("\nDauer: ");
  if (import_at == std::string::npos || run_at == std::string::npos || !output.ends_with(ending)) {
    return std::nullopt;
  }
  char* end = nullptr;
  const long long import_seconds = std::strtoll(output.c_str() + import_at + 9, &end, 10);
  if (!std::string_view(end).starts_with(" Sekunden. \n")) return std::nullopt;
  const long long run_seconds = std::strtoll(output.c_str() + run_at + 8, &end, 10);
  if (end != output.c_str() + output.size() - ending.size()) return std::nullopt;
  return std::pair{import_seconds, run_seconds};
}

// Durations come from the steady clock: whatever the wall clock does during
// a run (NTP steps it, a user sets it), each is at most as long as the run
// took, in whole seconds. The wall clock is faked by libfaketime, the steady
// one left true.
TEST(InterruptedRuns, DurationsFollowTheSteadyClockWhateverTheWallClockDoes) {
  const std::string faketime = faketime_library();
  if (faketime.empty()) GTEST_SKIP() << "libfaketime (Debian package faketime) is not installed";
  if (under_emulator()) GTEST_SKIP() << "the emulator, not the program, would load libfaketime";
  const DataFiles listed = stored_list(1000000);
  const DataFiles complete = {.primes = primes_text(3000000), .count = native("3000000\n4000000")};
  struct Case {
    const char* name;
    const char* at_start;  // the wall clock, as libfaketime takes it
    const char* mid_run;   // and what it becomes while the run computes, if anything
  };
  for (const Case& c :
       {Case{"stepped back an hour", "+0", "-3600"}, Case{"stepped forward a day", "+0", "+1d"},
        Case{"a thousand times fast", "+0 x1000", nullptr}}) {
    ScratchDirectory dir;
    write_data_files(listed);
    write_file("wall-clock", c.at_start);
    const auto started = std::chrono::steady_clock::now();
    ZorvekRun run =
        start_zorvek(dir.path(), "", "output", "errors",
                     {.environment = {"LD_PRELOAD=" + faketime,
                                      "FAKETIME_TIMESTAMP_FILE=" + dir.path() + "/wall-clock",
                                      "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"}});
    send_input(run, "3000000\n");
    if (c.mid_run != nullptr) {
      EXPECT_TRUE(act_mid_run(run, listed.primes->size() + 100000, complete.primes->size(), [&c] {
        write_file("wall-clock", c.mid_run);
      })) << c.name;
    }
    EXPECT_EQ(wait_for_zorvek(run, 300), 0) << c.name;
    const long long took =
        std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const std::string output = read_file("output");
    const auto durations = durations_in(output);
    EXPECT_TRUE(durations.has_value()) << c.name << ", a summary in seconds is due:\n" << output;
    if (durations) {
      EXPECT_GE(durations->first, 0) << c.name;
      EXPECT_LE(durations->first, took) << c.name;
      EXPECT_GE(durations->second, 0) << c.name;
      EXPECT_LE(durations->second, took) << c.name;
    }
    EXPECT_EQ(without_durations(output),
              run_opening(std::string(21, '.'), 1000000) + run_closing(1000000, 3000000))
        << c.name;
    EXPECT_EQ(read_file("errors"), "") << c.name;
    EXPECT_TRUE(same_data_files(read_data_files(), complete)) << c.name;
  }
}
#endif

}  // namespace
}  // namespace zorvek::testing
