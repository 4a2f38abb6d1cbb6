#pragma once

#include <cstdint>

namespace zorvek {

// Whether parse_records can run on this processor (it needs SSSE3 and SSE4.1).
bool record_parse_supported();

// Parses count records of length digits (1 to 8) each followed by one byte,
// the first at text, into out: a run of lines of equal length, the common case
// of the primes file, two records per vector. The caller has checked that the
// bytes are digits where digits belong. Reads 8 bytes from each record.
void parse_records(const char* text, unsigned length, unsigned count, std::uint32_t* out);

}  // namespace zorvek
