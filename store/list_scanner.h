#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"
#include "platform/status.h"

namespace zorvek {

// One white-space separated entry of a data file.
struct Entry {
  std::string_view text;  // valid until the scanner moves on
  std::uint64_t offset;   // of its first byte in the file
  std::uint64_t line;     // 1-based
  bool complete;          // white space follows it; false for a last entry cut short
};

// The reader of the primes file's entries: it hands them out with their
// line numbers, and takes runs of plain number lines in bulk. (The few bytes
// at the file's edges, a byte-order mark, a Ctrl-Z, the last byte, and the
// count file are read where they are judged, in list_files.cpp.) A line
// ends in LF, CR LF or a CR alone, each counted once. The bytes read are
// [begin, end) of a file, read in large blocks, or a text in memory.
struct ListScanner {
  const File* file = nullptr;  // null: the text is all in memory
  std::unique_ptr<char[]> storage;
  const char* data = nullptr;  // the bytes at hand: data[first, last)
  std::size_t first = 0;
  std::size_t last = 0;
  std::uint64_t data_offset = 0;  // file offset of data[0]
  std::uint64_t end = 0;          // where the bytes to read end
  std::uint64_t line = 1;
  bool after_cr = false;  // the last byte read was a CR: an LF now ends no further line
};

// Starts scanning file from offset begin to end, on line 1.
Status open_scanner(ListScanner& scanner, const File& file, std::uint64_t begin, std::uint64_t end);

// Starts scanning text in memory (which must outlive the scanner).
void open_scanner(ListScanner& scanner, std::string_view text);

// Reads the next entry; found is false at the end.
Status next_entry(ListScanner& scanner, Entry& entry, bool& found);

// The quick way through the usual case: skips white space, then takes the
// plain number lines that follow as take_number_lines does with the active
// parser (each ascending from previous, which is updated), at most room of
// them, into out. Stops without taking a line at anything else, and short of
// the bytes at hand; next_entry then reads on. Returns how many it took.
std::size_t take_plain_lines(ListScanner& scanner, std::uint32_t* out, std::size_t room,
                             std::uint32_t& previous);

// Where the scanner stands: the next byte it reads, on which line.
struct ScanPosition {
  std::size_t first;
  std::uint64_t line;
  bool after_cr;
};
ScanPosition scan_position(const ListScanner& scanner);

// Goes back to a position taken since the last call of next_entry.
void rewind_scanner(ListScanner& scanner, const ScanPosition& position);

// Whether the bytes from offset to the scanner's end are what a write cut
// short leaves after the last whole line: the start of the line that was
// being written, "<next_prime>\r\n" or "<next_prime>\n" short of its line
// feed (maybe none of it), then nothing but zero bytes (blocks the system had
// not yet written when it stopped). With next_prime 0 (none is left) only
// zero bytes.
Status rest_is_cut_short(const ListScanner& scanner, std::uint64_t offset, std::uint32_t next_prime,
                         bool& cut_short);

}  // namespace zorvek
