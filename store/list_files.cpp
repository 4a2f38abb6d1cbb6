#include "store/list_files.h"

#include <charconv>

#include "store/file_edges.h"
#include "store/file_names.h"
#include "store/list_scanner.h"
#include "store/number_text.h"
#include "store/system_texts.h"

namespace zorvek {
namespace {

constexpr const char* kUnchanged = "; primzahlen.dat und config.dat bleiben unveraendert.";

// A count file is a few bytes; anything far larger is not one of ours.
constexpr std::size_t kLargestCountFile = 64 * 1024;

Status refused(std::string message) { return Status::failure(Code::kRefused, std::move(message)); }

// What opening the data file name failed with, told for the user.
Status open_failure(const Status& status, const char* name) {
  std::string what;
  switch (status.code()) {
    case Code::kDanglingLink:
      what =
          status.detail().empty()
              ? " ist ein symbolischer Verweis auf ein Ziel, das es nicht gibt"
              : " ist ein symbolischer Verweis auf \"" + status.detail() + "\", das es nicht gibt";
      return status.told(std::string("Fehler: ") + name + what +
                         " (nicht eingehaengt oder geloescht?)" + kUnchanged);
    case Code::kLinkLoop:
      return status.told(std::string("Fehler: ") + name +
                         " ist ein symbolischer Verweis, der im Kreis fuehrt (oder ueber zu viele "
                         "Verweise hintereinander)" +
                         kUnchanged);
    case Code::kIsDirectory:
      what = "ein Verzeichnis";
      break;
    case Code::kIsFifo:
      what = "eine benannte Pipe (FIFO)";
      break;
    case Code::kIsSocket:
      what = "ein Socket";
      break;
    case Code::kIsDevice:
      what = "eine Geraetedatei";
      break;
    case Code::kNotRegularFile:
      what = "keine gewoehnliche Datei";
      break;
    default:
      return status.told(failure_text(status) + kUnchanged);
  }
  return status.told(std::string("Fehler: ") + name + " ist " + what + ", keine regulaere Datei" +
                     kUnchanged);
}

Status held_by_another_run(const Status& status, bool directory) {
  if (status.code() != Code::kLocked) return status.told(failure_text(status) + kUnchanged);
  return status.told(
      directory ? "Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in diesem "
                  "Verzeichnis; bitte warten, bis er beendet ist."
                : "Fehler: ein anderer Lauf benutzt gerade dieselbe primzahlen.dat (ueber einen "
                  "Verweis aus einem anderen Verzeichnis); bitte warten, bis er beendet ist.");
}

// The directory the count file lives in, for a message.
std::string count_directory(const ListFiles& files) {
  const std::size_t slash = files.count_path.find_last_of("/\\");
  return slash == std::string::npos ? current_directory() : files.count_path.substr(0, slash);
}

// Refuses two names that lead to one file: replacing the count would
// overwrite the list.
Status refuse_one_file_under_two_names(const File& count_file) {
  std::string path = kCountFile;
  static_cast<void>(real_path(count_file, path));  // for the message only: the name will do
  return refused(std::string("Fehler: ") + kPrimesFile + " und " + kCountFile +
                 " sind dieselbe Datei (" + path +
                 ", ueber einen Verweis oder einen zweiten Namen); der Zaehlerstand wuerde die "
                 "Liste ueberschreiben. Bitte zwei getrennte Dateien anlegen" +
                 kUnchanged);
}

// Reads the count file, if there is one, and where it really lives.
Status read_count_file(ListFiles& files) {
  CountFile& count = files.count;
  files.count_path = kCountFile;
  File file;
  Status status = open_file(kCountFile, OpenMode::kRead, file);
  if (status.is_not_found()) {
    count.missing = true;
    return {};
  }
  if (!status.ok()) return open_failure(status, kCountFile);
  if (status = identity_of(file, files.count_identity); !status.ok()) {
    return open_failure(status, kCountFile);
  }
  if (files.primes.is_open() && files.count_identity == files.primes_identity) {
    return refuse_one_file_under_two_names(file);
  }
  std::uint32_t names = 1;
  if (status = name_count(file, names); !status.ok()) return open_failure(status, kCountFile);
  if (names > 1) {
    return refused(std::string("Fehler: ") + kCountFile + " hat " + std::to_string(names) +
                   " Namen (harte Verweise); ersetzt wuerde nur dieser, die anderen behielten "
                   "den alten Stand. Bitte statt eines harten einen symbolischen Verweis "
                   "anlegen" +
                   kUnchanged);
  }
  if (status = real_path(file, files.count_path); !status.ok()) {
    return open_failure(status, kCountFile);
  }
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    status = read_at(file, count.bytes.size(), buffer, sizeof buffer, got);
    if (!status.ok()) return status.told(failure_text(status) + kUnchanged);
    if (got == 0) break;
    count.bytes.append(buffer, got);
    if (count.bytes.size() > kLargestCountFile) {
      return Status::failure(Code::kDamaged,
                             std::string("Fehler in ") + kCountFile + ": die Datei ist zu gross");
    }
  }
  if (status = close_file(file); !status.ok())
    return status.told(failure_text(status) + kUnchanged);
  return {};
}

// Where the data of the primes file begins and ends: past a byte-order mark,
// before Ctrl-Z at the end. A file saved as UTF-16 is refused.
Status measure_primes_file(ListFiles& files) {
  Status status = file_size(files.primes, files.primes_size);
  char head[3] = {};
  std::size_t got = 0;
  if (status.ok()) status = read_at(files.primes, 0, head, sizeof head, got);
  if (!status.ok()) return status.told(failure_text(status) + kUnchanged);
  const TextStart start = text_start(std::string_view(head, got));
  if (start.encoding != TextEncoding::kPlain) {
    return Status::failure(Code::kDamaged,
                           std::string("Fehler: ") + kPrimesFile +
                               " ist in UTF-16 gespeichert; bitte im Editor als ANSI oder UTF-8 "
                               "speichern. Es wurde nichts veraendert.");
  }
  files.data_begin = start.mark_bytes;
  files.data_end = files.primes_size;
  char tail[256];
  while (files.data_end > files.data_begin) {
    const std::uint64_t from =
        files.data_end - std::min<std::uint64_t>(sizeof tail, files.data_end - files.data_begin);
    if (status = read_at(files.primes, from, tail, files.data_end - from, got); !status.ok()) {
      return status.told(failure_text(status) + kUnchanged);
    }
    const std::size_t ctrl_z = ctrl_z_at_end(std::string_view(tail, got));
    files.data_end = from + got - ctrl_z;
    if (ctrl_z < got || got == 0) break;
  }
  return {};
}

// Whether the primes file holds no entry at all (white space only).
Status is_blank(ListFiles& files, bool& blank) {
  ListScanner scanner;
  Status status = open_scanner(scanner, files.primes, files.data_begin, files.data_end);
  Entry entry;
  bool found = false;
  if (status.ok()) status = next_entry(scanner, entry, found);
  if (!status.ok()) return status.told(failure_text(status) + kUnchanged);
  blank = !found;
  return {};
}

// The line end the next prime needs before it: none after a line feed, a
// line feed after a carriage return (the line end was cut between them), a
// whole one after anything else.
Status note_pending_line_end(ListFiles& files) {
  files.pending_line_end = {};
  if (files.primes_size <= files.data_begin) return {};
  char last = '\n';
  std::size_t got = 0;
  Status status = read_at(files.primes, files.primes_size - 1, &last, 1, got);
  if (!status.ok()) return status.told(failure_text(status));
  files.pending_line_end = line_end_after(last);
  return {};
}

// Makes the files of a first run: the primes file with 2, 3, 5, 7 (made new,
// or the blank one emptied), then the count file.
Status create_first_files(ListFiles& files, bool primes_missing) {
  if (primes_missing) {
    Status status = open_file(kPrimesFile, OpenMode::kCreate, files.primes);
    if (!status.ok()) return open_failure(status, kPrimesFile);
    if (status = lock_for_run(files.primes); !status.ok()) {
      return held_by_another_run(status, false);
    }
  } else if (Status status = cut(files.primes, 0); !status.ok()) {
    return status.told(failure_text(status) + kUnchanged);
  }
  files.primes_size = 0;
  files.data_begin = 0;
  std::string first_primes;
  for (const char* prime : {"2", "3", "5", "7"}) (first_primes += prime) += kLineEnd;
  if (Status status = append(files.primes, first_primes, 0); !status.ok()) {
    return status.told(failure_text(status));
  }
  files.primes_size = files.data_end = first_primes.size();
  files.pending_line_end = {};
  files.created = true;
  files.count = CountFile{};
  files.count.missing = true;
  if (Status status = save_count_file(files, 4, kDefaultCapacity); !status.ok()) return status;
  files.count.text = files.count.bytes;
  files.count.prime_count = 4;
  files.count.capacity = kDefaultCapacity;
  return {};
}

// Refuses to start over while the count file names primes that would be lost.
Status refuse_to_lose_the_list(const ListFiles& files, bool primes_missing) {
  const std::string named = std::to_string(files.count.prime_count);
  if (primes_missing) {
    return refused(std::string("Fehler: ") + kPrimesFile + " fehlt, aber " + kCountFile +
                   " nennt " + named +
                   " Primzahlen; wurde die Liste verschoben, sie zurueckholen, fuer einen "
                   "Neuanfang " +
                   kCountFile + " loeschen. Es wurde nichts veraendert.");
  }
  return refused(std::string("Fehler: ") + kPrimesFile + " ist leer, aber " + kCountFile +
                 " nennt " + named +
                 " Primzahlen; fuer einen Neuanfang beide Dateien loeschen. Es wurde nichts "
                 "veraendert.");
}

// Everything open_list_files does before the scratch files are cleared.
Status open_and_check(ListFiles& files) {
  if (Status status = lock_current_directory(files.directory_lock); !status.ok()) {
    return held_by_another_run(status, true);
  }
  Status opened = open_file(kPrimesFile, OpenMode::kUpdate, files.primes);
  const bool primes_missing = opened.is_not_found();
  if (!opened.ok() && !primes_missing) return open_failure(opened, kPrimesFile);
  if (!primes_missing) {
    if (Status status = lock_for_run(files.primes); !status.ok()) {
      return held_by_another_run(status, false);
    }
    if (Status status = identity_of(files.primes, files.primes_identity); !status.ok()) {
      return open_failure(status, kPrimesFile);
    }
    if (Status status = measure_primes_file(files); !status.ok()) return status;
  }
  if (Status status = read_count_file(files); !status.ok()) return status;

  // Before anything is made or read on: the count file can be replaced where it lives.
  const std::size_t largest_count_text = count_file_text(UINT32_MAX, UINT32_MAX).size();
  if (Status status = check_replaceable(files.count_path, largest_count_text); !status.ok()) {
    return status.told("Fehler: im Verzeichnis " + count_directory(files) + " kann " + kCountFile +
                       " nicht geschrieben werden (" + reason_text(status) +
                       "); es wird nichts berechnet, " + kPrimesFile + " und " + kCountFile +
                       " bleiben unveraendert.");
  }
  bool blank = primes_missing;
  if (!primes_missing) {
    if (Status status = is_blank(files, blank); !status.ok()) return status;
  }
  CountFile& count = files.count;
  Status numbers;
  if (!count.missing) {
    numbers = decode_count_file(count);
    if (numbers.ok()) numbers = parse_count_file(count);
  }
  if (blank) {
    if (!count.missing && numbers.ok() && count.prime_count > 0) {
      return refuse_to_lose_the_list(files, primes_missing);
    }
    // A count file that cannot be read names nothing that could be lost: a
    // first run replaces it. Beside a blank list, though, nothing is guessed.
    if (!primes_missing && !numbers.ok()) return numbers;
    return create_first_files(files, primes_missing);
  }
  if (!numbers.ok()) return numbers;
  return note_pending_line_end(files);
}

}  // namespace

Status open_list_files(ListFiles& files) {
  if (Status status = open_and_check(files); !status.ok()) return status;
  // A first run made the primes file only now.
  if (Status status = identity_of(files.primes, files.primes_identity); !status.ok()) {
    return status.told(failure_text(status));
  }
  remove_stale_scratch_files(files.count_path, {files.primes_identity, files.count_identity},
                             files.removed_scratch_files);
  return {};
}

Status cut_primes_file(ListFiles& files, std::uint64_t size) {
  if (Status status = cut(files.primes, size); !status.ok()) {
    return status.told(failure_text(status) + kUnchanged);
  }
  files.primes_size = size;
  files.data_end = std::min(files.data_end, size);
  return note_pending_line_end(files);
}

Status append_prime(ListFiles& files, std::uint32_t prime) {
  char line[32];
  char* end = std::copy(files.pending_line_end.begin(), files.pending_line_end.end(), line);
  end = std::to_chars(end, line + sizeof line, prime).ptr;
  end = std::copy(kLineEnd.begin(), kLineEnd.end(), end);
  const std::string_view text(line, static_cast<std::size_t>(end - line));
  if (Status status = append(files.primes, text, files.primes_size); !status.ok()) {
    // A part of the line may have reached the file: back to the last whole
    // line. Should the cut fail too, the part stays as the torn last line an
    // ended run leaves, which the next run cuts off; the write's failure is
    // the one to tell.
    static_cast<void>(cut(files.primes, files.primes_size));
    return status.told(failure_text(status));
  }
  files.primes_size += text.size();
  files.pending_line_end = {};
  return {};
}

Status save_count_file(ListFiles& files, std::uint32_t prime_count, std::uint32_t capacity) {
  std::string text = count_file_text(prime_count, capacity);
  // The same bytes need no write, and no wait for the disk.
  if (!files.count.missing && files.count.bytes == text) return {};
  // The count must never name primes that a power cut could still take
  // from the primes file: they reach the disk first.
  if (files.primes.is_open()) {
    if (Status status = flush_to_disk(files.primes); !status.ok()) {
      return status.told(failure_text(status));
    }
  }
  if (Status status = replace_file(files.count_path, text); !status.ok()) {
    return status.told(failure_text(status));
  }
  CountFile& count = files.count;
  count.missing = false;
  count.text = text;
  count.bytes = std::move(text);
  count.encoding = nullptr;
  count.ended_in_ctrl_z = false;
  count.prime_count = prime_count;
  count.capacity = capacity;
  return {};
}

Status close_list_files(ListFiles& files) {
  if (Status status = close_file(files.primes); !status.ok()) {
    return status.told(failure_text(status));
  }
  return {};
}

}  // namespace zorvek
