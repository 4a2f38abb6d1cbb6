#include <array>
#include <cassert>
#include <utility>

#include "store/digit_parse.h"
#include "store/number_line_parsers.h"

namespace zorvek {
namespace {

// The value of the kDigits digits at text (1 to 10), or a value above
// 2^32 when one of them is no digit.
template <unsigned kDigits>
inline std::uint64_t read_digits(const char* text) {
  constexpr std::uint64_t kNoNumber = ~0ull;
  if constexpr (kDigits <= 8) {
    std::uint64_t word = load_word(text);
    if (non_digit_bytes(word) << 8 * (8 - kDigits) != 0) return kNoNumber;
    return digits_value(word, kDigits);
  } else {
    // The last 8 digits as a word, the one or two before them byte by byte.
    constexpr unsigned kHigh = kDigits - 8;
    const std::uint64_t low = load_word(text + kHigh);
    const unsigned first = static_cast<unsigned char>(text[0]) - unsigned{'0'};
    bool other = first > 9;
    std::uint64_t high = first;
    if constexpr (kHigh == 2) {
      const unsigned second = static_cast<unsigned char>(text[1]) - unsigned{'0'};
      other |= second > 9;
      high = high * 10 + second;
    }
    if (other || non_digit_bytes(low) != 0) return kNoNumber;
    return high * 100000000u + digits_value(low, 8);
  }
}

// Takes lines of one shape while they keep it. The next line's place is known
// before this one is parsed, so the lines do not wait for each other.
template <unsigned kDigits, unsigned kLineEnd>
void take_shape(const char* text, std::size_t available, std::uint32_t& last, std::uint32_t* out,
                std::size_t room, LinesTaken& taken) {
  constexpr std::size_t kStride = kDigits + kLineEnd;
  std::uint32_t previous = last;
  std::size_t count = taken.count;
  std::size_t at = taken.bytes;
  while (count < room && available - at >= kLineReadAhead) {
    const char* line = text + at;
#if defined(__GNUC__)
    // The text from memory is fetched ahead: the processor's own prefetching
    // leaves the parse at half the speed it reaches in the cache.
    if (available - at > 2048) __builtin_prefetch(line + 2048);
#endif
    const std::uint64_t value = read_digits<kDigits>(line);
    if (value <= previous || value > UINT32_MAX) break;
    if (line[kStride - 1] != '\n' || (kLineEnd == 2 && line[kDigits] != '\r')) break;
    previous = static_cast<std::uint32_t>(value);
    out[count++] = previous;
    at += kStride;
  }
  last = previous;
  taken.count = count;
  taken.bytes = at;
}

// take_shape for each shape: by line end (1 or 2 bytes), then by digits (1 to 10).
using TakeShape = void (*)(const char*, std::size_t, std::uint32_t&, std::uint32_t*, std::size_t,
                           LinesTaken&);

template <unsigned kLineEnd, unsigned... kBelowDigits>
constexpr std::array<TakeShape, 10> shapes_ending_in(
    std::integer_sequence<unsigned, kBelowDigits...>) {
  return {&take_shape<kBelowDigits + 1, kLineEnd>...};
}

constexpr std::array<std::array<TakeShape, 10>, 2> kTakeShape = {
    shapes_ending_in<1>(std::make_integer_sequence<unsigned, 10>{}),
    shapes_ending_in<2>(std::make_integer_sequence<unsigned, 10>{})};

}  // namespace

LinesTaken take_lines_plain(const char* text, std::size_t available, std::uint32_t& last,
                            std::uint32_t* out, std::size_t room) {
  LinesTaken taken;
  while (taken.count < room && available - taken.bytes >= kLineReadAhead) {
    LineShape shape = line_shape(text + taken.bytes);
    if (shape.digits == 0) break;
    std::size_t before = taken.count;
    kTakeShape[shape.line_end - 1][shape.digits - 1](text, available, last, out, room, taken);
    if (taken.count == before) break;
  }
  assert(taken.count <= room && taken.bytes <= available);
  return taken;
}

}  // namespace zorvek
