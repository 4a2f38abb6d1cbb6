// Damaged files, bad answers and faults, each run through the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/test_process.h"
#include "tests/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zorvek::testing {
namespace {

struct DamagedState {
  const char* name;
  std::optional<std::string> primes;  // content of primzahlen.dat; nullopt: missing
  std::optional<std::string> count;   // content of config.dat; nullopt: missing
  std::string answer;
  int exit_status;
  std::string said;          // expected in the output (exit 0) or the errors (otherwise)
  std::string primes_after;  // missing when the test made none and it is empty
  std::optional<std::string> count_after;  // nullopt: still missing
};

// What the program writes is in this system's line ends (native); what the
// test wrote stays as it was.
std::vector<DamagedState> damaged_states() {
  const std::string ten = primes_text(10);
  return {
      {"count file missing", ten, std::nullopt, "12\n", 0,
       "Hinweis: config.dat fehlte und wurde aus primzahlen.dat neu aufgebaut: 10 Primzahlen, "
       "Kapazitaet 4000000.\n",
       primes_text(12), native("12\n4000000")},
      {"count file is text", ten, "zehn\n4000000", "12\n", 1, "config.dat", ten, "zehn\n4000000"},
      {"count with sign", ten, "-4\n4000000", "12\n", 1, "config.dat", ten, "-4\n4000000"},
      {"capacity overflows", ten, "10\n4294967296", "12\n", 1, "config.dat", ten, "10\n4294967296"},
      {"one number only", ten, "10", "12\n", 1, "config.dat", ten, "10"},
      {"empty count file", ten, "", "12\n", 1, "config.dat", ten, ""},
      {"capacity below count", ten, "10\n5", "12\n", 1, "config.dat", ten, "10\n5"},
      {"capacity 0", ten, "0\n0", "12\n", 1, "config.dat", ten, "0\n0"},
      {"count 0 adopts the file", ten, "0\n4000000", "12\n", 0,
       "Hinweis: 10 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen.\n",
       primes_text(12), native("12\n4000000")},
      {"count above the entries", ten, "20\n4000000", "12\n", 0,
       "Hinweis: config.dat nannte 20 Primzahlen, primzahlen.dat enthaelt nur 10; es geht mit 10 "
       "weiter.\n",
       primes_text(12), native("12\n4000000")},
      {"count above, torn tail", ten + "3", "20\n4000000", "12\n", 0,
       "enthaelt nur 10; es geht mit 10 weiter; 1 Bytes am Ende von primzahlen.dat "
       "abgeschnitten.\n",
       primes_text(12), native("12\n4000000")},
      {"surplus with torn last line", ten + "3", "4\n4000000", "12\n", 0,
       "Hinweis: 6 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 1 Bytes "
       "am Ende von primzahlen.dat abgeschnitten.\n",
       primes_text(12), native("12\n4000000")},
      {"surplus with a wrong prime", "2\n3\n5\n7\n11\n13\n19\n23\n", "4\n4000000", "8\n", 1,
       "primzahlen.dat, Zeile 7: erwartet wurde die naechste Primzahl 17, gefunden \"19\"",
       "2\n3\n5\n7\n11\n13\n19\n23\n", "4\n4000000"},
      {"surplus beyond the capacity is kept", ten, "4\n6", "8\n", 0,
       "Kapazitaet erreicht: die Liste ist mit 6 Primzahlen voll", ten, native("6\n6")},
      {"surplus beyond the capacity with a torn line", ten + "3", "4\n6", "8\n", 0,
       "Hinweis: 2 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 1 Bytes "
       "am Ende von primzahlen.dat abgeschnitten.\n",
       ten, native("6\n6")},
      {"other lines beyond the capacity", primes_text(6) + "xyz\n", "6\n6", "6\n", 1,
       "primzahlen.dat, Zeile 7: erwartet wurde die naechste Primzahl 17, gefunden \"xyz\"",
       primes_text(6) + "xyz\n", "6\n6"},
      {"torn but valid last entry", "2\n3\n5\n7", "4\n4000000", "6\n", 0, "(Stand: 4)",
       "2\n3\n5\n7" + native("\n11\n13\n"), native("6\n4000000")},
      {"answer at the count keeps a torn surplus", ten + "3", "10\n4000000", "10\n", 0,
       "1 Bytes am Ende", ten, native("10\n4000000")},
      {"not a number", "2\n3\nfive\n7\n", "4\n4000000", "6\n", 1,
       "primzahlen.dat, Zeile 3: \"five\" ist keine Zahl", "2\n3\nfive\n7\n", "4\n4000000"},
      {"a zero", "2\n3\n0\n7\n", "4\n4000000", "6\n", 1, "primzahlen.dat, Zeile 3: 0",
       "2\n3\n0\n7\n", "4\n4000000"},
      {"first entry not 2", "3\n5\n7\n11\n", "4\n4000000", "6\n", 1, "primzahlen.dat, Zeile 1",
       "3\n5\n7\n11\n", "4\n4000000"},
      {"a prime left out", "2\n3\n7\n5\n", "4\n4000000", "6\n", 1,
       "primzahlen.dat, Zeile 3: die Primzahl 5 fehlt vor 7", "2\n3\n7\n5\n", "4\n4000000"},
      {"a repeated entry", "2\n3\n3\n5\n", "4\n4000000", "6\n", 1,
       "primzahlen.dat, Zeile 3: 3 ist nicht groesser als der vorige Eintrag 3", "2\n3\n3\n5\n",
       "4\n4000000"},
      {"value above 32 bits", "2\n3\n5\n4294967296\n", "4\n4000000", "6\n", 1,
       "primzahlen.dat, Zeile 4", "2\n3\n5\n4294967296\n", "4\n4000000"},
      {"nothing usable", "abc\n", "0\n4000000", "6\n", 1, "primzahlen.dat", "abc\n", "0\n4000000"},
      {"blank primes file without a count file is a first run", "\n\n", std::nullopt, "5\n", 0,
       "Erzeuge Ausgabe- und Config-Datei", primes_text(5), native("5\n4000000")},
      {"empty primes file while the count names 1000", "", "1000\n203280221", "60\n", 1,
       "Fehler: primzahlen.dat ist leer, aber config.dat nennt 1000 Primzahlen; fuer einen "
       "Neuanfang beide Dateien loeschen.",
       "", "1000\n203280221"},
      // The list proves itself: each entry is the prime at its place.
      {"a prime missing from the counted list", "2\n3\n5\n7\n11\n17\n", "6\n4000000", "60\n", 1,
       "primzahlen.dat, Zeile 6: die Primzahl 13 fehlt vor 17", "2\n3\n5\n7\n11\n17\n",
       "6\n4000000"},
      {"a composite in the counted list", "2\n3\n5\n7\n9\n11\n", "6\n4000000", "60\n", 1,
       "primzahlen.dat, Zeile 5: 9 ist keine Primzahl, erwartet wurde 11", "2\n3\n5\n7\n9\n11\n",
       "6\n4000000"},
      {"a composite as the last entry", "2\n3\n5\n7\n9\n", "5\n4000000", "60\n", 1,
       "primzahlen.dat, Zeile 5: 9 ist keine Primzahl", "2\n3\n5\n7\n9\n", "5\n4000000"},
      // After the counted list only what an ended run leaves is repaired.
      {"lines after the list that are no next primes", primes_text(4) + "9\n11\n", "4\n4000000",
       "6\n", 1, "primzahlen.dat, Zeile 5: erwartet wurde die naechste Primzahl 11, gefunden \"9\"",
       primes_text(4) + "9\n11\n", "4\n4000000"},
      {"a line of 5 MB of digits after the list", ten + std::string(5 << 20, '7') + "\n",
       "10\n4000000", "12\n", 1,
       "primzahlen.dat, Zeile 11: erwartet wurde die naechste Primzahl 31, gefunden "
       "\"777777777777777777777777...\"",
       ten + std::string(5 << 20, '7') + "\n", "10\n4000000"},
      {"zero bytes at the end", ten + std::string(100, '\0'), "10\n4000000", "12\n", 0,
       "Hinweis: 100 Bytes am Ende von primzahlen.dat abgeschnitten, die keine ganze Zeile "
       "waren.\n",
       primes_text(12), native("12\n4000000")},
      {"next primes, a torn line and zero bytes", primes_text(12) + "4" + std::string(50, '\0'),
       "10\n4000000", "13\n", 0,
       "Hinweis: 2 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 51 Bytes "
       "am Ende von primzahlen.dat abgeschnitten.\n",
       primes_text(13), native("13\n4000000")},
      {"zero bytes with more after them", ten + std::string(10, '\0') + "31\n", "10\n4000000",
       "12\n", 1, "primzahlen.dat, Zeile 11: erwartet wurde die naechste Primzahl 31",
       ten + std::string(10, '\0') + "31\n", "10\n4000000"},
      // A last line without a line feed never has the next prime glued to it.
      {"last line ends in a lone carriage return", "2\r\n3\r\n5\r\n7\r\n11\r", "4\n4000000", "20\n",
       0, "1 Primzahlen eines abgebrochenen Laufs",
       // Completed by the line feed it lacks, not by a whole line end.
       "2\r\n3\r\n5\r\n7\r\n11\r\n" + primes_text(20).substr(primes_text(5).size()),
       native("20\n4000000")},
      {"a torn first line that is no start of 2", "1", "1\n4000000", "5\n", 1,
       "primzahlen.dat, Zeile 1: erwartet wurde die naechste Primzahl 2, gefunden \"1\"", "1",
       "1\n4000000"},
      {"a torn first line that is a whole 2", "2", "1\n4000000", "3\n", 0, "(Stand: 1)",
       "2" + native("\n3\n5\n"), native("3\n4000000")},
      {"last line ends in a blank", "2\n3\n5\n7 ", "4\n4000000", "6\n", 0, "(Stand: 4)",
       "2\n3\n5\n7 " + native("\n11\n13\n"), native("6\n4000000")},
      {"largest capacity costs nothing up front", "2\n3\n5\n7\n", "4\n4294967295", "6\n", 0,
       "(Stand: 4)", "2\n3\n5\n7\n" + native("11\n13\n"), native("6\n4294967295")},
      // What programs of Windows leave: Notepad's "Unicode", Ctrl-Z of DOS tools, lone CRs.
      {"count file saved as UTF-16 LE", ten,
       std::string("\xFF\xFE"
                   "1\0"
                   "0\0"
                   "\r\0\n\0"
                   "9\0"
                   "9\0",
                   14),
       "12\n", 0,
       "Hinweis: config.dat war in UTF-16 LE gespeichert und wurde als einfacher Text neu "
       "geschrieben.\n",
       primes_text(12), native("12\n99")},
      {"count file in UTF-16 with other characters", ten,
       std::string("\xFF\xFE"
                   "1\0"
                   "0\0"
                   "\xE4\0",
                   8),
       "12\n", 1,
       "Fehler in config.dat: in UTF-16 LE gespeichert und enthaelt andere Zeichen als Ziffern "
       "und Leerraum; bitte im Editor als ANSI oder UTF-8 speichern",
       ten,
       std::string("\xFF\xFE"
                   "1\0"
                   "0\0"
                   "\xE4\0",
                   8)},
      {"primes file saved as UTF-16",
       "\xFF\xFE"
       "2\0",
       "1\n10", "3\n", 1,
       "Fehler: primzahlen.dat ist in UTF-16 gespeichert; bitte im Editor als ANSI oder UTF-8 "
       "speichern. Es wurde nichts veraendert.",
       "\xFF\xFE"
       "2\0",
       "1\n10"},
      {"Ctrl-Z at the end of both files", ten + "\x1A", "10\r\n4000000\x1A", "12\n", 0,
       "Hinweis: Strg-Z (0x1A) am Ende von primzahlen.dat entfernt.\nHinweis: Strg-Z (0x1A) am "
       "Ende von config.dat entfernt.\n",
       primes_text(12), native("12\n4000000")},
      {"Ctrl-Z inside the list", "2\n3\n\x1A\n5\n7\n", "4\n4000000", "6\n", 1,
       "Fehler in primzahlen.dat, Zeile 3: \"?\" ist keine Zahl", "2\n3\n\x1A\n5\n7\n",
       "4\n4000000"},
      {"lone CRs: a fault is named at its line", "2\r3\r5\r9\r11\r", "5\n4000000", "6\n", 1,
       "Fehler in primzahlen.dat, Zeile 4: 9 ist keine Primzahl, erwartet wurde 7",
       "2\r3\r5\r9\r11\r", "5\n4000000"},
      {"lone CRs: a list read and continued", "2\r3\r5\r7\r", "4\n4000000", "6\n", 0, "(Stand: 4)",
       "2\r3\r5\r7\r\n" + native("11\n13\n"), native("6\n4000000")},
      {"the line end torn between CR and LF",
       "2\r\n3\r\n5\r\n7\r\n11\r\n13\r\n17\r\n19\r\n23\r\n29\r\n31\r", "11\n4000000", "12\n", 0,
       "(Stand: 11)",
       "2\r\n3\r\n5\r\n7\r\n11\r\n13\r\n17\r\n19\r\n23\r\n29\r\n31\r\n" + native("37\n"),
       native("12\n4000000")},
      // Planted faults the table must catch: a too-loose check of the first entries, and a
      // torn last line holding the next prime (cut, and written again whole).
      {"4 counted where 5 is due", "2\n3\n4\n7\n11\n", "5\n4000000", "6\n", 1,
       "Fehler in primzahlen.dat, Zeile 3: 4 ist keine Primzahl, erwartet wurde 5",
       "2\n3\n4\n7\n11\n", "5\n4000000"},
      {"no answer after a repair", ten + "3", "10\n4000000", "", 1,
       "Fehler: die Eingabe endete ohne gueltige Zahl; es wird nichts berechnet, die Dateien "
       "bleiben, wie oben gemeldet.\n",
       ten, "10\n4000000"},
      {"a torn last line that is the next prime", ten + "31", "10\n4000000", "12\n", 0,
       "Hinweis: 2 Bytes am Ende von primzahlen.dat abgeschnitten, die keine ganze Zeile "
       "waren.\n",
       primes_text(12), native("12\n4000000")},
      {"a missing list beside a count file naming primes", std::nullopt, "1000\n203280221", "60\n",
       1,
       "Fehler: primzahlen.dat fehlt, aber config.dat nennt 1000 Primzahlen; wurde die Liste "
       "verschoben, sie zurueckholen, fuer einen Neuanfang config.dat loeschen. Es wurde nichts "
       "veraendert.\n",
       "", "1000\n203280221"},
  };
}

TEST(Recovery, EachDamagedStateEndsSoundly) {
  for (const DamagedState& state : damaged_states()) {
    ScratchDirectory dir;
    if (state.primes) write_file("primzahlen.dat", *state.primes);
    if (state.count) write_file("config.dat", *state.count);
    ProcessResult run = run_zorvek(dir.path(), state.answer);
    EXPECT_EQ(run.exit_status, state.exit_status) << state.name << "\n" << run.errors;
    const std::string& told = state.exit_status == 0 ? run.output : run.errors;
    EXPECT_NE(told.find(native(state.said)), std::string::npos) << state.name << ":\n" << told;
    EXPECT_EQ(read_file("primzahlen.dat"), state.primes_after) << state.name;
    EXPECT_EQ(file_exists("primzahlen.dat"), state.primes || !state.primes_after.empty())
        << state.name;
    if (state.count_after) {
      EXPECT_EQ(read_file("config.dat"), *state.count_after) << state.name;
    } else {
      EXPECT_FALSE(file_exists("config.dat")) << state.name;
    }
    if (state.exit_status == 0) {
      // Notices come after the import line and before the question.
      std::size_t notice = run.output.find("Hinweis:");
      if (notice != std::string::npos) {
        EXPECT_LT(run.output.find("Importiere Primzahlen:"), notice) << state.name;
        EXPECT_LT(notice, run.output.find("Wie weit")) << state.name;
      }
    }
  }
}

TEST(Recovery, BadAnswersAreAskedAgainAndEndOfInputChangesNothing) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n4000000");
  ProcessResult asked = run_zorvek(dir.path(), "-5\nabc\n7 8\n4294967296\n\n6\n");
  EXPECT_EQ(asked.exit_status, 0);
  EXPECT_EQ(std::count(asked.errors.begin(), asked.errors.end(), '\n'), 4) << asked.errors;
  std::string question = native("Wie weit soll gerechnet werden?\n(Stand: 4)\n");
  std::size_t questions = 0;
  for (std::size_t at = 0; (at = asked.output.find(question, at)) != std::string::npos; ++at) {
    ++questions;
  }
  EXPECT_EQ(questions, 5u);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));

  for (const char* input : {"", "\n\n", "abc\n"}) {
    ProcessResult ended = run_zorvek(dir.path(), input);
    EXPECT_EQ(ended.exit_status, 1) << input;
    EXPECT_NE(ended.errors.find("Eingabe"), std::string::npos);
    EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
    EXPECT_EQ(read_file("config.dat"), native("6\n4000000"));
  }
}

TEST(Recovery, FileSizeLimitMidRunKeepsFileAndCountInStep) {
#if defined(_WIN32)
  GTEST_SKIP() << "a file size limit (ulimit -f) exists on POSIX systems only";
#endif
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  // 64 KiB: the limit is reached after some thousand primes.
  ProcessResult run = run_zorvek(dir.path(), "100000\n", "ulimit -f 64;");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("primzahlen.dat"), std::string::npos) << run.errors;
  std::string primes = read_file("primzahlen.dat");
  std::size_t lines = std::count(primes.begin(), primes.end(), '\n');
  EXPECT_GT(lines, 4u);
  EXPECT_EQ(primes, primes_text(lines));
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(lines) + "\n4000000"));

  ProcessResult next = run_zorvek(dir.path(), std::to_string(lines + 10) + "\n");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(lines + 10));
}

TEST(Recovery, KilledRunIsContinuedWithoutLossOrDuplicate) {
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
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(target));
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(target) + "\n4000000"));
}

// Starts a run in directory that waits at its question, its output in
// directory/first.out, and returns once it does.
ZorvekRun start_waiting_run(const std::string& directory) {
  const std::string out = directory + "/first.out";
  ZorvekRun run = start_zorvek(directory, "", out, directory + "/first.err");
  for (int i = 0; i < 1000 && read_file(out).find("(Stand: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return run;
}

TEST(Recovery, SecondRunAtOnceIsTurnedAway) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  ZorvekRun first = start_waiting_run(dir.path());
  ProcessResult second = run_zorvek(dir.path(), "10\n");
  EXPECT_EQ(second.exit_status, 1);
  // The directory's lock, not the primes file's: it also guards the making of the files.
  EXPECT_EQ(second.errors,
            native("Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in "
                   "diesem Verzeichnis; bitte warten, bis er beendet ist.\n"));
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), native("4\n4000000"));

  send_input(first, "6\n");
  EXPECT_EQ(wait_for_zorvek(first, 120), 0);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
  ProcessResult third = run_zorvek(dir.path(), "7\n");
  EXPECT_EQ(third.exit_status, 0);
}

// The capacity is only a limit: the largest one costs no memory.
TEST(Recovery, TheLargestCapacityCostsNoMemory) {
  if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n4294967295");
  // 40 MB of address space: a tenth of four bytes for each prime below 2^32.
  ProcessResult run = run_zorvek(dir.path(), "6\n", "ulimit -v 40000;");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
  EXPECT_EQ(read_file("config.dat"), native("6\n4294967295"));
}

// The run keeps the list's count, last prime and first primes, not the list:
// ten million primes (40 MB at four bytes each) are read, proven and extended
// in 16 MB of address space.
TEST(Recovery, ALargeListRunsInAFewMegabytes) {
  if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  const std::string all = primes_text(10000100);
  std::size_t end = 0;
  for (int line = 0; line < 10000000; ++line) end = all.find('\n', end) + 1;
  write_file("primzahlen.dat", all.substr(0, end));
  write_file("config.dat", "10000000\n20000000");
  ProcessResult run = run_zorvek(dir.path(), "10000100\n", "ulimit -v 16000;");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.output.find("Von 10000000 bis 10000100"), std::string::npos) << run.output;
  EXPECT_TRUE(read_file("primzahlen.dat") == all);  // 93 MB: no dump of the difference
  EXPECT_EQ(read_file("config.dat"), native("10000100\n20000000"));
}

// A list of 200,000 primes with one of them deep inside changed or left out
// is named at that line, and nothing is written.
TEST(Recovery, AFaultDeepInsideALongListIsNamedAtItsLine) {
  const std::vector<std::uint32_t> primes = sieve_primes(2750200);  // 200,000 and a few more
  ASSERT_GE(primes.size(), 200000u);
  struct Case {
    std::size_t index;  // of the entry changed
    bool left_out;      // left out instead of raised by one
  };
  for (Case c : {Case{150000, false}, Case{150000, true}, Case{199998, false}, Case{3, true},
                 Case{65536, false}}) {
    std::string text;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < 200000; ++i) {
      if (i == c.index && c.left_out) continue;
      text += std::to_string(primes[i] + (i == c.index ? 1 : 0)) + "\n";
      ++lines;
    }
    ScratchDirectory dir;
    write_file("primzahlen.dat", text);
    write_file("config.dat", std::to_string(lines) + "\n4000000");
    ProcessResult run = run_zorvek(dir.path(), "300000\n");
    const std::string expected =
        c.left_out ? "die Primzahl " + std::to_string(primes[c.index]) + " fehlt vor " +
                         std::to_string(primes[c.index + 1])
                   : std::to_string(primes[c.index] + 1) + " ist keine Primzahl, erwartet wurde " +
                         std::to_string(primes[c.index]);
    EXPECT_EQ(run.exit_status, 1) << c.index;
    EXPECT_EQ(run.errors, native("Fehler in primzahlen.dat, Zeile " + std::to_string(c.index + 1) +
                                 ": " + expected + "\n"))
        << c.index;
    EXPECT_TRUE(read_file("primzahlen.dat") == text) << c.index;
    EXPECT_EQ(read_file("config.dat"), std::to_string(lines) + "\n4000000");
  }
}

// Files that are no regular files, or links to nothing: a clear error, no
// wait, nothing changed. FIFOs and symbolic links are made on POSIX systems only.
TEST(Recovery, DataFilesThatAreNoRegularFilesAreRefused) {
  struct Case {
    const char* name;
    const char* special;  // the file that is made special
    const char* make;     // shell command that makes it; nullptr: a directory
    std::string said;
  };
  std::vector<Case> cases = {
      Case{"primes file is a directory", "primzahlen.dat", nullptr,
           "Fehler: primzahlen.dat ist ein Verzeichnis, keine regulaere Datei"}};
#if !defined(_WIN32)
  cases.insert(
      cases.end(),
      {Case{"primes file is a FIFO", "primzahlen.dat", "mkfifo primzahlen.dat",
            "Fehler: primzahlen.dat ist eine benannte Pipe (FIFO), keine regulaere Datei"},
       Case{"count file is a FIFO", "config.dat", "mkfifo config.dat",
            "Fehler: config.dat ist eine benannte Pipe (FIFO), keine regulaere Datei"},
       Case{"primes file is a link to nothing", "primzahlen.dat",
            "ln -s /zorvek-nicht-eingehaengt/primzahlen.dat primzahlen.dat",
            "Fehler: primzahlen.dat ist ein symbolischer Verweis auf "
            "\"/zorvek-nicht-eingehaengt/primzahlen.dat\", das es nicht gibt"},
       Case{"count file is a link to nothing while the primes file is missing", "config.dat",
            "ln -s /zorvek-nicht-eingehaengt/config.dat config.dat && rm primzahlen.dat",
            "Fehler: config.dat ist ein symbolischer Verweis auf "
            "\"/zorvek-nicht-eingehaengt/config.dat\", das es nicht gibt"},
       Case{"count file is a link to nothing", "config.dat",
            "ln -s /zorvek-nicht-eingehaengt/config.dat config.dat",
            "Fehler: config.dat ist ein symbolischer Verweis auf "
            "\"/zorvek-nicht-eingehaengt/config.dat\", das es nicht gibt"}});
#endif
  for (const Case& c : cases) {
    ScratchDirectory dir;
    if (std::string(c.special) == "primzahlen.dat") {
      write_file("config.dat", "1000\n203280221");
    } else {
      write_file("primzahlen.dat", primes_text(10));
    }
    if (c.make == nullptr) {
      ASSERT_TRUE(std::filesystem::create_directory(c.special)) << c.name;
    } else {
      ASSERT_EQ(std::system(c.make), 0) << c.name;
    }
    ProcessResult run = run_zorvek(dir.path(), "20\n");
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.name << ": " << run.errors;
    // Still what it was.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(c.special)))
        << c.name;
    if (std::string(c.special) == "primzahlen.dat") {
      EXPECT_EQ(read_file("config.dat"), "1000\n203280221") << c.name;
    } else if (c.make != nullptr &&
               std::string(c.make).find("rm primzahlen.dat") != std::string::npos) {
      EXPECT_FALSE(file_exists("primzahlen.dat")) << c.name;  // not created either
    } else {
      EXPECT_EQ(read_file("primzahlen.dat"), primes_text(10)) << c.name;
    }
  }
}


// Everything that can refuse a run is found before the question, so no work
// is lost, and nothing is changed: no notice for a repair that cannot be
// made. Each case is a directory made as a user meets it.
TEST(Recovery, EveryRefusalComesBeforeAnyWorkAndChangesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "owners, file flags and sticky directories are POSIX matters; the Windows "
                  "cases are in WindowsRefusals";
#else
  struct Case {
    const char* name;
    const char* make;  // shell command in the data directory, after the files are written
    const char* undo;  // shell command that makes it removable again
    bool needs_superuser;
    bool other_user;   // run the program as another user than the files' owner
    std::string said;  // the whole error output
  };
  const std::string ten = primes_text(10);
  const std::string count = "4\n4000000";  // names 4 of the 10: a surplus to adopt
  std::string not_run;
  for (const Case& c : {
           Case{"count file of another user in a sticky directory",
                "chmod 1777 . && chmod 0666 primzahlen.dat config.dat", "", true, true,
                "Fehler: im Verzeichnis {dir} kann config.dat nicht geschrieben werden (Zugriff "
                "verweigert); es wird nichts berechnet, primzahlen.dat und config.dat bleiben "
                "unveraendert.\n"},
           Case{"immutable count file", "chattr +i config.dat", "chattr -i config.dat", true, false,
                "Fehler: im Verzeichnis {dir} kann config.dat nicht geschrieben werden (Zugriff "
                "verweigert); es wird nichts berechnet, primzahlen.dat und config.dat bleiben "
                "unveraendert.\n"},
           Case{"immutable count file on a first run",
                "rm primzahlen.dat && printf '0\\n4000000' >config.dat && chattr +i config.dat",
                "chattr -i config.dat", true, false,
                "Fehler: im Verzeichnis {dir} kann config.dat nicht geschrieben werden (Zugriff "
                "verweigert); es wird nichts berechnet, primzahlen.dat und config.dat bleiben "
                "unveraendert.\n"},
           Case{"read-only files", "chmod 0444 primzahlen.dat config.dat", "", false, true,
                "Fehler beim Oeffnen von primzahlen.dat: Zugriff verweigert; primzahlen.dat und "
                "config.dat bleiben unveraendert.\n"},
           Case{"append-only primes file with a torn last line",
                "printf 3 >>primzahlen.dat && chattr +a primzahlen.dat", "chattr -a primzahlen.dat",
                true, false,
                "Fehler beim Kuerzen von primzahlen.dat: Zugriff verweigert; primzahlen.dat und "
                "config.dat bleiben unveraendert.\n"},
           Case{"count file with a second name", "ln config.dat ../second-name.dat", "", false,
                false,
                "Fehler: config.dat hat 2 Namen (harte Verweise); ersetzt wuerde nur dieser, die "
                "anderen behielten den alten Stand. Bitte statt eines harten einen symbolischen "
                "Verweis anlegen; primzahlen.dat und config.dat bleiben unveraendert.\n"},
       }) {
    // A case that cannot be made here is named, and the test reports a skip.
    if (c.needs_superuser && !superuser()) {
      not_run += std::string("; ") + c.name + " (needs the superuser)";
      continue;
    }
    if (c.other_user && under_emulator()) {
      not_run += std::string("; ") + c.name + " (another user cannot start the emulator here)";
      continue;
    }
    ScratchDirectory dir;
    ASSERT_TRUE(std::filesystem::create_directory("data"));
    write_file("data/primzahlen.dat", ten);
    write_file("data/config.dat", count);
    const std::string data = dir.path() + "/data";
    // The other user must reach the data directory.
    if (c.other_user && superuser()) {
      ASSERT_EQ(std::system("chmod 0755 ."), 0);
    }
    ASSERT_EQ(std::system(("cd data && " + std::string(c.make)).c_str()), 0) << c.name;
    const std::string primes_before = read_file("data/primzahlen.dat");
    const std::string count_before = read_file("data/config.dat");
    ProcessResult run =
        c.other_user ? run_as_another_user(dir.path(), data, "12\n") : run_zorvek(data, "12\n");
    if (*c.undo != '\0') std::system(("cd data && " + std::string(c.undo)).c_str());
    std::string said = c.said;
    if (said.find("{dir}") != std::string::npos) said.replace(said.find("{dir}"), 5, data);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.errors, said) << c.name;
    EXPECT_EQ(run.output.find("Hinweis"), std::string::npos) << c.name;
    EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << c.name;
    EXPECT_EQ(read_file("data/primzahlen.dat"), primes_before) << c.name;
    EXPECT_EQ(read_file("data/config.dat"), count_before) << c.name;
    EXPECT_EQ(file_exists("data/primzahlen.dat"), !primes_before.empty()) << c.name;
  }
  if (!not_run.empty()) GTEST_SKIP() << "not run here" << not_run;
#endif
}

// The Windows side of the refusals before any work: a file another program
// holds open, and the read-only attribute.
TEST(Recovery, WindowsRefusals) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the POSIX side is in EveryRefusalComesBeforeAnyWorkAndChangesNothing";
#else
  struct Case {
    const char* name;
    const wchar_t* held;  // the file held open by another program (this test), sharing reads only
    const wchar_t* read_only;  // the file with the read-only attribute
    std::string said;
  };
  for (const Case& c : {
           Case{"count file held open", L"config.dat", nullptr,
                "kann config.dat nicht geschrieben werden (von einem anderen Programm "
                "geoeffnet); es wird nichts berechnet"},
           Case{"primes file held open", L"primzahlen.dat", nullptr,
                "Fehler beim Oeffnen von primzahlen.dat: von einem anderen Programm geoeffnet"},
           Case{"read-only count file", nullptr, L"config.dat",
                "kann config.dat nicht geschrieben werden (die Datei ist schreibgeschuetzt)"},
       }) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(10));
    write_file("config.dat", "4\n4000000");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held != nullptr) {
      held = ::CreateFileW(c.held, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.name;
    }
    if (c.read_only != nullptr) {
      ASSERT_TRUE(::SetFileAttributesW(c.read_only, FILE_ATTRIBUTE_READONLY)) << c.name;
    }
    ProcessResult run = run_zorvek(dir.path(), "12\n");
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    if (c.read_only != nullptr) ::SetFileAttributesW(c.read_only, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.name << ": " << run.errors;
    EXPECT_EQ(run.output.find("Hinweis"), std::string::npos) << c.name;
    EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << c.name;
    EXPECT_EQ(read_file("primzahlen.dat"), primes_text(10)) << c.name;
    EXPECT_EQ(read_file("config.dat"), "4\n4000000") << c.name;
  }
#endif
}

// The files are reached through links as the user set them up: read,
// appended to and replaced where they really are, the links kept.
TEST(Recovery, LinksAreFollowedAndKept) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links are made on POSIX systems here";
#else
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("run"));
  ASSERT_TRUE(std::filesystem::create_directory("elsewhere"));
  // A first run into a primes file the user linked, empty so far.
  write_file("elsewhere/list.dat", "");
  std::filesystem::create_symlink("../elsewhere/list.dat", "run/primzahlen.dat");
  ProcessResult first = run_zorvek(dir.path() + "/run", "10\n");
  EXPECT_EQ(first.exit_status, 0) << first.errors;
  EXPECT_TRUE(std::filesystem::is_symlink("run/primzahlen.dat"));
  EXPECT_EQ(read_file("elsewhere/list.dat"), primes_text(10));

  // A count file that is a link to another directory's: replaced there.
  write_file("elsewhere/count.dat", "10\n5000000");
  std::filesystem::remove("run/config.dat");
  std::filesystem::create_symlink("../elsewhere/count.dat", "run/config.dat");
  ProcessResult second = run_zorvek(dir.path() + "/run", "12\n");
  EXPECT_EQ(second.exit_status, 0) << second.errors;
  EXPECT_EQ(second.output.find("Hinweis"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink("run/config.dat"));
  EXPECT_EQ(read_file("elsewhere/count.dat"), native("12\n5000000"));
  EXPECT_EQ(read_file("elsewhere/list.dat"), primes_text(12));
  // Nothing but the two links was left in the run's directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("run"),
                          std::filesystem::directory_iterator()),
            2);
#endif
}

// Files of the user's that only share a name's start with the data files
// (the name an older version used for its scratch file) are never touched.
TEST(Recovery, AUsersOwnFilesBesideTheDataFilesAreLeftAlone) {
  struct Case {
    const char* name;
    const char* make;  // nullptr: a directory; otherwise a file with this content
  };
  for (Case c : {Case{"a file", "mine"}, Case{"a directory", nullptr}}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(4));
    write_file("config.dat", "4\n4000000");
    if (c.make == nullptr) {
      ASSERT_TRUE(std::filesystem::create_directory("config.dat.tmp"));
    } else {
      write_file("config.dat.tmp", c.make);
    }
    ProcessResult run = run_zorvek(dir.path(), "6\n");
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
    EXPECT_EQ(read_file("config.dat"), native("6\n4000000")) << c.name;
    if (c.make == nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory("config.dat.tmp")) << c.name;
    } else {
      EXPECT_EQ(read_file("config.dat.tmp"), c.make) << c.name;
    }
  }
}

// Output that cannot be written is a failure, though the files are sound.
TEST(Recovery, AFullDiskBehindStandardOutputEndsWithStatusOne) {
#if defined(_WIN32)
  GTEST_SKIP() << "/dev/full is a POSIX device; the failed console write is planted on Windows";
#else
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n4000000");
  write_file("answer", "10\n");
  const std::string command =
      "cd '" + dir.path() + "' && " + zorvek_command() + " <answer >/dev/full 2>errors";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file("errors"),
            "Fehler beim Schreiben auf die Standardausgabe: kein Platz mehr auf dem Datentraeger; "
            "primzahlen.dat und config.dat sind auf dem Stand dieses Laufs.\n");
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(10));
  EXPECT_EQ(read_file("config.dat"), native("10\n4000000"));
#endif
}

// Two directories that reach one primes file through a (hard) link: while a
// run works on it from one, a run from the other is turned away.
TEST(Recovery, APrimesFileSharedThroughALinkHasOneRunAtATime) {
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("first"));
  ASSERT_TRUE(std::filesystem::create_directory("second"));
  write_file("first/primzahlen.dat", primes_text(4));
  write_file("first/config.dat", "4\n4000000");
  std::filesystem::create_hard_link("first/primzahlen.dat", "second/primzahlen.dat");
  write_file("second/config.dat", "4\n4000000");
  ZorvekRun first = start_waiting_run(dir.path() + "/first");
  ProcessResult second = run_zorvek(dir.path() + "/second", "10\n");
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_NE(second.errors.find("ein anderer Lauf benutzt gerade dieselbe primzahlen.dat"),
            std::string::npos)
      << second.errors;
  EXPECT_EQ(read_file("second/config.dat"), "4\n4000000");

  send_input(first, "6\n");
  EXPECT_EQ(wait_for_zorvek(first, 120), 0);
  EXPECT_EQ(read_file("first/primzahlen.dat"), primes_text(6));
  ProcessResult again = run_zorvek(dir.path() + "/second", "8\n");
  EXPECT_EQ(again.exit_status, 0) << again.errors;
  EXPECT_EQ(read_file("first/primzahlen.dat"), primes_text(8));
}

// Whenever memory runs out, the run ends with a message, never aborts, and
// leaves files the next run goes on from.
TEST(Recovery, RunningOutOfMemoryAnywhereEndsSoundly) {
  if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  // Address space limits from too little to start up to enough, with a small
  // and the largest capacity (which costs nothing); in between, memory runs out.
  struct Sweep {
    const char* count;
    std::uint32_t from_kib;
    std::uint32_t to_kib;
  };
  int failed = 0;
  for (Sweep sweep : {Sweep{"4\n30000", 4400, 6000}, Sweep{"4\n4294967295", 4400, 6000}}) {
    for (std::uint32_t kib = sweep.from_kib; kib <= sweep.to_kib; kib += 50) {
      ScratchDirectory dir;
      write_file("primzahlen.dat", primes_text(4));
      write_file("config.dat", sweep.count);
      ProcessResult run =
          run_zorvek(dir.path(), "30000\n", "ulimit -v " + std::to_string(kib) + ";");
      const std::string where = std::to_string(kib) + " KiB";
      // Below some limit the system cannot even load the program (exit 127).
      if (run.exit_status == 127) continue;
      if (run.exit_status != 0) {
        ++failed;
        EXPECT_EQ(run.exit_status, 1) << where << ": " << run.errors;
        EXPECT_NE(run.errors.find("Fehler: nicht genug Speicher"), std::string::npos)
            << where << ": " << run.errors;
      }
      // Whatever happened, the file holds true primes and the count file names some of them.
      std::string primes = read_file("primzahlen.dat");
      std::size_t lines = std::count(primes.begin(), primes.end(), '\n');
      EXPECT_TRUE(primes == primes_text(lines)) << where;
      std::string count = read_file("config.dat");
      EXPECT_LE(std::stoul(count), lines) << where;
      ProcessResult next = run_zorvek(dir.path(), "30000\n");
      EXPECT_EQ(next.exit_status, 0) << where << ": " << next.errors;
      EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(30000)) << where;
    }
  }
  EXPECT_GT(failed, 0);  // the sweep reached the limits where memory runs out
}

// A directory where the count file cannot be replaced (while both files can
// be written) is found before a single prime is computed.
TEST(Recovery, ADirectoryThatCannotBeWrittenIsFoundBeforeComputing) {
#if defined(_WIN32)
  GTEST_SKIP() << "a directory that refuses new files while its files may be written is made on "
                  "POSIX systems only";
#else
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("sealed"));
  write_file("sealed/primzahlen.dat", primes_text(10));
  write_file("sealed/config.dat", "10\n4000000");
  // The superuser may write into any directory but an immutable one.
  const bool superuser = ::geteuid() == 0;
  const std::string seal = superuser ? "chattr +i sealed" : "chmod 0555 sealed";
  if (std::system((seal + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot make a directory unwritable here: " << seal;
  }
  struct Unseal {
    bool superuser;
    ~Unseal() { std::system(superuser ? "chattr -i sealed" : "chmod 0755 sealed"); }
  } unseal{superuser};

  ProcessResult run = run_zorvek(dir.path() + "/sealed", "100000\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "Fehler: im Verzeichnis " + dir.path() +
                            "/sealed kann config.dat nicht geschrieben werden (Zugriff "
                            "verweigert); es wird nichts berechnet, primzahlen.dat und config.dat "
                            "bleiben unveraendert.\n");
  EXPECT_EQ(run.output.find("Importiere"), std::string::npos);
  EXPECT_EQ(read_file("sealed/primzahlen.dat"), primes_text(10));
  EXPECT_EQ(read_file("sealed/config.dat"), "10\n4000000");
#endif
}

// An answer line longer than any valid answer is refused after a bounded
// read: a long line in a file, and (on POSIX systems) one that never ends.
TEST(Recovery, AnOverlongOrEndlessAnswerLineIsRefused) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n4000000");
  const std::string refused = native(
      "Fehler: die Eingabezeile ist laenger als 256 Zeichen, das ist keine Antwort; "
      "primzahlen.dat und config.dat bleiben unveraendert.\n");
  ProcessResult run = run_zorvek(dir.path(), std::string(1 << 20, '7') + "\n5\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, refused);
#if !defined(_WIN32)
  // 400 MB of address space at most, so that reading on without end fails at once
  // (not where the sanitizers or the emulator need more than that themselves).
  std::string limit = "ulimit -v 400000;";
#ifdef ZORVEK_SANITIZED
  limit = "";
#endif
  if (under_emulator()) limit = "";
  std::string command = "cd '" + dir.path() + "' && " + limit + " timeout 120 " + zorvek_command() +
                        " </dev/zero >out 2>err";
  int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file("err"), refused);
#endif
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), "4\n4000000");
}

}  // namespace
}  // namespace zorvek::testing
