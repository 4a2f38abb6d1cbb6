#include "primes/prime_sieve.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>
#include <utility>

#include "primes/known_primes.h"
#include "primes/sieve_kernels.h"

namespace zorvek {
namespace {

// A part is sieved a block at a time, each struck by all primes while it
// stays in the first-level cache (48 KiB here; a smaller block makes each
// prime's visits dearer, a larger one leaves the cache).
constexpr std::size_t kBlockBytes = 1 << 15;

// The multiples of the primes 7 to 127 are ANDed in from patterns (see
// presieve_patterns), those of the primes from 131 on struck one by one.
constexpr std::uint32_t kPresievedUpTo = 127;

// Primes below this strike whole turns of 210 multipliers (7p bytes, under a
// block), the others turns of 30 multipliers (p bytes).
constexpr std::uint32_t kSmallPrimeBound = 4096;

// The bit of the wheel residue r (prime to 30).
constexpr unsigned wheel_bit(std::uint32_t r) {
  for (unsigned j = 0; j < 8; ++j) {
    if (kWheelResidue[j] == r) return j;
  }
  return 8;
}

// The byte with all bits but that of the integer n set.
constexpr std::uint8_t keep_all_but(std::uint64_t n) {
  return static_cast<std::uint8_t>(~(1u << wheel_bit(static_cast<std::uint32_t>(n % 30))));
}

// The sieving primes, those after the pre-sieved ones, by class (p % 30) and
// ascending within it: class c's are kSieving.primes[begin[c]] to
// kSieving.primes[begin[c + 1] - 1], the first small_count[c] of them below
// kSmallPrimeBound.
inline constexpr auto kSieving = [] {
  struct Table {
    std::array<std::uint32_t, kPrimesBelow65536.size()> primes;
    std::size_t begin[9];
    std::size_t small_count[8];
  } table{};
  std::size_t count = 0;
  for (unsigned c = 0; c < 8; ++c) {
    table.begin[c] = count;
    for (std::uint32_t p : kPrimesBelow65536) {
      if (p <= kPresievedUpTo || p % 30 != kWheelResidue[c]) continue;
      table.primes[count++] = p;
      if (p < kSmallPrimeBound) ++table.small_count[c];
    }
  }
  table.begin[8] = count;
  return table;
}();
inline constexpr std::size_t kSievingPrimes = kSieving.begin[8];

// The patterns of the primes 7 to kPresievedUpTo: each strikes a group of
// them whose product (its period in bytes) is at most 20000, so that the
// patterns together stay in the second-level cache; fewer patterns than
// primes, each ANDed at a cost of about one instruction per 64 bytes.
inline constexpr auto kPatternGroups = [] {
  struct Groups {
    std::size_t count;
    std::size_t period[32];
    std::size_t primes[32];  // how many: the groups take the primes in order
  } groups{};
  constexpr std::uint64_t kLongestPeriod = 20000;
  std::uint64_t product = kLongestPeriod + 1;
  for (std::uint32_t p : kPrimesBelow65536) {
    if (p < 7) continue;
    if (p > kPresievedUpTo) break;
    if (product * p > kLongestPeriod) {
      ++groups.count;
      product = 1;
    }
    product *= p;
    groups.period[groups.count - 1] = product;
    ++groups.primes[groups.count - 1];
  }
  return groups;
}();

struct PresievePatterns {
  std::vector<std::uint8_t> bytes;  // all patterns, one after the other
  PresievePattern patterns[kPatternGroups.count];
};

const PresievePatterns& presieve_patterns() {
  static const PresievePatterns all = [] {
    PresievePatterns result;
    std::size_t total = 0;
    for (std::size_t g = 0; g < kPatternGroups.count; ++g) {
      total += kPatternGroups.period[g] + kPatternPadding;
    }
    result.bytes.assign(total, 0xFF);
    std::uint8_t* bytes = result.bytes.data();
    const std::uint32_t* prime = std::find(kPrimesBelow65536.begin(), kPrimesBelow65536.end(), 7);
    for (std::size_t g = 0; g < kPatternGroups.count; ++g) {
      const std::size_t size = kPatternGroups.period[g] + kPatternPadding;
      for (std::size_t i = 0; i < kPatternGroups.primes[g]; ++i, ++prime) {
        for (std::uint32_t j = 0; j < 8; ++j) {
          // The first byte b with p | 30 b + r, then every p-th.
          std::size_t b = 0;
          while ((30 * b + kWheelResidue[j]) % *prime != 0) ++b;
          for (; b < size; b += *prime) bytes[b] &= static_cast<std::uint8_t>(~(1u << j));
        }
      }
      result.patterns[g] = {kPatternGroups.period[g], bytes};
      bytes += size;
    }
    return result;
  }();
  return all;
}

// The multiples p * m of a sieving prime p = 30q + R whose multiplier m is
// prime to 30 fall, for m = 30k + r, at byte p * k + q * r + R * r / 30 and
// at the bit of R * r % 30, the same for every k: a turn of the wheel strikes
// the eight bits of r = 1 to 29 in the p bytes from p * k on. For the small
// primes the multipliers prime to 210 make the turn (7p bytes, 48 strikes):
// the multiples of 7 among the others are in the patterns already.
inline constexpr auto kResidue210 = [] {
  std::array<std::uint32_t, 48> residues{};
  unsigned n = 0;
  for (std::uint32_t r = 1; r < 210; ++r) {
    if (r % 2 != 0 && r % 3 != 0 && r % 5 != 0 && r % 7 != 0) residues[n++] = r;
  }
  return residues;
}();

// Keeps the compiler from folding the steps from strike to strike back into
// offsets from the turn's start, which would take a register or a spill each.
inline void keep_apart(std::uint8_t*& at) {
#if defined(__GNUC__)
  asm("" : "+r"(at));
#endif
}

// Strikes the multiples of the residues kStart to kStart + sizeof(kIndex) - 1
// of a 210-turn, each reached from the one before: the steps are 2 to 10
// times q plus a constant, one instruction each.
template <std::uint32_t kR, std::size_t kStart, std::size_t... kIndex>
inline void strike_chain(std::uint8_t* at, std::size_t q, std::index_sequence<kIndex...>) {
  constexpr auto before = [](std::size_t i) -> std::uint32_t {
    return i == kStart ? 0 : kResidue210[i - 1];
  };
  ((at += q * (kResidue210[kStart + kIndex] - before(kStart + kIndex)) +
          kR * kResidue210[kStart + kIndex] / 30 - kR * before(kStart + kIndex) / 30,
    keep_apart(at), *at &= keep_all_but(kR * kResidue210[kStart + kIndex])),
   ...);
}

// A 210-turn in four chains of 12 strikes, which the processor runs side by side.
template <std::uint32_t kR, std::size_t... kChain>
inline void strike_turn_210(std::uint8_t* at, std::size_t q, std::index_sequence<kChain...>) {
  (strike_chain<kR, 12 * kChain>(at, q, std::make_index_sequence<12>{}), ...);
}

// Strikes, for the small primes of class R (p % 30), every turn that begins
// before the byte end, each whole though it reach up to 7p bytes past end,
// and moves each prime's next turn on. segment[0] is the sieve's byte first,
// at or before every turn left to strike.
template <std::uint32_t kR>
void strike_small(std::uint8_t* segment, std::uint64_t first, std::uint64_t end,
                  SievingPrime* primes, std::size_t count) {
  std::uint8_t* const stop = segment + (end - first);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t q = primes[i].quotient;
    const std::size_t turn_bytes = 7 * (30 * q + kR);
    std::uint8_t* at = segment + (primes[i].next_turn - first);
    if (at >= stop) continue;
    do {
      strike_turn_210<kR>(at, q, std::make_index_sequence<4>{});
      at += turn_bytes;
    } while (at < stop);
    primes[i].next_turn = static_cast<std::uint32_t>(at - segment + first);
  }
}

// The same for the large primes with turns of 30 multipliers (p bytes, 8 strikes).
template <std::uint32_t kR>
void strike_large(std::uint8_t* segment, std::uint64_t first, std::uint64_t end,
                  SievingPrime* primes, std::size_t count) {
  std::uint8_t* const stop = segment + (end - first);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t q = primes[i].quotient;
    const std::size_t p = 30 * q + kR;
    std::uint8_t* at = segment + (primes[i].next_turn - first);
    if (at >= stop) continue;
    const std::size_t o1 = q * 7 + kR * 7 / 30, o2 = q * 11 + kR * 11 / 30,
                      o3 = q * 13 + kR * 13 / 30, o4 = q * 17 + kR * 17 / 30,
                      o5 = q * 19 + kR * 19 / 30, o6 = q * 23 + kR * 23 / 30,
                      o7 = q * 29 + kR * 29 / 30;
    do {
      at[q] &= keep_all_but(kR);
      at[o1] &= keep_all_but(kR * 7);
      at[o2] &= keep_all_but(kR * 11);
      at[o3] &= keep_all_but(kR * 13);
      at[o4] &= keep_all_but(kR * 17);
      at[o5] &= keep_all_but(kR * 19);
      at[o6] &= keep_all_but(kR * 23);
      at[o7] &= keep_all_but(kR * 29);
      at += p;
    } while (at < stop);
    primes[i].next_turn = static_cast<std::uint32_t>(at - segment + first);
  }
}

using Strike = void (*)(std::uint8_t*, std::uint64_t, std::uint64_t, SievingPrime*, std::size_t);
constexpr Strike kStrikeSmall[8] = {&strike_small<1>,  &strike_small<7>,  &strike_small<11>,
                                    &strike_small<13>, &strike_small<17>, &strike_small<19>,
                                    &strike_small<23>, &strike_small<29>};
constexpr Strike kStrikeLarge[8] = {&strike_large<1>,  &strike_large<7>,  &strike_large<11>,
                                    &strike_large<13>, &strike_large<17>, &strike_large<19>,
                                    &strike_large<23>, &strike_large<29>};

// For each class R of the sieving primes and each multiplier residue r of a
// turn (48 of 210, or 8 of 30, ascending), the strike's byte offset past
// q * r and the byte that clears its bit.
struct TurnStrikes {
  std::uint8_t extra[48];
  std::uint8_t keep[48];
};
template <std::size_t kCount>
constexpr auto turn_strikes(const std::array<std::uint32_t, kCount>& residues) {
  std::array<TurnStrikes, 8> table{};
  for (unsigned c = 0; c < 8; ++c) {
    for (std::size_t i = 0; i < kCount; ++i) {
      table[c].extra[i] = static_cast<std::uint8_t>(kWheelResidue[c] * residues[i] / 30);
      table[c].keep[i] = keep_all_but(kWheelResidue[c] * residues[i]);
    }
  }
  return table;
}
inline constexpr auto kStrikes210 = turn_strikes(kResidue210);
inline constexpr auto kStrikes30 = turn_strikes(std::to_array(kWheelResidue));

// Strikes what lies from the sieve's first byte on of the turn of n
// residues that begins at byte turn, for a prime 30q + R of strikes' class.
void strike_turn_rest(PrimeSieve& sieve, std::uint64_t turn, std::uint64_t q,
                      const std::uint32_t* residues, const TurnStrikes& strikes, std::size_t n) {
  for (std::size_t i = n; i-- > 0;) {
    const std::uint64_t byte = turn + q * residues[i] + strikes.extra[i];
    if (byte < sieve.first_byte) break;  // and so are the residues below
    sieve.segment[byte - sieve.first_byte] &= strikes.keep[i];
  }
}

// Makes the primes whose first turn (the one that holds p^2, as the smaller
// multiples are struck by smaller primes) begins before the byte end strike.
// A turn that began before the sieve's first byte strikes its rest at once.
void add_striking_primes(PrimeSieve& sieve, std::uint64_t end) {
  const std::uint64_t first = sieve.first_byte;
  for (unsigned c = 0; c < 8; ++c) {
    for (; kSieving.begin[c] + sieve.striking[c] < kSieving.begin[c + 1]; ++sieve.striking[c]) {
      const std::size_t index = kSieving.begin[c] + sieve.striking[c];
      const std::uint32_t p = kSieving.primes[index];
      const bool small = sieve.striking[c] < kSieving.small_count[c];
      const std::uint32_t multipliers = small ? 210 : 30;
      const std::uint32_t turn_bytes = multipliers / 30 * p;
      std::uint64_t turn = std::uint64_t{p / multipliers} * turn_bytes;
      if (turn >= end) break;
      if (turn < first) {
        // The sieve stays below 2^32 / 30 bytes: a division of 32 bits.
        assert(first <= UINT32_MAX);
        turn = std::uint64_t{static_cast<std::uint32_t>(first) / turn_bytes} * turn_bytes;
        if (small) {
          strike_turn_rest(sieve, turn, p / 30, kResidue210.data(), kStrikes210[c], 48);
        } else {
          strike_turn_rest(sieve, turn, p / 30, kWheelResidue, kStrikes30[c], 8);
        }
        turn += turn_bytes;
      }
      sieve.sieving[index] = {p / 30, static_cast<std::uint32_t>(turn)};
    }
  }
}

// The largest prime whose own bit the sieve clears: the pre-sieved ones by
// their patterns, those below 210 by their first turn, which strikes p * 1.
constexpr std::uint32_t kLastPrimeStruckItself = std::max<std::uint32_t>(kPresievedUpTo, 209);

}  // namespace

void start_sieve_at(PrimeSieve& sieve, std::uint64_t byte) {
  sieve.first_byte = byte;
  sieve.next_byte = byte;
  sieve.part_bytes = 0;
  // Room for parts of a few KiB at first (a short stream takes no more),
  // for the longest once a part needs it: two allocations at most.
  constexpr std::size_t kShortParts = 4096;
  sieve.segment.assign(std::max(sieve.segment.size(), kShortParts + kSieveSpillBytes), 0xFF);
  sieve.sieving.resize(kSievingPrimes);
  std::fill(std::begin(sieve.striking), std::end(sieve.striking), 0);
  add_striking_primes(sieve, byte);
}

void sieve_next_bytes(PrimeSieve& sieve, std::size_t bytes) {
  // What the last part's turns struck past it comes first; then room for
  // this part's (and for the patterns laid on up to a step past it).
  assert(bytes <= kSieveLongestPartBytes);
  if (sieve.segment.size() < bytes + kSieveSpillBytes) {
    sieve.segment.resize(kSieveLongestPartBytes + kSieveSpillBytes, 0xFF);
  }
  std::uint8_t* segment = sieve.segment.data();
  if (sieve.part_bytes > 0) {
    std::memmove(segment, segment + sieve.part_bytes, kSieveSpillBytes);
    std::memset(segment + kSieveSpillBytes, 0xFF, bytes);
  }
  const std::uint64_t first = sieve.next_byte;
  sieve.first_byte = first;
  sieve.next_byte = first + bytes;
  sieve.part_bytes = bytes;
  add_striking_primes(sieve, sieve.next_byte);

  const SieveKernel kernel = active_sieve_kernel();
  const PresievePattern* patterns = presieve_patterns().patterns;
  for (std::size_t block = 0; block < bytes; block += kBlockBytes) {
    const std::size_t block_end = std::min(block + kBlockBytes, bytes);
    presieve(kernel, segment + block, first + block, block_end - block, patterns,
             kPatternGroups.count);
    for (unsigned c = 0; c < 8; ++c) {
      SievingPrime* primes = sieve.sieving.data() + kSieving.begin[c];
      const std::size_t small = std::min(sieve.striking[c], kSieving.small_count[c]);
      kStrikeSmall[c](segment, first, first + block_end, primes, small);
      kStrikeLarge[c](segment, first, first + block_end, primes + small, sieve.striking[c] - small);
    }
  }

  if (first <= kLastPrimeStruckItself / 30) {
    // 1 is no prime; the primes that struck their own bit are.
    if (first == 0) segment[0] &= 0xFE;
    for (std::uint32_t p : kPrimesBelow65536) {
      if (p > kLastPrimeStruckItself) break;
      if (p >= 7 && p / 30 >= first && p / 30 < first + bytes) {
        segment[p / 30 - first] |= static_cast<std::uint8_t>(~keep_all_but(p));
      }
    }
  }
}

}  // namespace zorvek
