#include "store/entry_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/digit_parse.h"
#include "store/file_io.h"
#include "store/number_text.h"
#include "store/record_parse.h"

namespace zorvek {
namespace {

constexpr std::size_t kBufferSize = 1 << 18;

// Moves the unread bytes to the front and reads more after them.
Status refill(EntryReader& reader) {
  if (reader.begin > 0) {
    std::memmove(reader.buffer.get(), reader.buffer.get() + reader.begin,
                 reader.end - reader.begin);
    reader.buffer_offset += reader.begin;
    reader.end -= reader.begin;
    reader.begin = 0;
  }
  for (;;) {
    ssize_t got = ::read(reader.fd, reader.buffer.get() + reader.end, kBufferSize - reader.end);
    if (got < 0) {
      if (errno == EINTR) continue;
      return file_error("Fehler beim Lesen", reader.path, errno);
    }
    if (got == 0) reader.at_eof = true;
    reader.end += static_cast<std::size_t>(got);
    return {};
  }
}

// Line ends of a window that starts with a run of records of one length
// (1 to 8 digits and "\n"): bit stride - 1, 2 * stride - 1, ... below 64.
struct RecordRun {
  std::uint64_t span;      // the bytes the records cover
  std::uint64_t newlines;  // where their line ends are
  unsigned count;
};

constexpr RecordRun record_run(unsigned stride) {
  RecordRun run{0, 0, 64 / stride};
  unsigned bytes = run.count * stride;
  run.span = bytes == 64 ? ~0ull : (1ull << bytes) - 1;
  for (unsigned i = 1; i <= run.count; ++i) run.newlines |= 1ull << (i * stride - 1);
  return run;
}

// By the length of the records' digits, 1 to 8 (0 is unused).
constexpr RecordRun kRecordRuns[9] = {record_run(1), record_run(2), record_run(3),
                                      record_run(4), record_run(5), record_run(6),
                                      record_run(7), record_run(8), record_run(9)};

const bool kRecordParse = record_parse_supported();
const bool kRecordRun = record_run_supported();

}  // namespace

EntryReader::~EntryReader() {
  if (fd >= 0) ::close(fd);
}

Status open_entry_reader(EntryReader& reader, const char* path, std::uint64_t offset,
                         std::uint64_t line) {
  reader.path = path;
  reader.fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (reader.fd < 0) return file_error("Fehler beim Lesen", path, errno);
  struct stat info;
  if (::fstat(reader.fd, &info) != 0) return file_error("Fehler beim Lesen", path, errno);
  reader.file_size = static_cast<std::uint64_t>(info.st_size);
  if (offset > 0 && ::lseek(reader.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return file_error("Fehler beim Lesen", path, errno);
  }
  reader.buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  reader.buffer_offset = offset;
  reader.line = line;
  return {};
}

Status next_entry(EntryReader& reader, Entry& entry, bool& found) {
  found = false;
  char* buffer = reader.buffer.get();
  for (;;) {
    while (reader.begin < reader.end && is_space(buffer[reader.begin])) {
      if (buffer[reader.begin] == '\n') ++reader.line;
      ++reader.begin;
    }
    if (reader.begin < reader.end) break;
    if (reader.at_eof) return {};
    if (Status status = refill(reader); !status.ok()) return status;
  }

  std::size_t stop = reader.begin;
  for (;;) {
    while (stop < reader.end && !is_space(buffer[stop])) ++stop;
    if (stop < reader.end || reader.at_eof) break;
    // The entry runs on past the buffer. One filling the whole buffer is far
    // too long to be a number; it is handed out in pieces.
    if (reader.begin == 0 && reader.end == kBufferSize) break;
    std::size_t scanned = stop - reader.begin;
    if (Status status = refill(reader); !status.ok()) return status;
    stop = reader.begin + scanned;
  }

  entry.text = std::string_view(buffer + reader.begin, stop - reader.begin);
  entry.offset = reader.buffer_offset + reader.begin;
  entry.line = reader.line;
  entry.complete = stop < reader.end || !reader.at_eof;
  reader.begin = stop;
  found = true;
  return {};
}

std::size_t take_simple_numbers(EntryReader& reader, std::uint32_t* out, std::size_t room,
                                std::uint32_t& previous) {
  // Locals, not the reader's fields, so the loop keeps them in registers.
  const char* buffer = reader.buffer.get();
  std::size_t begin = reader.begin;
  const std::size_t end = reader.end;
  while (begin < end && is_space(buffer[begin])) {
    reader.line += buffer[begin] == '\n';
    ++begin;
  }
  std::uint32_t last = previous;
  std::size_t stored = 0;
  bool stop = false;
  // Looks at 64 bytes at a time and takes every entry whose line end lies in
  // them. The 16 bytes beyond leave room for the loads of the last entry.
  while (!stop && stored < room && end - begin >= 64 + 16) {
    const char* window = buffer + begin;
    std::uint64_t newlines = byte_mask64(window, '\n');
    std::uint64_t returns = byte_mask64(window, '\r') & (newlines >> 1);  // only as in "\r\n"
    std::uint64_t other = ~(digit_mask64(window) | newlines | returns);
    // Entries must end before the first byte that is neither digit nor line end.
    std::uint64_t line_ends = newlines & (other == 0 ? ~0ull : (other & (0 - other)) - 1);
    if (line_ends == 0) break;
    unsigned start = 0;
    // A window of equal lines, the common case, is parsed a vector at a time.
    unsigned length = static_cast<unsigned>(__builtin_ctzll(line_ends));
    if (kRecordRun && length >= 1 && length <= 8 && room - stored >= 8 && returns == 0) {
      std::size_t run =
          take_record_run(window, end - begin, length, last, out + stored, room - stored);
      if (run > 0) {
        stored += run;
        last = out[stored - 1];
        begin += run * (length + 1);
        continue;
      }
    }
    if (kRecordParse && length >= 1 && length <= 8 && room - stored >= 8) {
      const RecordRun& run = kRecordRuns[length];
      if ((newlines & run.span) == run.newlines && (other & run.span) == 0 &&
          (returns & run.span) == 0) {
        std::uint32_t* values = out + stored;
        parse_records(window, length, run.count, values);
        bool ascending = values[0] > last;
        for (unsigned i = 1; i < run.count; ++i) ascending &= values[i] > values[i - 1];
        if (ascending) {
          stored += run.count;
          last = values[run.count - 1];
          begin += run.count * (length + 1);
          continue;
        }
      }
    }
    while (line_ends != 0) {
      unsigned line_end = static_cast<unsigned>(__builtin_ctzll(line_ends));
      line_ends &= line_ends - 1;
      unsigned length = line_end - start - (line_end > 0 ? (returns >> (line_end - 1) & 1) : 0);
      if (length - 1 >= 10) {  // a blank line, or too many digits
        stop = true;
        break;
      }
      std::uint64_t value = parse_digits(window + start, length);
      if (value <= last || value > UINT32_MAX) {
        stop = true;
        break;
      }
      last = static_cast<std::uint32_t>(value);
      out[stored++] = last;
      start = line_end + 1;
      if (stored == room) {
        stop = true;
        break;
      }
    }
    begin += start;
  }
  reader.begin = begin;
  reader.line += stored;
  previous = last;
  return stored;
}

}  // namespace zorvek
