/*
 * Reads the primes file as white-space separated entries through one buffer per EntryReader.
 * open_entry_reader sets the file offset and line to start from, next_entry hands out one entry at
 * a time, and take_simple_numbers takes plain number lines straight from the same buffer. All
 * three move the shared begin, end and line, and refill keeps buffer_offset plus an index equal to
 * the file offset. is_cut_short_tail checks on its own whether what follows the last whole line is
 * what an interrupted write leaves.
 */
#include "store/entry_reader.h"

#include <cstring>
#include <string>

#include "platform/files.h"
#include "store/number_lines.h"
#include "store/number_text.h"

namespace zorvek {
namespace {

// 262144 bytes; an entry longer than that is handed out in pieces.
constexpr std::size_t kBufferSize = 1 << 18;

// Moves the unread bytes to the front and reads more after them.
Status refill(EntryReader& reader) {
  // Example: begin 1000, end 1500 moves 500 bytes to the front and adds 1000 to buffer_offset.
  if (reader.begin > 0) {
    std::memmove(reader.buffer.get(), reader.buffer.get() + reader.begin,
                 reader.end - reader.begin);
    reader.buffer_offset += reader.begin;
    reader.end -= reader.begin;
    reader.begin = 0;
  }
  std::size_t got = 0;
  // The read lands just past the last buffered byte, in the free tail. With a full buffer it would
  // get 0 bytes and set at_eof, which is why next_entry stops before refilling then.
  Status status = read_at(reader.file, reader.path, reader.buffer_offset + reader.end,
                          reader.buffer.get() + reader.end, kBufferSize - reader.end, got);
  if (!status.ok()) return status;
  if (got == 0) reader.at_eof = true;
  reader.end += got;
  return {};
}

}  // namespace

Status open_entry_reader(EntryReader& reader, const char* path, std::uint64_t offset,
                         std::uint64_t line) {
  reader.path = path;
  bool missing = false;
  if (Status status = open_data_file(path, FileAccess::kRead, reader.file, missing); !status.ok()) {
    return status;
  }
  if (missing) return missing_file_error("Fehler beim Lesen", path);
  if (Status status = file_size(reader.file, path, reader.file_size); !status.ok()) return status;
  // Only a read from the start looks for a mark; an offset given by the caller is taken as it is.
  if (offset == 0) {
    // Read past a byte-order mark at the start.
    char start[3];
    std::size_t got = 0;
    if (Status status = read_at(reader.file, path, 0, start, sizeof start, got); !status.ok()) {
      return status;
    }
    if (std::string_view(start, got) == kByteOrderMark) offset = kByteOrderMark.size();
  }
  // The buffer is left uninitialized; only buffer[begin, end) is ever read, and both start at 0,
  // so the first refill reads at offset.
  reader.buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  reader.buffer_offset = offset;
  reader.line = line;
  return {};
}

Status next_entry(EntryReader& reader, Entry& entry, bool& found) {
  found = false;
  char* buffer = reader.buffer.get();
  for (;;) {
    // Counting only '\n' keeps line right for "\r\n" ends too.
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
    // refill moves begin to 0, so the scanned length is kept: begin 262000 and stop 262144 give
    // 144, and the scan goes on at 144 without reading those bytes again.
    std::size_t scanned = stop - reader.begin;
    if (Status status = refill(reader); !status.ok()) return status;
    stop = reader.begin + scanned;
  }

  entry.text = std::string_view(buffer + reader.begin, stop - reader.begin);
  entry.offset = reader.buffer_offset + reader.begin;
  entry.line = reader.line;
  // A piece cut at a full buffer is still complete; only an entry ending at the end of the file is
  // not.
  entry.complete = stop < reader.end || !reader.at_eof;
  reader.begin = stop;
  found = true;
  return {};
}

std::size_t take_simple_numbers(EntryReader& reader, std::uint32_t* out, std::size_t room,
                                std::uint32_t& previous) {
  const char* buffer = reader.buffer.get();
  // The same white-space skip as next_entry, with lines counted the same way.
  while (reader.begin < reader.end && is_space(buffer[reader.begin])) {
    reader.line += buffer[reader.begin] == '\n';
    ++reader.begin;
  }
  LinesTaken taken = take_number_lines(active_line_parser(), buffer + reader.begin,
                                       reader.end - reader.begin, previous, out, room);
  reader.begin += taken.bytes;
  // Each taken entry is one line with its line end, so the line count moves by the count taken.
  reader.line += taken.count;
  return taken.count;
}

Status is_cut_short_tail(const char* path, std::uint64_t offset, std::uint32_t next_prime,
                         bool& cut_short) {
  cut_short = false;
  File file;
  bool missing = false;
  if (Status status = open_data_file(path, FileAccess::kRead, file, missing);
      !status.ok() || missing) {
    return status;
  }
  // The line being written, short of its line feed.
  const std::string started = next_prime == 0 ? "" : std::to_string(next_prime) + "\r";
  std::size_t matched = 0;
  bool zeros = false;  // past the started line: only zero bytes may follow
  bool fits = true;
  char buffer[1 << 16];
  // Reading stops at the first byte that fits neither, so nothing past it is read.
  while (fits) {
    std::size_t got = 0;
    if (Status status = read_at(file, path, offset, buffer, sizeof buffer, got); !status.ok()) {
      return status;
    }
    if (got == 0) break;
    offset += got;
    for (std::size_t i = 0; i < got && fits; ++i) {
      if (!zeros && matched < started.size() && buffer[i] == started[matched]) {
        ++matched;
      } else {
        zeros = true;
        fits = buffer[i] == '\0';
      }
    }
  }
  // An empty tail, offset at the end of the file, counts as cut short.
  cut_short = fits;
  return {};
}

}  // namespace zorvek
