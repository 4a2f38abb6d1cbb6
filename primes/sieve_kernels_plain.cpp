#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "primes/byte_words.h"
#include "primes/prime_sieve.h"
#include "primes/sieve_kernels.h"

namespace zorvek {

void presieve_plain(std::uint8_t* block, std::uint64_t first, std::size_t bytes,
                    const PresievePattern* patterns, std::size_t count) {
  constexpr std::size_t kStep = kPatternPadding;
  constexpr std::size_t kWords = kStep / 8;
  // Where each pattern stands, and how far it moves on per step, within its period.
  std::size_t at[32];
  std::size_t advance[32];
  assert(count <= 32);
  for (std::size_t g = 0; g < count; ++g) {
    at[g] = first % patterns[g].period;
    advance[g] = kStep % patterns[g].period;
  }
  for (std::size_t done = 0; done < bytes; done += kStep) {
    std::uint64_t words[kWords];
    std::memcpy(words, block + done, kStep);
    for (std::size_t g = 0; g < count; ++g) {
      const std::uint8_t* from = patterns[g].bytes + at[g];
      for (std::size_t w = 0; w < kWords; ++w) {
        std::uint64_t word;
        std::memcpy(&word, from + 8 * w, sizeof word);
        words[w] &= word;
      }
      const std::size_t next = at[g] + advance[g];
      at[g] = next >= patterns[g].period ? next - patterns[g].period : next;
    }
    std::memcpy(block + done, words, kStep);
  }
}

namespace {

// For each byte of the sieve, the offsets of its set bits from the byte's
// first integer, in order, the rest zero, and how many there are.
struct ByteBits {
  std::uint32_t offset[8];
  std::uint32_t count;
};
constexpr auto kByteBits = [] {
  std::array<ByteBits, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((byte >> bit & 1) != 0) table[byte].offset[table[byte].count++] = kWheelResidue[bit];
    }
  }
  return table;
}();

}  // namespace

// Byte by byte from a table, all eight offsets written each time and the
// place moved on by the byte's count: no branch depends on the bits, which a
// loop over them would mispredict at every word's end.
PrimesTaken take_primes_plain(const std::uint8_t* sieve, std::size_t words, std::uint32_t base,
                              std::uint32_t* out, std::size_t room) {
  PrimesTaken taken;
  // A word writes at most 64 values from its first prime on (byte k at most
  // eight from 8 k on).
  for (; taken.words < words && room - taken.primes >= 64; ++taken.words) {
    std::uint32_t* to = out + taken.primes;
    for (unsigned byte = 0; byte < 8; ++byte, base += 30) {
      const ByteBits& bits = kByteBits[sieve[8 * taken.words + byte]];
      for (unsigned i = 0; i < 8; ++i) to[i] = base + bits.offset[i];
      to += bits.count;
    }
    taken.primes = static_cast<std::size_t>(to - out);
  }
  // The last words one prime at a time, so that nothing past room is written.
  for (; taken.words < words; ++taken.words, base += 240) {
    std::uint64_t bits = load_low_first(sieve + 8 * taken.words);
    if (static_cast<std::size_t>(std::popcount(bits)) > room - taken.primes) break;
    for (; bits != 0; bits &= bits - 1) {
      out[taken.primes++] = base + kWordBitValue.value[std::countr_zero(bits)];
    }
  }
  return taken;
}

}  // namespace zorvek
