#include "store/list_files.h"

#include <charconv>

#include "store/file_edges.h"
#include "store/file_names.h"
#include "store/file_replacement.h"
#include "store/list_scanner.h"
#include "store/number_text.h"

namespace zorvek {
namespace {

// A count file is a few bytes; anything far larger is not one of ours.
constexpr std::size_t kLargestCountFile = 64 * 1024;

Status refused(Failure failure) { return Status::found(Code::kRefused, std::move(failure)); }

// What opening the data file name failed with, before anything was changed.
Status open_failure(const Status& status, const char* name) {
  return status.at_step(Finding::kOpeningDataFile, name).with_files_unchanged();
}

// What locking the run's directory or the primes file failed with, before
// anything was changed: another run or program may hold it.
Status lock_failure(const Status& status, bool directory) {
  return status.at_step(directory ? Finding::kLockingDirectory : Finding::kLockingList)
      .with_files_unchanged();
}

// Refuses two names that lead to one file: replacing the count would
// overwrite the list.
Status refuse_one_file_under_two_names(const ListFiles& files) {
  return refused({.path = joined_path(directory_name(files.count_directory), files.count_name),
                  .finding = Finding::kOneFileTwoNames});
}

// Reads all of a count file, which is a few bytes: anything far larger is
// not one of ours.
Status read_count_bytes(const File& file, std::string& bytes) {
  bytes.clear();
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (Status status = read_at(file, bytes.size(), buffer, sizeof buffer, got); !status.ok()) {
      return status;
    }
    if (got == 0) return {};
    bytes.append(buffer, got);
    if (bytes.size() > kLargestCountFile) {
      return Status::found(Code::kDamaged, {.finding = Finding::kCountTooLarge});
    }
  }
}

// Reads the count file, if there is one, and where it really lives.
Status read_count_file(ListFiles& files) {
  CountFile& count = files.count;
  File file;
  Status status = open_file(files.directory, kCountFile, OpenMode::kRead, file);
  if (!status.ok() && !status.is_not_found()) return open_failure(status, kCountFile);
  count.missing = status.is_not_found();
  if (status = follow_links(files.directory, kCountFile, files.count_directory, files.count_name);
      !status.ok()) {
    return open_failure(status, kCountFile);
  }
  if (count.missing) return {};
  if (status = identity_of(file, files.count_identity); !status.ok()) {
    return open_failure(status, kCountFile);
  }
  if (files.primes.is_open() && files.count_identity == files.primes_identity) {
    return refuse_one_file_under_two_names(files);
  }
  std::uint32_t names = 1;
  if (status = name_count(file, names); !status.ok()) return open_failure(status, kCountFile);
  if (names > 1) return refused({.finding = Finding::kCountHasMoreNames, .value = names});
  if (status = read_count_bytes(file, count.bytes); !status.ok()) {
    return status.code() == Code::kDamaged ? status : status.with_files_unchanged();
  }
  if (status = close_file(file); !status.ok()) return status.with_files_unchanged();
  return {};
}

// Where the data of the primes file begins and ends: past a byte-order mark,
// before Ctrl-Z at the end. A file saved as UTF-16 is refused.
Status measure_primes_file(ListFiles& files) {
  Status status = file_size(files.primes, files.primes_size);
  char head[3] = {};
  std::size_t got = 0;
  if (status.ok()) status = read_at(files.primes, 0, head, sizeof head, got);
  if (!status.ok()) return status.with_files_unchanged();
  const TextStart start = text_start(std::string_view(head, got));
  if (start.encoding != TextEncoding::kPlain) {
    return Status::found(Code::kDamaged, {.finding = Finding::kPrimesInUtf16});
  }
  files.data_begin = start.mark_bytes;
  files.data_end = files.primes_size;
  char tail[256];
  while (files.data_end > files.data_begin) {
    const std::uint64_t from =
        files.data_end - std::min<std::uint64_t>(sizeof tail, files.data_end - files.data_begin);
    if (status = read_at(files.primes, from, tail, files.data_end - from, got); !status.ok()) {
      return status.with_files_unchanged();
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
  if (!status.ok()) return status.with_files_unchanged();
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
  if (Status status = read_at(files.primes, files.primes_size - 1, &last, 1, got); !status.ok()) {
    return status;
  }
  files.pending_line_end = line_end_after(last, kLineEnd);
  return {};
}

// Makes the files of a first run: the primes file with 2, 3, 5, 7 (made new,
// or the blank one emptied), then the count file.
Status create_first_files(ListFiles& files, bool primes_missing) {
  if (primes_missing) {
    Status status = open_file(files.directory, kPrimesFile, OpenMode::kCreate, files.primes);
    if (!status.ok()) return open_failure(status, kPrimesFile);
    if (status = lock_for_run(files.primes); !status.ok()) return lock_failure(status, false);
  } else if (Status status = cut(files.primes, 0); !status.ok()) {
    return status.with_files_unchanged();
  }
  files.primes_size = 0;
  files.data_begin = 0;
  std::string first_primes;
  for (const char* prime : {"2", "3", "5", "7"}) (first_primes += prime) += kLineEnd;
  if (Status status = append(files.primes, first_primes, 0); !status.ok()) return status;
  // The new file's name made lasting beside its first primes, before any
  // count names them: the count file may live in another directory.
  if (primes_missing) {
    Status status = flush_to_disk(files.primes);
    if (status.ok()) status = flush_directory(files.directory);
    if (!status.ok()) return status;
  }
  files.primes_size = files.data_end = first_primes.size();
  files.pending_line_end = {};
  files.created = true;
  // What the count file held stays known: a count file of another program's
  // that turned up meanwhile is not written over.
  CountFile fresh;
  fresh.missing = files.count.missing;
  fresh.bytes = std::move(files.count.bytes);
  files.count = std::move(fresh);
  if (Status status = save_count_file(files, 4, kDefaultCapacity); !status.ok()) return status;
  files.count.text = files.count.bytes;
  files.count.prime_count = 4;
  files.count.capacity = kDefaultCapacity;
  return {};
}

// Refuses to start over while the count file names primes that would be lost.
Status refuse_to_lose_the_list(const ListFiles& files, bool primes_missing) {
  return refused({.finding = primes_missing ? Finding::kPrimesMissing : Finding::kPrimesBlank,
                  .value = files.count.prime_count});
}

// Everything open_list_files does before the scratch files are cleared.
Status open_and_check(ListFiles& files) {
  if (Status status = open_directory(nullptr, ".", files.directory); !status.ok()) {
    // Named as the user knows it, not as ".".
    return Status::system(status.reason(), status.operation(), directory_name(files.directory),
                          status.system_number())
        .with_files_unchanged();
  }
  if (Status status = lock_directory(files.directory, files.directory_lock); !status.ok()) {
    return lock_failure(status, true);
  }
  Status opened = open_file(files.directory, kPrimesFile, OpenMode::kUpdate, files.primes);
  const bool primes_missing = opened.is_not_found();
  if (!opened.ok() && !primes_missing) return open_failure(opened, kPrimesFile);
  if (!primes_missing) {
    if (Status status = lock_for_run(files.primes); !status.ok()) {
      return lock_failure(status, false);
    }
    if (Status status = identity_of(files.primes, files.primes_identity); !status.ok()) {
      return open_failure(status, kPrimesFile);
    }
    if (Status status = measure_primes_file(files); !status.ok()) return status;
  }
  if (Status status = read_count_file(files); !status.ok()) return status;

  // Before anything is made or read on: the count file can be replaced where it lives.
  const std::size_t largest_count_text = count_file_text(UINT32_MAX, UINT32_MAX).size();
  if (Status status =
          check_replaceable(files.count_directory, files.count_name, largest_count_text);
      !status.ok()) {
    return status.at_step(Finding::kCountNotReplaceable, directory_name(files.count_directory))
        .with_files_unchanged();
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

// Whether primzahlen.dat still leads to the file the run holds;
// after_work: primes were appended, and a count may be saved.
Status check_list_name(const ListFiles& files, bool after_work) {
  if (files.primes.is_open()) {
    bool same = true;
    if (Status status = names_file(files.directory, kPrimesFile, files.primes, same);
        !status.ok()) {
      return status;
    }
    if (!same) {
      return refused({.finding = after_work ? Finding::kListMovedWhileWorking
                                            : Finding::kListMovedWhileAsking});
    }
  }
  return {};
}

// Whether the names still lead to the run's files (check_list_files_in_place);
// after_work: primes were appended, and a count may be saved.
Status check_names(const ListFiles& files, bool after_work) {
  if (Status status = check_list_name(files, after_work); !status.ok()) return status;
  File file;
  Status status = open_file(files.directory, kCountFile, OpenMode::kRead, file);
  const bool missing = status.is_not_found();
  std::string bytes;
  if (status.ok()) status = read_count_bytes(file, bytes);
  // A file grown too large is one that changed.
  if (!status.ok() && !missing && status.code() != Code::kDamaged) return status;
  if (status.ok() && missing == files.count.missing && bytes == files.count.bytes) return {};
  if (missing && files.count.missing) return {};
  return refused({.finding = after_work ? Finding::kCountChangedWhileWorking
                                        : Finding::kCountChangedWhileAsking});
}

}  // namespace

Status open_list_files(ListFiles& files) {
  if (Status status = open_and_check(files); !status.ok()) return status;
  // A first run made the primes file only now.
  if (Status status = identity_of(files.primes, files.primes_identity); !status.ok()) {
    return status;
  }
  remove_stale_scratch_files(files.count_directory, files.count_name,
                             {files.primes_identity, files.count_identity}, is_left_scratch_content,
                             files.removed_scratch_files);
  return {};
}

Status cut_primes_file(ListFiles& files, std::uint64_t size) {
  if (Status status = cut(files.primes, size); !status.ok()) return status.with_files_unchanged();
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
    return status;
  }
  files.primes_size += text.size();
  files.pending_line_end = {};
  // One look at the name now and then costs next to nothing per prime.
  if ((++files.appended & 0xFFFF) == 0) return check_list_name(files, /*after_work=*/true);
  return {};
}

Status check_list_files_in_place(const ListFiles& files) {
  return check_names(files, /*after_work=*/false);
}

Status save_count_file(ListFiles& files, std::uint32_t prime_count, std::uint32_t capacity) {
  std::string text = count_file_text(prime_count, capacity);
  // The same bytes need no write, and no wait for the disk.
  if (!files.count.missing && files.count.bytes == text) return {};
  if (Status status = check_names(files, /*after_work=*/true); !status.ok()) return status;
  // The count must never name primes that a power cut could still take
  // from the primes file: they reach the disk first.
  if (files.primes.is_open()) {
    if (Status status = flush_to_disk(files.primes); !status.ok()) return status;
  }
  if (Status status = replace_file(files.count_directory, files.count_name, text); !status.ok()) {
    return status;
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

bool is_left_scratch_content(std::string_view content) {
  constexpr std::string_view kDigits = "0123456789";
  // The zeros of the check before the work, as far as they were written.
  if (content.find_first_not_of('0') == std::string_view::npos) return true;
  // A count, a line end, a capacity: any start of them.
  content.remove_prefix(std::min(content.size(), content.find_first_not_of(kDigits)));
  if (content.starts_with("\r\n")) {
    content.remove_prefix(2);
  } else if (content.starts_with("\n")) {
    content.remove_prefix(1);
  } else {
    return content.empty() || content == "\r";
  }
  return content.find_first_not_of(kDigits) == std::string_view::npos;
}

Status close_list_files(ListFiles& files) { return close_file(files.primes); }

}  // namespace zorvek
