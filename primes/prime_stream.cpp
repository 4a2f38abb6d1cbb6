#include "primes/prime_stream.h"

#include <algorithm>
#include <bit>

#include "primes/byte_words.h"
#include "primes/sieve_kernels.h"

namespace zorvek {
namespace {

// The stream's first part; each after it twice the last, up to kSieveLongestPartBytes.
constexpr std::size_t kFirstPartBytes = 64;

// The first integer of the word at word_start.
std::uint64_t word_base(const PrimeStream& stream) {
  return 30 * (stream.sieve.first_byte + stream.word_start);
}

// Reads the word at word_start into bits, but for the integers above 2^32 - 1,
// which the sieve does not decide.
void read_word(PrimeStream& stream) {
  stream.bits = load_low_first(stream.sieve.segment.data() + stream.word_start);
  const std::uint64_t base = word_base(stream);
  for (std::uint64_t above = stream.bits; base + 239 > UINT32_MAX && above != 0;
       above &= above - 1) {
    const unsigned bit = static_cast<unsigned>(std::countr_zero(above));
    if (base + kWordBitValue.value[bit] > UINT32_MAX) stream.bits &= ~(std::uint64_t{1} << bit);
  }
}

// Moves on to the next word and reads it, sieving the next part first when
// this one is used up. False, and nothing moved, when no integer below 2^32 is left.
bool next_word(PrimeStream& stream) {
  PrimeSieve& sieve = stream.sieve;
  if (30 * (sieve.first_byte + stream.word_start + 8) > UINT32_MAX) return false;
  stream.word_start += 8;
  if (stream.word_start == sieve.part_bytes) {
    sieve_next_bytes(sieve, std::min(2 * sieve.part_bytes, kSieveLongestPartBytes));
    stream.word_start = 0;
  }
  read_word(stream);
  return true;
}

// Hands out the primes of the current word one by one while room is left.
std::size_t take_from_word(PrimeStream& stream, std::uint32_t* out, std::size_t room) {
  std::size_t count = 0;
  const std::uint64_t base = word_base(stream);
  for (; stream.bits != 0 && count < room; stream.bits &= stream.bits - 1) {
    out[count++] =
        static_cast<std::uint32_t>(base + kWordBitValue.value[std::countr_zero(stream.bits)]);
  }
  return count;
}

// 2, 3 and 5 lie outside the wheel of the sieve.
std::size_t take_below_seven(PrimeStream& stream, std::uint32_t* out, std::size_t room) {
  std::size_t count = 0;
  for (std::uint32_t prime : {2u, 3u, 5u}) {
    if (count < room && prime > stream.last) out[count++] = prime;
  }
  return count;
}

}  // namespace

void start_prime_stream(PrimeStream& stream, std::uint32_t after) {
  stream.last = after;
  // From the word that holds after + 1 on, without the primes up to after.
  start_sieve_at(stream.sieve, (std::uint64_t{after} + 1) / 30 / 8 * 8);
  sieve_next_bytes(stream.sieve, kFirstPartBytes);
  stream.word_start = 0;
  read_word(stream);
  const std::uint64_t base = word_base(stream);
  for (unsigned bit = 0; bit < 64 && base + kWordBitValue.value[bit] <= after; ++bit) {
    stream.bits &= ~(std::uint64_t{1} << bit);
  }
}

std::uint32_t next_prime(PrimeStream& stream) {
  std::uint32_t prime = 0;
  if (take_below_seven(stream, &prime, 1) == 0) {
    while (stream.bits == 0) {
      if (!next_word(stream)) return 0;
    }
    take_from_word(stream, &prime, 1);
  }
  stream.last = prime;
  return prime;
}

std::size_t next_primes(PrimeStream& stream, std::uint32_t* out, std::size_t room) {
  std::size_t count = take_below_seven(stream, out, room);
  count += take_from_word(stream, out + count, room - count);
  const SieveKernel kernel = active_sieve_kernel();
  while (count < room && next_word(stream)) {
    // Whole words from the one just read to the part's end, as far as they lie below 2^32.
    const std::uint64_t base = word_base(stream);
    const std::size_t below_2_to_32 =
        base + 240 <= (std::uint64_t{1} << 32) ? ((std::uint64_t{1} << 32) - base) / 240 : 0;
    const std::size_t words =
        std::min((stream.sieve.part_bytes - stream.word_start) / 8, below_2_to_32);
    const std::uint8_t* sieve = stream.sieve.segment.data() + stream.word_start;
    const auto first = static_cast<std::uint32_t>(base);
    const PrimesTaken taken = take_primes(kernel, sieve, words, first, out + count, room - count);
    count += taken.primes;
    if (taken.words > 0) {
      // The last word taken becomes the current one, with nothing left in it.
      stream.word_start += 8 * (taken.words - 1);
      stream.bits = 0;
    }
    count += take_from_word(stream, out + count, room - count);
  }
  if (count > 0) stream.last = out[count - 1];
  return count;
}

}  // namespace zorvek
