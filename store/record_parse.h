#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvek {

// Whether parse_records can run on this processor (it needs SSSE3 and SSE4.1).
bool record_parse_supported();

// Parses count records of length digits (1 to 8) each followed by one byte,
// the first at text, into out: a run of lines of equal length, the common case
// of the primes file, two records per vector. The caller has checked that the
// bytes are digits where digits belong. Reads 8 bytes from each record.
void parse_records(const char* text, unsigned length, unsigned count, std::uint32_t* out);

// Whether take_record_run can run on this processor (AVX-512 with byte
// permutes: BW and VBMI).
bool record_run_supported();

// From text on, while a 64-byte window starts with records of length digits
// (1 to 8) each followed by "\n", up to eight of them, parses them into out as
// long as they ascend (the first above last) and room holds eight more.
// available is how many bytes can be read from text. Returns how many records
// were taken; they cover that many times length + 1 bytes.
std::size_t take_record_run(const char* text, std::size_t available, unsigned length,
                            std::uint32_t last, std::uint32_t* out, std::size_t room);

}  // namespace zorvek
