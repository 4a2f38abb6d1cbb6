#include "store/data_files.h"

#include <string>

#include "platform/files.h"
#include "store/number_text.h"
#include "store/prime_array.h"

namespace zorvek {
namespace {

// Whether the primes file holds at least one non-blank byte. Sets missing when
// it does not exist. Reads only as far as the first such byte.
Status primes_file_has_content(bool& missing, bool& has_content) {
  has_content = false;
  File file;
  if (Status status = open_data_file(kPrimesFile, FileAccess::kRead, file, missing);
      !status.ok() || missing) {
    return status;
  }
  char buffer[4096];
  for (std::uint64_t offset = 0; !has_content;) {
    std::size_t got = 0;
    if (Status status = read_at(file, kPrimesFile, offset, buffer, sizeof buffer, got);
        !status.ok()) {
      return status;
    }
    if (got == 0) break;
    std::size_t i = 0;
    if (offset == 0 && std::string_view(buffer, got).starts_with(kByteOrderMark)) {
      i = kByteOrderMark.size();
    }
    for (; i < got && !has_content; ++i) has_content = !is_space(buffer[i]);
    offset += got;
  }
  return {};
}

// Reads the whole file path of at most max_size bytes into content. A missing
// file sets missing and succeeds; a larger one fails.
Status read_small_file(const char* path, std::size_t max_size, std::string& content,
                       bool& missing) {
  content.clear();
  File file;
  if (Status status = open_data_file(path, FileAccess::kRead, file, missing);
      !status.ok() || missing) {
    return status;
  }
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (Status status = read_at(file, path, content.size(), buffer, sizeof buffer, got);
        !status.ok()) {
      return status;
    }
    if (got == 0) return {};
    content.append(buffer, got);
    if (content.size() > max_size) {
      return failure(std::string("Fehler in ") + path + ": die Datei ist zu gross");
    }
  }
}

Status count_file_error(const std::string& what) {
  return failure(std::string("Fehler in ") + kCountFile + ": " + what);
}

}  // namespace

Status ensure_data_files(std::ostream& console) {
  bool missing = false;
  bool has_content = false;
  if (Status status = primes_file_has_content(missing, has_content); !status.ok()) return status;
  if (has_content) return {};
  if (missing) {
    // The count file is replaced whatever it holds, but not when it is no
    // regular file (a link to a disk not mounted, say).
    File count_file;
    bool count_missing = false;
    if (Status status = open_data_file(kCountFile, FileAccess::kRead, count_file, count_missing);
        !status.ok()) {
      return status;
    }
  } else {
    // An empty list is started anew only when the count file names none.
    CountFile count;
    if (Status status = read_count_file(count); !status.ok()) return status;
    if (!count.missing && count.prime_count > 0) {
      return failure(std::string("Fehler: ") + kPrimesFile + " ist leer, aber " + kCountFile +
                     " nennt " + std::to_string(count.prime_count) +
                     " Primzahlen; fuer einen Neuanfang beide Dateien loeschen. Es wurde nichts "
                     "veraendert.");
    }
  }

  console << std::endl << std::endl << "Erzeuge Ausgabe- und Config-Datei" << std::endl;
  std::string first_primes;
  for (const char* prime : {"2", "3", "5", "7"}) (first_primes += prime) += kLineEnd;
  if (Status status = replace_file(kPrimesFile, first_primes); !status.ok()) return status;
  return write_count_file(4, kDefaultCapacity);
}

Status read_count_file(CountFile& count) {
  count = CountFile{};
  // A count file is a few bytes; anything far larger is not one of ours.
  constexpr std::size_t kMaxCountFileSize = 64 * 1024;
  Status status = read_small_file(kCountFile, kMaxCountFileSize, count.content, count.missing);
  if (!status.ok() || count.missing) return status;
  // A text editor may have put a byte-order mark before the numbers.
  std::string_view content = count.content;
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());

  std::uint32_t numbers[2] = {0, 0};
  std::size_t found = 0;
  std::size_t pos = 0;
  const std::string expected =
      "erwartet werden zwei ganze Zahlen von 0 bis 4294967295 (Anzahl der Primzahlen und "
      "Kapazitaet)";
  while (pos < content.size()) {
    if (is_space(content[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < content.size() && !is_space(content[end])) ++end;
    std::string_view token(content.data() + pos, end - pos);
    if (found == 2)
      return count_file_error(expected + ", gefunden wurde mehr: " + quote_token(token));
    NumberCheck check = parse_u32(token, numbers[found]);
    if (check != NumberCheck::kValid) {
      return count_file_error(expected + ", gefunden wurde " + quote_token(token));
    }
    ++found;
    pos = end;
  }
  if (found < 2) return count_file_error(expected + ", gefunden wurden " + std::to_string(found));

  count.prime_count = numbers[0];
  count.capacity = numbers[1];
  if (count.capacity == 0) return count_file_error("die Kapazitaet (zweite Zahl) ist 0");
  if (count.capacity < count.prime_count) {
    return count_file_error("die Kapazitaet " + std::to_string(count.capacity) +
                            " ist kleiner als die Anzahl " + std::to_string(count.prime_count));
  }
  if (count.prime_count > kPrimesBelow2To32) {
    return count_file_error("die Anzahl " + std::to_string(count.prime_count) +
                            " ist groesser als die Zahl der Primzahlen unter 2^32 (" +
                            std::to_string(kPrimesBelow2To32) + ")");
  }
  return {};
}

Status check_count_file_replaceable() {
  if (Status reason = check_replaceable(kCountFile); !reason.ok()) {
    return failure("Fehler: im Verzeichnis " + current_directory() + " kann " + kCountFile +
                   " nicht geschrieben werden (" + reason.error + "); es wird nichts berechnet, " +
                   kPrimesFile + " und " + kCountFile + " bleiben unveraendert.");
  }
  return {};
}

std::string count_file_text(std::uint32_t prime_count, std::uint32_t capacity) {
  return std::to_string(prime_count) + std::string(kLineEnd) + std::to_string(capacity);
}

Status write_count_file(std::uint32_t prime_count, std::uint32_t capacity) {
  return replace_file(kCountFile, count_file_text(prime_count, capacity));
}

}  // namespace zorvek
