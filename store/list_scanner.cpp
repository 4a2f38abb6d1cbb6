/*
 * Reads the white-space separated entries of a byte range of a file through a 262144-byte buffer,
 * or of a text in memory, and counts lines as it goes. next_entry skips space, refilling when the
 * bytes at hand run out, then extends the entry until space follows it. Each refill moves the
 * unread bytes to the front. take_plain_lines hands the bytes already at hand to the active line
 * parser in bulk. scan_position and rewind_scanner undo reads only while the buffer has not moved.
 * rest_is_cut_short reads the file's tail on its own, outside the buffer.
 */
#include "store/list_scanner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "store/file_edges.h"
#include "store/number_lines.h"
#include "store/number_text.h"

namespace zorvek {
namespace {

constexpr std::size_t kBufferSize = 1 << 18;

// True once the bytes at hand reach end, so that a refill would bring nothing more.
bool at_end_of_input(const ListScanner& scanner) {
  return scanner.data_offset + scanner.last >= scanner.end;
}

// Moves the unread bytes to the front and reads more after them.
Status refill(ListScanner& scanner) {
  char* buffer = scanner.storage.get();
  // The unread bytes data[first, last) go to the front so that the rest of the buffer can take new
  // ones, and data_offset rises by first so that data[0] keeps its file offset. For example, with
  // first 100 and last 300, 200 bytes move, data_offset grows by 100 and last becomes 200.
  if (scanner.first > 0) {
    std::memmove(buffer, buffer + scanner.first, scanner.last - scanner.first);
    scanner.data_offset += scanner.first;
    scanner.last -= scanner.first;
    scanner.first = 0;
  }
  const std::uint64_t offset = scanner.data_offset + scanner.last;
  // Reads no more than the buffer's free room, and nothing past end.
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(kBufferSize - scanner.last, scanner.end - offset));
  std::size_t got = 0;
  if (Status status = read_at(*scanner.file, offset, buffer + scanner.last, wanted, got);
      !status.ok()) {
    return status;
  }
  // A file that shrank meanwhile ends where its bytes end.
  if (got == 0) scanner.end = offset;
  scanner.last += got;
  return {};
}

// Skips white space at hand, counting the line ends in it.
void skip_space(ListScanner& scanner) {
  // A CR counts a line, and an LF counts one only when no CR came just before it, so CR LF counts
  // once. after_cr lives in the scanner, so a CR LF split across two refills still counts once.
  const char* data = scanner.data;
  while (scanner.first < scanner.last && is_space(data[scanner.first])) {
    const char c = data[scanner.first++];
    if (c == '\r') {
      ++scanner.line;
    } else if (c == '\n' && !scanner.after_cr) {
      ++scanner.line;
    }
    scanner.after_cr = c == '\r';
  }
}

}  // namespace

Status open_scanner(ListScanner& scanner, const File& file, std::uint64_t begin,
                    std::uint64_t end) {
  // Resets every field, so a scanner can be opened again. The buffer is not zeroed, since only
  // bytes that were read are looked at.
  scanner = ListScanner{};
  scanner.file = &file;
  scanner.storage = std::make_unique_for_overwrite<char[]>(kBufferSize);
  scanner.data = scanner.storage.get();
  scanner.data_offset = begin;
  // An end before begin gives an empty range, not a wrapped length.
  scanner.end = std::max(begin, end);
  return {};
}

// The whole text is at hand from the start and file stays null, so next_entry never refills and
// offsets count from the text's start.
void open_scanner(ListScanner& scanner, std::string_view text) {
  scanner = ListScanner{};
  scanner.data = text.data();
  scanner.last = text.size();
  scanner.end = text.size();
}

Status next_entry(ListScanner& scanner, Entry& entry, bool& found) {
  found = false;
  for (;;) {
    skip_space(scanner);
    // Space can run on past the bytes at hand: when it does, refill and skip on, stopping with
    // found false at the end of input.
    if (scanner.first < scanner.last) break;
    if (scanner.file == nullptr || at_end_of_input(scanner)) return {};
    if (Status status = refill(scanner); !status.ok()) return status;
  }

  // stop is turned back into a length from first around each refill, because a refill moves the
  // bytes and sets first to 0.
  std::size_t stop = scanner.first;
  for (;;) {
    while (stop < scanner.last && !is_space(scanner.data[stop])) ++stop;
    if (stop < scanner.last || scanner.file == nullptr || at_end_of_input(scanner)) break;
    // The entry runs on past the bytes at hand. One filling the whole buffer
    // is far too long to be a number; it is handed out in pieces.
    if (scanner.first == 0 && scanner.last == kBufferSize) break;
    const std::size_t scanned = stop - scanner.first;
    if (Status status = refill(scanner); !status.ok()) return status;
    stop = scanner.first + scanned;
  }

  // The text points into the buffer, so the next refill overwrites it.
  entry.text = std::string_view(scanner.data + scanner.first, stop - scanner.first);
  entry.offset = scanner.data_offset + scanner.first;
  entry.line = scanner.line;
  // The entry is not complete when it runs to the end of input, or when it is a piece that fills
  // the whole buffer.
  entry.complete = stop < scanner.last;
  scanner.first = stop;
  // The entry's last byte is no CR, so an LF after it must count a line.
  scanner.after_cr = false;
  found = true;
  return {};
}

std::size_t take_plain_lines(ListScanner& scanner, std::uint32_t* out, std::size_t room,
                             std::uint32_t& previous) {
  // Only the bytes at hand are parsed, and nothing is refilled. A parser that stops short leaves
  // first at the first byte it did not take, for next_entry to read.
  skip_space(scanner);
  const LinesTaken taken = take_number_lines(active_line_parser(), scanner.data + scanner.first,
                                             scanner.last - scanner.first, previous, out, room);
  scanner.first += taken.bytes;
  // Every line taken ends in an LF, so line rises by the count and no CR is pending.
  scanner.line += taken.count;
  if (taken.count > 0) scanner.after_cr = false;
  return taken.count;
}

ScanPosition scan_position(const ListScanner& scanner) {
  return {scanner.first, scanner.line, scanner.after_cr};
}

// A position is an index into the buffer: it holds only until a refill moves the bytes.
void rewind_scanner(ListScanner& scanner, const ScanPosition& position) {
  scanner.first = position.first;
  scanner.line = position.line;
  scanner.after_cr = position.after_cr;
}

Status rest_is_cut_short(const ListScanner& scanner, std::uint64_t offset, std::uint32_t next_prime,
                         bool& cut_short) {
  TornTail tail(next_prime);
  if (scanner.file == nullptr) {
    // In memory, offset is an index into the text, and the whole rest is judged at once.
    tail.take(std::string_view(scanner.data, scanner.last).substr(offset));
  } else {
    char buffer[1 << 16];
    // From a file, reads in 64 KiB blocks only while the tail can still be a torn one, so it stops
    // as soon as a block rules that out.
    while (tail.is_torn() && offset < scanner.end) {
      std::size_t got = 0;
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, scanner.end - offset));
      if (Status status = read_at(*scanner.file, offset, buffer, wanted, got); !status.ok()) {
        return status;
      }
      // A file that ends short of end is judged by the bytes read so far.
      if (got == 0) break;
      offset += got;
      tail.take(std::string_view(buffer, got));
    }
  }
  cut_short = tail.is_torn();
  return {};
}

}  // namespace zorvek
