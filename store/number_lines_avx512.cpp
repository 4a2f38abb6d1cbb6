#include <algorithm>
#include <cassert>

#include "primes/avx512_intrinsics.h"
#include "store/digit_parse.h"
#include "store/number_line_parsers.h"

namespace zorvek {
namespace {

// Lines the plain parser takes when a window is no run, before windows are tried again.
constexpr std::size_t kPlainLines = 8;

// How far ahead of the window the text is fetched into the cache: the
// processor's own prefetching leaves a parse of text from memory at half the
// speed it reaches in the cache.
constexpr std::size_t kPrefetchBytes = 2048;

// The lines of one shape in a 64-byte window: as many whole lines as fit (at
// most eight), and what each byte of the window must be, as the range
// [low, low + range]: a digit, "\n" or "\r" where the lines are, anything after them.
struct WindowLayout {
  unsigned stride;      // bytes per line
  unsigned per_window;  // lines per window
  unsigned span_bytes;  // bytes of those lines
  std::uint8_t low[64];
  std::uint8_t range[64];
};

WindowLayout layout_of(LineShape shape) {
  WindowLayout layout{};
  layout.stride = shape.digits + shape.line_end;
  layout.per_window = std::min(64 / layout.stride, 8u);
  layout.span_bytes = layout.per_window * layout.stride;
  for (unsigned byte = 0; byte < 64; ++byte) {
    const unsigned in_line = byte % layout.stride;
    if (byte >= layout.span_bytes) {
      layout.low[byte] = 0;
      layout.range[byte] = 0xFF;
    } else if (in_line < shape.digits) {
      layout.low[byte] = '0';
      layout.range[byte] = 9;
    } else {
      layout.low[byte] = in_line == layout.stride - 1 ? '\n' : '\r';
      layout.range[byte] = 0;
    }
  }
  return layout;
}

// A byte permutation that gathers `count` bytes of each line of layout, from
// byte `from` of the line on, into the line's 64-bit lane, ending before the
// lane's byte `to_end`, with zero bytes around them; and the bits of the bytes it fills.
struct Gather {
  __m512i index;
  std::uint64_t filled;
};

__attribute__((target("avx512f"))) Gather gather_of(const WindowLayout& layout, unsigned from,
                                                    unsigned count, unsigned to_end) {
  alignas(64) std::uint8_t index[64] = {};
  std::uint64_t filled = 0;
  for (unsigned lane = 0; lane < layout.per_window; ++lane) {
    for (unsigned i = 0; i < count; ++i) {
      const unsigned byte = lane * 8 + to_end - count + i;
      index[byte] = static_cast<std::uint8_t>(lane * layout.stride + from + i);
      filled |= 1ull << byte;
    }
  }
  return {_mm512_load_si512(index), filled};
}

// Takes 64-byte windows that each begin with lines of one shape, a vector at
// a time, while the lines ascend, lie below 2^32 and room holds a whole
// window of them: of 1 to 8 digits, or with kLong of 9 or 10. Keeps
// kLineReadAhead bytes readable after each window.
template <bool kLong>
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vl"))) void take_windows(
    LineShape shape, const char* text, std::size_t available, std::uint32_t& last,
    std::uint32_t* out, std::size_t room, LinesTaken& taken) {
  assert(shape.line_end >= 1 && shape.line_end <= 2);
  assert(kLong ? shape.digits >= 9 && shape.digits <= 10 : shape.digits >= 1 && shape.digits <= 8);
  const WindowLayout layout = layout_of(shape);
  const __m512i low = _mm512_loadu_si512(layout.low);
  const __m512i range = _mm512_loadu_si512(layout.range);
  // Each line's last 8 digits (all of them when fewer) fill its lane at the
  // top, so that the lane reads as 8 digits; the one or two before them go
  // to the lane's first two bytes in a second vector.
  const unsigned high_digits = kLong ? shape.digits - 8 : 0;
  const Gather low_digits = gather_of(layout, high_digits, shape.digits - high_digits, 8);
  const Gather high = gather_of(layout, 0, high_digits, 2);
  const __m512i tens = _mm512_set1_epi16(0x010A);          // bytes 10, 1: two digits to 0..99
  const __m512i hundreds = _mm512_set1_epi32(0x00010064);  // words 100, 1
  const __m512i ten_thousands = _mm512_set1_epi64(10000);
  const __m512i hundred_millions = _mm512_set1_epi64(100000000);
  const __m512i largest = _mm512_set1_epi64(UINT32_MAX);
  const auto lines = static_cast<__mmask8>((1u << layout.per_window) - 1);
  const __m512i last_lane = _mm512_set1_epi64(layout.per_window - 1);

  // The last value so far in every lane; the next window's lines are compared with it.
  __m512i previous = _mm512_set1_epi64(last);
  std::size_t count = taken.count;
  std::size_t at = taken.bytes;
  while (room - count >= layout.per_window && available - at >= 64 + kLineReadAhead) {
    if (available - at > kPrefetchBytes) _mm_prefetch(text + at + kPrefetchBytes, _MM_HINT_T0);
    const __m512i bytes = _mm512_loadu_si512(text + at);
    // Each byte less its range's low end: the digits' values where digits belong.
    const __m512i offset = _mm512_sub_epi8(bytes, low);
    if (_mm512_cmpgt_epu8_mask(offset, range) != 0) break;
    const __m512i lanes =
        _mm512_maskz_permutexvar_epi8(low_digits.filled, low_digits.index, offset);
    // Per lane: digit pairs, then two 4-digit halves, then high * 10000 + low.
    const __m512i halves = _mm512_madd_epi16(_mm512_maddubs_epi16(lanes, tens), hundreds);
    __m512i values =
        _mm512_add_epi64(_mm512_mul_epu32(halves, ten_thousands), _mm512_srli_epi64(halves, 32));
    if constexpr (kLong) {
      // The first one or two digits as a pair, times 10^8.
      const __m512i first = _mm512_maddubs_epi16(
          _mm512_maskz_permutexvar_epi8(high.filled, high.index, offset), tens);
      values = _mm512_add_epi64(values, _mm512_mul_epu32(first, hundred_millions));
    }
    // Each value above the one before it, and when long below 2^32.
    const __m512i before = _mm512_alignr_epi64(values, previous, 7);
    __mmask8 faults = _mm512_mask_cmple_epu64_mask(lines, values, before);
    if constexpr (kLong) faults |= _mm512_mask_cmpgt_epu64_mask(lines, values, largest);
    if (faults != 0) break;
    // Only the lines of the window are stored, never past room.
    _mm512_mask_cvtepi64_storeu_epi32(out + count, lines, values);
    previous = _mm512_permutexvar_epi64(last_lane, values);
    count += layout.per_window;
    at += layout.span_bytes;
  }
  if (count > taken.count) last = out[count - 1];
  taken.count = count;
  taken.bytes = at;
}

}  // namespace

LinesTaken take_lines_avx512(const char* text, std::size_t available, std::uint32_t& last,
                             std::uint32_t* out, std::size_t room) {
  LinesTaken taken;
  while (taken.count < room) {
    const std::size_t before = taken.count;
    std::size_t plain_lines = room - taken.count;
    if (available - taken.bytes >= 64 + kLineReadAhead) {
      LineShape shape = line_shape(text + taken.bytes);
      if (shape.digits >= 1 && shape.digits <= 8) {
        take_windows<false>(shape, text, available, last, out, room, taken);
        plain_lines = std::min(plain_lines, kPlainLines);
      } else if (shape.digits >= 9) {
        take_windows<true>(shape, text, available, last, out, room, taken);
        plain_lines = std::min(plain_lines, kPlainLines);
      }
    }
    if (taken.count > before) continue;
    // No run of windows here: a change of shape, or the end of the text.
    LinesTaken more = take_lines_plain(text + taken.bytes, available - taken.bytes, last,
                                       out + taken.count, plain_lines);
    if (more.count == 0) break;
    taken.count += more.count;
    taken.bytes += more.bytes;
  }
  assert(taken.count <= room && taken.bytes <= available);
  return taken;
}

}  // namespace zorvek
