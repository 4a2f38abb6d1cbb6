#include <algorithm>
#include <cassert>

#include "store/digit_parse.h"
#include "store/number_line_parsers.h"

// GCC 12 takes the undefined vectors inside its own AVX-512 conversions for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zorvek {
namespace {

// Lines the plain parser takes when a window is no run, before windows are tried again.
constexpr std::size_t kPlainLines = 8;

// Takes 64-byte windows that each begin with up to eight lines of one shape
// (digits 1 to 8), a vector at a time, while the lines ascend and room holds
// a whole window of them. Keeps kLineReadAhead bytes readable after each window.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vl"))) void take_windows(
    LineShape shape, const char* text, std::size_t available, std::uint32_t& last,
    std::uint32_t* out, std::size_t room, LinesTaken& taken) {
  assert(shape.digits >= 1 && shape.digits <= 8 && shape.line_end >= 1 && shape.line_end <= 2);
  const unsigned stride = shape.digits + shape.line_end;
  const unsigned per_window = std::min(64 / stride, 8u);
  const unsigned span_bytes = per_window * stride;
  const std::uint64_t span = span_bytes == 64 ? ~0ull : (1ull << span_bytes) - 1;
  std::uint64_t newlines = 0;
  std::uint64_t returns = 0;
  for (unsigned i = 1; i <= per_window; ++i) {
    newlines |= 1ull << (i * stride - 1);
    if (shape.line_end == 2) returns |= 1ull << (i * stride - 2);
  }
  const std::uint64_t digits = span & ~newlines & ~returns;

  // Gathers line j into 64-bit lane j with its digits at the top and zero
  // bytes below, so each lane reads as 8 digits.
  alignas(64) std::uint8_t gather[64];
  std::uint64_t filled = 0;
  const unsigned shift = 8 - shape.digits;
  for (unsigned lane = 0; lane < 8; ++lane) {
    for (unsigned byte = 0; byte < 8; ++byte) {
      bool digit = lane < per_window && byte >= shift;
      gather[lane * 8 + byte] = digit ? static_cast<std::uint8_t>(lane * stride + byte - shift) : 0;
      if (digit) filled |= 1ull << (lane * 8 + byte);
    }
  }
  const __m512i gather_index = _mm512_load_si512(gather);
  const __m512i zero_digit = _mm512_set1_epi8('0');
  const __m512i nine = _mm512_set1_epi8(9);
  const __m512i newline = _mm512_set1_epi8('\n');
  const __m512i carriage_return = _mm512_set1_epi8('\r');
  const __m512i tens = _mm512_set1_epi16(0x010A);          // bytes 10, 1: two digits to 0..99
  const __m512i hundreds = _mm512_set1_epi32(0x00010064);  // words 100, 1
  const __m512i ten_thousands = _mm512_set1_epi64(10000);
  const auto lines = static_cast<__mmask8>((1u << per_window) - 1);

  // The last value so far in every lane; the next window's lines are compared with it.
  const __m256i last_lane = _mm256_set1_epi32(static_cast<int>(per_window - 1));
  __m256i previous = _mm256_set1_epi32(static_cast<int>(last));
  std::size_t count = taken.count;
  std::size_t at = taken.bytes;
  while (room - count >= per_window && available - at >= 64 + kLineReadAhead) {
    __m512i bytes = _mm512_loadu_si512(text + at);
    __m512i offset = _mm512_sub_epi8(bytes, zero_digit);
    if ((_mm512_cmpeq_epi8_mask(bytes, newline) & span) != newlines ||
        (_mm512_cmpeq_epi8_mask(bytes, carriage_return) & span) != returns ||
        (_mm512_cmple_epu8_mask(offset, nine) & span) != digits) {
      break;
    }
    __m512i lanes = _mm512_maskz_permutexvar_epi8(filled, gather_index, offset);
    // Per lane: digit pairs, then two 4-digit halves, then high * 10000 + low.
    __m512i halves = _mm512_madd_epi16(_mm512_maddubs_epi16(lanes, tens), hundreds);
    __m512i values64 =
        _mm512_add_epi64(_mm512_mul_epu32(halves, ten_thousands), _mm512_srli_epi64(halves, 32));
    __m256i values = _mm512_cvtepi64_epi32(values64);
    // Each value against the one before it, unsigned: the line before the window may be above 2^31.
    __m256i before = _mm256_alignr_epi32(values, previous, 7);
    if ((_mm256_cmpgt_epu32_mask(values, before) & lines) != lines) break;
    // Only the lines of the window are stored, never past room.
    _mm256_mask_storeu_epi32(out + count, lines, values);
    previous = _mm256_permutexvar_epi32(last_lane, values);
    count += per_window;
    at += span_bytes;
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
        take_windows(shape, text, available, last, out, room, taken);
        plain_lines = std::min(plain_lines, kPlainLines);
      }
    }
    if (taken.count > before) continue;
    // No run of windows here: longer lines, a change of shape, or the end of the text.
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
