#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvek {

// The ways a run of number lines can be parsed; all take the same lines.
// kAvx512 parses the lines of a 64-byte window at once with the byte
// permutes of AVX-512 VBMI: up to eight lines of up to 8 digits, or five or
// six of 9 or 10 digits, the last 8 digits and the first one or two of each
// gathered apart. Only kPlain exists on processors other than x86-64.
enum class LineParser { kPlain, kAvx512 };

// Whether this processor can run parser.
bool line_parser_supported(LineParser parser);

// The fastest parser this processor runs; chosen once at start-up.
LineParser fastest_line_parser();

// The parser imports use: fastest_line_parser() unless set by use_line_parser.
LineParser active_line_parser();

// Makes imports use parser (for tests and benchmarks); it must be supported.
void use_line_parser(LineParser parser);

// A line is taken only when this many bytes from its start lie within the
// text, so that the plain parser can read them whole.
inline constexpr std::size_t kLineReadAhead = 16;

// What a parser took: lines and the bytes they cover.
struct LinesTaken {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

// From text on, takes the lines that are each 1 to 10 decimal digits followed
// by "\n" or "\r\n", with a value below 2^32 and above the one before (last
// for the first; last is updated), into out, and stops before the first line
// that is not such a line, that would leave fewer than kLineReadAhead bytes
// of the available ones readable, or that would be line room + 1. Reads no
// byte at or past text + available and stores exactly the lines it takes.
LinesTaken take_number_lines(LineParser parser, const char* text, std::size_t available,
                             std::uint32_t& last, std::uint32_t* out, std::size_t room);

}  // namespace zorvek
