#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"
#include "platform/status.h"

namespace zorvek {

// One white-space separated entry of the primes file.
struct Entry {
  std::string_view text;  // valid until the next read
  std::uint64_t offset;   // file offset of its first byte
  std::uint64_t line;     // 1-based line number
  bool complete;          // white space follows; false for a torn last entry
};

// Reads the entries of a file in large blocks, from a given offset on.
struct EntryReader {
  File file;
  const char* path = nullptr;
  std::uint64_t file_size = 0;
  std::unique_ptr<char[]> buffer;
  std::size_t begin = 0;  // unread bytes are buffer[begin, end)
  std::size_t end = 0;
  std::uint64_t buffer_offset = 0;  // file offset of buffer[0]
  std::uint64_t line = 1;
  bool at_eof = false;
};

// Opens path for reading at offset, which lies on line `line`; at offset 0,
// past a byte-order mark there.
Status open_entry_reader(EntryReader& reader, const char* path, std::uint64_t offset = 0,
                         std::uint64_t line = 1);

// Reads the next entry; found is false at the end of the file.
Status next_entry(EntryReader& reader, Entry& entry, bool& found);

// The quick way through the usual case: skips white space, then takes the
// plain number lines that follow, as take_number_lines does with the active
// parser, at most room of them, into out. previous is the entry before them
// and is updated. Stops without taking the entry at anything else, and short
// of the buffer's end; next_entry then reads on (and refills the buffer).
// Returns how many entries it stored.
std::size_t take_simple_numbers(EntryReader& reader, std::uint32_t* out, std::size_t room,
                                std::uint32_t& previous);

// Whether the bytes of path from offset to its end are what a write cut short
// can leave after the last whole line: the start of the line that was being
// written, "<next_prime>\r\n" or "<next_prime>\n" short of its line feed (maybe
// none of it), then nothing but zero bytes (blocks the system had not yet
// written when it stopped). With next_prime 0 (none left) only zero bytes.
Status is_cut_short_tail(const char* path, std::uint64_t offset, std::uint32_t next_prime,
                         bool& cut_short);

}  // namespace zorvek
