/*
 * Builds the two tables of data file states that the tests run through: states a run repairs, or
 * reads as they are, and then extends, and states it must refuse without changing anything. Each
 * entry pairs the primes file and the count file as a run finds them with the answer typed at the
 * question. It then gives either the expected output and the files after the run, or the whole
 * error message. The list texts come from primes_text, and two helpers in the unnamed namespace
 * build the notice for cut stale bytes and a primes file with a page-aligned gap of zero bytes.
 */
#include "tests/data_file_states.h"

namespace zorvek::testing {
namespace {

// The state most repairs end in: the first 12 primes, and a count file in this system's line ends
// naming 12 primes and capacity 4000000. Every case that uses it answers 12, so whatever the run
// repairs, it then extends the list to 12 and saves the count.
const DataFiles kRepairedTwelve = {primes_text(12), native("12\n4000000")};

// The notice for bytes cut past the counted list that were more than a line
// cut short.
std::string kStaleCut(const std::string& bytes) {
  // Takes the byte count as text, so that cases can pass a literal or std::to_string of a computed
  // size. Example: after primes_text(4) the lines "9" and "11" with their line feeds are 5 bytes,
  // giving kStaleCut("5"), and "#!/bin/sh\nexit 0\n" with 30 bytes 0xFF is 17 + 30 = 47. A torn
  // line alone, or zero bytes alone, gets the other notice instead, the one ending "die keine
  // ganze Zeile waren".
  return "Hinweis: " + bytes +
         " Bytes am Ende von primzahlen.dat abgeschnitten, die nicht die naechsten Primzahlen "
         "waren (Reste eines abgebrochenen Laufs oder eines Stromausfalls).\n";
}

// The first `counted` primes, zero bytes to the end of their 4 KiB page and
// `zero_pages` pages more, then the pages of a longer list that follow, as
// they lie in its file, up to `size` bytes.
std::string page_gap_list(std::size_t counted, std::size_t zero_pages, std::size_t size) {
  // One page, 4 KiB; the gap is laid in whole pages, never in part of one.
  constexpr std::size_t kPage = 4096;
  // The counted lines, kept whole at the file's start.
  const std::string head = primes_text(counted);
  std::string longer = primes_text(counted);
  // Doubles the prime count until the list text reaches `size` bytes, so that the tail can be cut
  // from it: counted 1000 tries 2000, then 4000 and so on. The test comes before each build, so a
  // list of `counted` primes that is already long enough is used as it is.
  for (std::size_t more = counted * 2; longer.size() < size; more *= 2) {
    longer = primes_text(more);
  }
  // The gap ends at the end of the head's page plus zero_pages whole pages. Example: a head of
  // 5000 bytes with one extra page gives (5000 / 4096 + 1 + 1) * 4096 = 12288, and with none 8192.
  // A head ending exactly on a page boundary, say 4096 bytes, still gets a whole page of zeros, up
  // to 8192.
  const std::size_t gap_end = (head.size() / kPage + 1 + zero_pages) * kPage;
  // After the zeros come the bytes the longer list holds at the same offsets, from gap_end up to
  // size, so the later pages lie exactly where they lie in its file. Head and zeros fill gap_end
  // bytes and the tail size - gap_end, so the string is size bytes long. The run cuts everything
  // past the head, so the cases expect kStaleCut of size minus primes_text(counted).size().
  return head + std::string(gap_end - head.size(), '\0') + longer.substr(gap_end, size - gap_end);
}

}  // namespace

// States a run repairs, in groups: a count file missing or naming 0 or more entries than the list
// holds, surplus primes of an ended run adopted up to the capacity, and torn last lines and
// trailing zero bytes cut. It also covers files as Windows programs leave them, stale bytes past
// the count, and page gaps left by a power cut.
std::vector<RepairableState> repairable_states() {
  // Ten primes, the base most cases grow from or cut back to.
  const std::string ten = primes_text(10);
  return {
      {.name = "count file missing",
       .files = {.primes = ten, .count = std::nullopt},
       .answer = "12\n",
       .told = "Hinweis: config.dat fehlte und wurde aus primzahlen.dat neu aufgebaut: 10 "
               "Primzahlen, Kapazitaet 4000000.\n",
       .after = kRepairedTwelve},
      // A first run's write cut after its first byte: the prime 2, whole but
      // for its line end, as a count of 1 would have taken it.
      {.name = "nothing but the first prime, without its line end, and no count file",
       .files = {.primes = "2", .count = std::nullopt},
       .answer = "5\n",
       .told = "Hinweis: config.dat fehlte und wurde aus primzahlen.dat neu aufgebaut: 1 "
               "Primzahlen, Kapazitaet 4000000.\n",
       .after = {.primes = primes_text(5), .count = native("5\n4000000")}},
      {.name = "count file missing, a torn line and zero bytes",
       .files = {.primes = ten + "3" + std::string(2, '\0'), .count = std::nullopt},
       .answer = "12\n",
       .told = "Hinweis: config.dat fehlte und wurde aus primzahlen.dat neu aufgebaut: 10 "
               "Primzahlen, Kapazitaet 4000000; 3 Bytes am Ende von primzahlen.dat "
               "abgeschnitten.\n",
       .after = kRepairedTwelve},
      {.name = "count 0 adopts the file",
       .files = {.primes = ten, .count = "0\n4000000"},
       .answer = "12\n",
       .told = "Hinweis: 10 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen.\n",
       .after = kRepairedTwelve},
      {.name = "count above the entries",
       .files = {.primes = ten, .count = "20\n4000000"},
       .answer = "12\n",
       .told = "Hinweis: config.dat nannte 20 Primzahlen, primzahlen.dat enthaelt nur 10; es geht "
               "mit 10 weiter.\n",
       .after = kRepairedTwelve},
      {.name = "count above, torn tail",
       .files = {.primes = ten + "3", .count = "20\n4000000"},
       .answer = "12\n",
       .told = "enthaelt nur 10; es geht mit 10 weiter; 1 Bytes am Ende von primzahlen.dat "
               "abgeschnitten.\n",
       .after = kRepairedTwelve},
      {.name = "surplus with torn last line",
       .files = {.primes = ten + "3", .count = "4\n4000000"},
       .answer = "12\n",
       .told = "Hinweis: 6 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 1 "
               "Bytes am Ende von primzahlen.dat abgeschnitten.\n",
       .after = kRepairedTwelve},
      {.name = "surplus beyond the capacity is kept",
       .files = {.primes = ten, .count = "4\n6"},
       .answer = "8\n",
       .told = "Kapazitaet erreicht: die Liste ist mit 6 Primzahlen voll",
       .after = {.primes = ten, .count = native("6\n6")}},
      {.name = "surplus beyond the capacity with a torn line",
       .files = {.primes = ten + "3", .count = "4\n6"},
       .answer = "8\n",
       .told = "Hinweis: 2 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 1 "
               "Bytes am Ende von primzahlen.dat abgeschnitten.\nHinweis: 4 weitere Primzahlen in "
               "primzahlen.dat liegen ueber der Kapazitaet 6 und bleiben ungezaehlt; fuer mehr die "
               "Kapazitaet (zweite Zahl in config.dat) erhoehen.\n",
       .after = {.primes = ten, .count = native("6\n6")}},
      {.name = "torn but valid last entry",
       .files = {.primes = "2\n3\n5\n7", .count = "4\n4000000"},
       .answer = "6\n",
       .told = "(Stand: 4)",
       .after = {.primes = "2\n3\n5\n7" + native("\n11\n13\n"), .count = native("6\n4000000")}},
      {.name = "answer at the count keeps a torn surplus",
       .files = {.primes = ten + "3", .count = "10\n4000000"},
       .answer = "10\n",
       .told = "1 Bytes am Ende",
       .after = {.primes = ten, .count = native("10\n4000000")}},
      {.name = "blank primes file without a count file is a first run",
       .files = {.primes = "\n\n", .count = std::nullopt},
       .answer = "5\n",
       .told = "Erzeuge Ausgabe- und Config-Datei",
       .after = {.primes = primes_text(5), .count = native("5\n4000000")}},
      {.name = "zero bytes at the end",
       .files = {.primes = ten + std::string(100, '\0'), .count = "10\n4000000"},
       .answer = "12\n",
       .told = "Hinweis: 100 Bytes am Ende von primzahlen.dat abgeschnitten, die keine ganze Zeile "
               "waren.\n",
       .after = kRepairedTwelve},
      {.name = "next primes, a torn line and zero bytes",
       .files = {.primes = primes_text(12) + "4" + std::string(50, '\0'), .count = "10\n4000000"},
       .answer = "13\n",
       .told = "Hinweis: 2 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 51 "
               "Bytes am Ende von primzahlen.dat abgeschnitten.\n",
       .after = {.primes = primes_text(13), .count = native("13\n4000000")}},
      // A last line without a line feed never has the next prime glued to it.
      {.name = "last line ends in a lone carriage return",
       .files = {.primes = "2\r\n3\r\n5\r\n7\r\n11\r", .count = "4\n4000000"},
       .answer = "20\n",
       .told = "1 Primzahlen eines abgebrochenen Laufs",
       // Completed by the line feed it lacks, not by a whole line end.
       .after = {.primes =
                     "2\r\n3\r\n5\r\n7\r\n11\r\n" + primes_text(20).substr(primes_text(5).size()),
                 .count = native("20\n4000000")}},
      {.name = "a torn first line that is a whole 2",
       .files = {.primes = "2", .count = "1\n4000000"},
       .answer = "3\n",
       .told = "(Stand: 1)",
       .after = {.primes = std::string("2").append(native("\n3\n5\n")),
                 .count = native("3\n4000000")}},
      {.name = "last line ends in a blank",
       .files = {.primes = "2\n3\n5\n7 ", .count = "4\n4000000"},
       .answer = "6\n",
       .told = "(Stand: 4)",
       .after = {.primes = "2\n3\n5\n7 " + native("\n11\n13\n"), .count = native("6\n4000000")}},
      {.name = "largest capacity costs nothing up front",
       .files = {.primes = "2\n3\n5\n7\n", .count = "4\n4294967295"},
       .answer = "6\n",
       .told = "(Stand: 4)",
       .after = {.primes = "2\n3\n5\n7\n" + native("11\n13\n"), .count = native("6\n4294967295")}},
      // What programs of Windows leave: Notepad's "Unicode", Ctrl-Z of DOS tools, lone CRs.
      {.name = "count file saved as UTF-16 LE",
       .files = {.primes = ten,
                 .count = std::string("\xFF\xFE"
                                      "1\0"
                                      "0\0"
                                      "\r\0\n\0"
                                      "9\0"
                                      "9\0",
                                      14)},
       .answer = "12\n",
       .told = "Hinweis: config.dat war in UTF-16 LE gespeichert und wurde als einfacher Text neu "
               "geschrieben.\n",
       .after = {.primes = primes_text(12), .count = native("12\n99")}},
      {.name = "Ctrl-Z at the end of both files",
       .files = {.primes = ten + "\x1A", .count = "10\r\n4000000\x1A"},
       .answer = "12\n",
       .told =
           "Hinweis: Strg-Z (0x1A) am Ende von primzahlen.dat entfernt.\nHinweis: Strg-Z (0x1A) "
           "am Ende von config.dat entfernt.\n",
       .after = kRepairedTwelve},
      {.name = "lone CRs: a list read and continued",
       .files = {.primes = "2\r3\r5\r7\r", .count = "4\n4000000"},
       .answer = "6\n",
       .told = "(Stand: 4)",
       .after = {.primes = "2\r3\r5\r7\r\n" + native("11\n13\n"), .count = native("6\n4000000")}},
      {.name = "the line end torn between CR and LF",
       .files = {.primes = "2\r\n3\r\n5\r\n7\r\n11\r\n13\r\n17\r\n19\r\n23\r\n29\r\n31\r",
                 .count = "11\n4000000"},
       .answer = "12\n",
       .told = "(Stand: 11)",
       .after = {.primes = "2\r\n3\r\n5\r\n7\r\n11\r\n13\r\n17\r\n19\r\n23\r\n29\r\n31\r\n" +
                           native("37\n"),
                 .count = native("12\n4000000")}},
      // Past the counted list no byte was ever made to last: whatever does
      // not continue the list there is what an ended run or a power cut
      // left, and is cut (the next primes before it are adopted).
      {.name = "surplus with a wrong prime",
       .files = {.primes = "2\n3\n5\n7\n11\n13\n19\n23\n", .count = "4\n4000000"},
       .answer = "8\n",
       .told = "Hinweis: 2 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 6 "
               "Bytes am Ende von primzahlen.dat abgeschnitten.\n",
       .after = {.primes = "2\n3\n5\n7\n11\n13\n" + native("17\n19\n"),
                 .count = native("8\n4000000")}},
      {.name = "other lines beyond the capacity",
       .files = {.primes = primes_text(6) + "xyz\n", .count = "6\n6"},
       .answer = "6\n",
       .told = kStaleCut("4"),
       .after = {.primes = primes_text(6), .count = native("6\n6")}},
      {.name = "lines after the list that are no next primes",
       .files = {.primes = primes_text(4) + "9\n11\n", .count = "4\n4000000"},
       .answer = "6\n",
       .told = kStaleCut("5"),
       .after = {.primes = primes_text(6), .count = native("6\n4000000")}},
      // Stale bytes of another file, as a power cut may leave in blocks the
      // file's new size took in before their data.
      {.name = "stale bytes past the count",
       .files = {.primes = ten + "#!/bin/sh\nexit 0\n" + std::string(30, '\xFF'),
                 .count = "10\n4000000"},
       .answer = "12\n",
       .told = kStaleCut("47"),
       .after = kRepairedTwelve},
      {.name = "zero bytes with more after them",
       .files = {.primes = ten + std::string(10, '\0') + "31\n", .count = "10\n4000000"},
       .answer = "12\n",
       .told = kStaleCut("13"),
       .after = kRepairedTwelve},
      {.name = "a line of 5 MB of digits after the list",
       .files = {.primes = ten + std::string(5 << 20, '7') + "\n", .count = "10\n4000000"},
       .answer = "12\n",
       .told = kStaleCut("5242881"),
       .after = kRepairedTwelve},
      // A power cut on ext4 without delayed allocation: the counted lines,
      // zero bytes to the end of their 4 KiB page, then later pages of
      // primes, the file's new size on the disk but a page between not.
      {.name = "a gap of zero bytes past the count, later pages after it",
       .files = {.primes = page_gap_list(1000, 1, 6 * 4096), .count = "1000\n4000000"},
       .answer = "1001\n",
       .told = kStaleCut(std::to_string(6 * 4096 - primes_text(1000).size())),
       .after = {.primes = primes_text(1001), .count = native("1001\n4000000")}},
      // The list as one such cut left it: 19156 counted lines, the rest of
      // their page zero, later pages up to 1153444 bytes.
      {.name = "19156 counted lines, the rest of their page zero, later pages",
       .files = {.primes = page_gap_list(19156, 0, 1153444), .count = "19156\n4000000"},
       .answer = "19200\n",
       .told = kStaleCut(std::to_string(1153444 - primes_text(19156).size())),
       .after = {.primes = primes_text(19200), .count = native("19200\n4000000")}},
      // A torn last line holding the next prime: cut, and written again whole.
      {.name = "a torn last line that is the next prime",
       .files = {.primes = ten + "31", .count = "10\n4000000"},
       .answer = "12\n",
       .told = "Hinweis: 2 Bytes am Ende von primzahlen.dat abgeschnitten, die keine ganze Zeile "
               "waren.\n",
       .after = kRepairedTwelve},
      {.name = "a count above the entries and a torn entry that is no prime",
       .files = {.primes = "2\n3\n5\n7\n11\n1", .count = "6\n4000000"},
       .answer = "8\n",
       .told = "Hinweis: config.dat nannte 6 Primzahlen, primzahlen.dat enthaelt nur 5; es geht "
               "mit 5 weiter; 1 Bytes am Ende von primzahlen.dat abgeschnitten.\n",
       .after = {.primes = "2\n3\n5\n7\n11\n" + native("13\n17\n19\n"),
                 .count = native("8\n4000000")}},
      {.name = "a surplus of primes past the capacity",
       .files = {.primes = primes_text(30), .count = "10\n15"},
       .answer = "20\n",
       .told = "Hinweis: 5 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen.\n"
               "Hinweis: 15 weitere Primzahlen in primzahlen.dat liegen ueber der Kapazitaet 15 "
               "und bleiben ungezaehlt; fuer mehr die Kapazitaet (zweite Zahl in config.dat) "
               "erhoehen.\n",
       .after = {.primes = primes_text(30), .count = native("15\n15")}},
      {.name = "a torn next prime before Ctrl-Z",
       .files = {.primes = "2\n3\n5\n7\n1\x1A\x1A", .count = "4\n4000000"},
       .answer = "6\n",
       .told = "Hinweis: Strg-Z (0x1A) am Ende von primzahlen.dat entfernt.\nHinweis: 1 Bytes am "
               "Ende von primzahlen.dat abgeschnitten, die keine ganze Zeile waren.\n",
       .after = {.primes = "2\n3\n5\n7\n" + native("11\n13\n"), .count = native("6\n4000000")}},
  };
}

// States a run must refuse. They include a count file that is not two whole numbers from 0 to
// 4294967295, or whose capacity is 0 or below the count. They include counted lines that are not
// exactly the first primes in order, and an empty or missing list beside a count naming primes.
// They also include UTF-16 files that hold more than digits and space. Each case gives the whole
// error message without its line end, and nothing may be changed.
std::vector<UnsoundState> unsound_states() {
  // The same ten primes; in the count file cases the list is sound, so only the count file's fault
  // can be named.
  const std::string ten = primes_text(10);
  // The prefix shared by each malformed count file message. The cases add either the token found,
  // quoted, as "-4" or "4294967296", one above the largest 32-bit value, or how many numbers were
  // found: 1 for "10", 0 for an empty file.
  const std::string kExpected =
      "Fehler in config.dat: erwartet werden zwei ganze Zahlen von 0 bis 4294967295 (Anzahl der "
      "Primzahlen und Kapazitaet), ";
  // Built with an explicit length of 8 because it holds zero bytes, at the first of which a length
  // taken from the literal alone would stop. Past the first two bytes come two digits and one
  // character that is neither a digit nor space, each followed by a zero byte.
  const std::string utf16_with_a_letter(
      "\xFF\xFE"
      "1\0"
      "0\0"
      "\xE4\0",
      8);
  return {
      {.name = "count file is text",
       .files = {.primes = ten, .count = "zehn\n4000000"},
       .answer = "12\n",
       .error = kExpected + "gefunden wurde \"zehn\""},
      {.name = "count with sign",
       .files = {.primes = ten, .count = "-4\n4000000"},
       .answer = "12\n",
       .error = kExpected + "gefunden wurde \"-4\""},
      {.name = "capacity overflows",
       .files = {.primes = ten, .count = "10\n4294967296"},
       .answer = "12\n",
       .error = kExpected + "gefunden wurde \"4294967296\""},
      {.name = "one number only",
       .files = {.primes = ten, .count = "10"},
       .answer = "12\n",
       .error = kExpected + "gefunden wurden 1"},
      {.name = "empty count file",
       .files = {.primes = ten, .count = ""},
       .answer = "12\n",
       .error = kExpected + "gefunden wurden 0"},
      {.name = "capacity below count",
       .files = {.primes = ten, .count = "10\n5"},
       .answer = "12\n",
       .error = "Fehler in config.dat: die Kapazitaet 5 ist kleiner als die Anzahl 10"},
      {.name = "capacity 0",
       .files = {.primes = ten, .count = "0\n0"},
       .answer = "12\n",
       .error = "Fehler in config.dat: die Kapazitaet (zweite Zahl) ist 0"},
      {.name = "not a number",
       .files = {.primes = "2\n3\nfive\n7\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 3: \"five\" ist keine Zahl"},
      {.name = "a zero",
       .files = {.primes = "2\n3\n0\n7\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 3: 0 ist keine Primzahl"},
      {.name = "first entry not 2",
       .files = {.primes = "3\n5\n7\n11\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 1: die erste Primzahl muss 2 sein, gefunden 3"},
      {.name = "a prime left out",
       .files = {.primes = "2\n3\n7\n5\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 3: die Primzahl 5 fehlt vor 7"},
      {.name = "a repeated entry",
       .files = {.primes = "2\n3\n3\n5\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 3: 3 ist nicht groesser als der vorige Eintrag 3"},
      {.name = "value above 32 bits",
       .files = {.primes = "2\n3\n5\n4294967296\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 4: \"4294967296\" ist groesser als 4294967295"},
      {.name = "nothing usable",
       .files = {.primes = "abc\n", .count = "0\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 1: keine Primzahl darin, die Liste muss mit der "
                "Zeile 2 beginnen"},
      {.name = "empty primes file while the count names 1000",
       .files = {.primes = "", .count = "1000\n203280221"},
       .answer = "60\n",
       .error = "Fehler: primzahlen.dat ist leer, aber config.dat nennt 1000 Primzahlen; fuer "
                "einen Neuanfang beide Dateien loeschen. Es wurde nichts veraendert."},
      {.name = "a missing list beside a count file naming primes",
       .files = {.primes = std::nullopt, .count = "1000\n203280221"},
       .answer = "60\n",
       .error = "Fehler: primzahlen.dat fehlt, aber config.dat nennt 1000 Primzahlen; wurde die "
                "Liste verschoben, sie zurueckholen, fuer einen Neuanfang config.dat loeschen. Es "
                "wurde nichts veraendert."},
      // The list proves itself: each entry is the prime at its place.
      {.name = "a prime missing from the counted list",
       .files = {.primes = "2\n3\n5\n7\n11\n17\n", .count = "6\n4000000"},
       .answer = "60\n",
       .error = "Fehler in primzahlen.dat, Zeile 6: die Primzahl 13 fehlt vor 17"},
      {.name = "a composite in the counted list",
       .files = {.primes = "2\n3\n5\n7\n9\n11\n", .count = "6\n4000000"},
       .answer = "60\n",
       .error = "Fehler in primzahlen.dat, Zeile 5: 9 ist keine Primzahl, erwartet wurde 11"},
      {.name = "a composite as the last entry",
       .files = {.primes = "2\n3\n5\n7\n9\n", .count = "5\n4000000"},
       .answer = "60\n",
       .error = "Fehler in primzahlen.dat, Zeile 5: 9 ist keine Primzahl, erwartet wurde 11"},
      // A too-loose check of the first entries would let this pass.
      {.name = "4 counted where 5 is due",
       .files = {.primes = "2\n3\n4\n7\n11\n", .count = "5\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 3: 4 ist keine Primzahl, erwartet wurde 5"},
      // Within the counted list nothing is repaired: the count was saved
      // only once those lines were on the disk.
      {.name = "zero bytes inside the counted lines",
       .files = {.primes = primes_text(4) + std::string(10, '\0') +
                           primes_text(10).substr(primes_text(4).size()),
                 .count = "10\n4000000"},
       .answer = "12\n",
       .error = "Fehler in primzahlen.dat, Zeile 5: \"??????????11\" ist keine Zahl"},
      {.name = "a torn first line that is no start of 2",
       .files = {.primes = "1", .count = "1\n4000000"},
       .answer = "5\n",
       .error = "Fehler in primzahlen.dat, Zeile 1: erwartet wurde die naechste Primzahl 2, "
                "gefunden \"1\""},
      // What programs of Windows leave: Notepad's "Unicode", Ctrl-Z of DOS tools, lone CRs.
      {.name = "count file in UTF-16 with other characters",
       .files = {.primes = ten, .count = utf16_with_a_letter},
       .answer = "12\n",
       .error = "Fehler in config.dat: in UTF-16 LE gespeichert und enthaelt andere Zeichen als "
                "Ziffern und Leerraum; bitte im Editor als ANSI oder UTF-8 speichern (Notepad: "
                "\"Speichern unter\", Codierung UTF-8). Es wurde nichts veraendert."},
      {.name = "primes file saved as UTF-16",
       .files = {.primes = "\xFF\xFE"
                           "2\0",
                 .count = "1\n10"},
       .answer = "3\n",
       .error = "Fehler: primzahlen.dat ist in UTF-16 gespeichert; bitte im Editor als ANSI oder "
                "UTF-8 speichern. Es wurde nichts veraendert."},
      {.name = "Ctrl-Z inside the list",
       .files = {.primes = "2\n3\n\x1A\n5\n7\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 3: \"?\" ist keine Zahl"},
      {.name = "lone CRs: a fault is named at its line",
       .files = {.primes = "2\r3\r5\r9\r11\r", .count = "5\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 4: 9 ist keine Primzahl, erwartet wurde 7"},
      {.name = "an entry not above the one before, after blank lines",
       .files = {.primes = "2\n\n\n3\n2\n", .count = "3\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 5: 2 ist nicht groesser als der vorige Eintrag 3"},
      {.name = "a value of eleven digits",
       .files = {.primes = "2\n3\n5\n99999999999\n", .count = "4\n4000000"},
       .answer = "6\n",
       .error = "Fehler in primzahlen.dat, Zeile 4: \"99999999999\" ist groesser als 4294967295"},
  };
}

}  // namespace zorvek::testing
