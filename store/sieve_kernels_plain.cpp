/*
 * Plain scalar sieve helpers. presieve_plain ANDs each presieve pattern into the block one kStep
 * chunk at a time, keeping each pattern's position modulo its period across chunks.
 * take_primes_plain turns the set bits of 64-bit sieve words into integers from base on, taking
 * only whole words that fit in out.
 */
#include <bit>
#include <cassert>
#include <cstring>

#include "store/prime_sieve.h"
#include "store/sieve_kernels.h"

namespace zorvek {

void presieve_plain(std::uint8_t* block, std::uint64_t first, std::size_t bytes,
                    const PresievePattern* patterns, std::size_t count) {
  constexpr std::size_t kStep = kPatternPadding;
  constexpr std::size_t kWords = kStep / 8;
  // Where each pattern stands, and how far it moves on per step, within its period.
  std::size_t at[32];
  std::size_t advance[32];
  // at and advance hold one slot per pattern, so more than 32 patterns would overrun them.
  assert(count <= 32);
  for (std::size_t g = 0; g < count; ++g) {
    // Each pattern starts at the block's first byte number reduced by its period; every chunk then
    // reads kStep bytes from that position, which is always below period.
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
      // Both at and advance are below period, so next is below twice the period and one
      // subtraction wraps it.
      const std::size_t next = at[g] + advance[g];
      at[g] = next >= patterns[g].period ? next - patterns[g].period : next;
    }
    std::memcpy(block + done, words, kStep);
  }
}

PrimesTaken take_primes_plain(const std::uint8_t* sieve, std::size_t words, std::uint32_t base,
                              std::uint32_t* out, std::size_t room) {
  PrimesTaken taken;
  for (; taken.words < words; ++taken.words, base += 240) {
    std::uint64_t bits;
    std::memcpy(&bits, sieve + 8 * taken.words, sizeof bits);
    // A word whose primes would not all fit ends the loop, so taken.words counts only fully
    // emitted words and the caller can resume there.
    if (static_cast<std::size_t>(std::popcount(bits)) > room - taken.primes) break;
    for (; bits != 0; bits &= bits - 1) {
      // Each word covers 240 integers. For example, bit 9 is byte 1 with residue 7, which gives
      // base + 37.
      out[taken.primes++] = base + kWordBitValue.value[std::countr_zero(bits)];
    }
  }
  return taken;
}

}  // namespace zorvek
