#include "store/prime_sieve.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zorvek {
namespace {

// The pattern of 7, 11, 13 and 17 repeats every 7 * 11 * 13 * 17 bytes
// (30 times as many integers): copying it saves striking the four densest primes.
constexpr std::size_t kPatternBytes = 7 * 11 * 13 * 17;

// The bit of the wheel residue r (prime to 30).
constexpr unsigned wheel_bit(std::uint32_t r) {
  for (unsigned j = 0; j < 8; ++j) {
    if (kWheelResidue[j] == r) return j;
  }
  return 8;
}

const std::vector<std::uint8_t>& pattern() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> result(kPatternBytes, 0xFF);
    for (std::uint64_t byte = 0; byte < kPatternBytes; ++byte) {
      for (unsigned j = 0; j < 8; ++j) {
        std::uint64_t n = 30 * byte + kWheelResidue[j];
        if (n % 7 == 0 || n % 11 == 0 || n % 13 == 0 || n % 17 == 0) {
          result[byte] &= static_cast<std::uint8_t>(~(1u << j));
        }
      }
    }
    return result;
  }();
  return bytes;
}

Turn turn_of(std::uint32_t p) {
  Turn turn{};
  turn.prime = p;
  for (unsigned c = 0; c < 8; ++c) {
    turn.offset[c] = p * kWheelResidue[c] / 30;
    turn.keep[c] = static_cast<std::uint8_t>(~(1u << wheel_bit(p * kWheelResidue[c] % 30)));
  }
  return turn;
}

// The primes from 19 to 65521: every composite below 2^32 has a factor up to 65521.
std::vector<Turn> sieving_primes() {
  constexpr std::uint32_t kLimit = 65536;
  std::vector<bool> composite(kLimit, false);
  std::vector<Turn> primes;
  for (std::uint32_t n = 2; n < kLimit; ++n) {
    if (composite[n]) continue;
    if (n >= 19) primes.push_back(turn_of(n));
    for (std::uint32_t m = n * n; m < kLimit; m += n) composite[m] = true;
  }
  return primes;
}

// Strikes the multiples of p in the segment of `size` bytes, from the turn
// that starts at byte `turn` of the segment on (before it when negative: a
// turn begun in an earlier segment). Returns where the next turn to finish
// starts, relative to this segment.
std::int64_t strike(std::uint8_t* segment, std::int64_t size, const Turn& t, std::int64_t turn) {
  const std::int64_t p = t.prime;
  if (turn < 0) {
    for (unsigned c = 0; c < 8; ++c) {
      std::int64_t byte = turn + t.offset[c];
      if (byte >= 0 && byte < size) segment[byte] &= t.keep[c];
    }
    if (turn + p > size) return turn;  // it goes on past this segment too
    turn += p;
  }
  for (; turn + p <= size; turn += p) {
    std::uint8_t* at = segment + turn;
    at[t.offset[0]] &= t.keep[0];
    at[t.offset[1]] &= t.keep[1];
    at[t.offset[2]] &= t.keep[2];
    at[t.offset[3]] &= t.keep[3];
    at[t.offset[4]] &= t.keep[4];
    at[t.offset[5]] &= t.keep[5];
    at[t.offset[6]] &= t.keep[6];
    at[t.offset[7]] &= t.keep[7];
  }
  if (turn < size) {
    // The first part of a turn that ends in the next segment.
    for (unsigned c = 0; c < 8; ++c) {
      if (turn + t.offset[c] < size) segment[turn + t.offset[c]] &= t.keep[c];
    }
  }
  return turn;
}

}  // namespace

void start_sieve(PrimeSieve& sieve, std::uint64_t segment) {
  static const std::vector<Turn> turns = sieving_primes();
  sieve.segment.assign(kSieveSegmentBytes, 0);
  sieve.first_byte = segment * kSieveSegmentBytes;
  sieve.sieving_primes = &turns;
  sieve.next_turn.clear();
  // Primes whose square lies below this segment's end strike from their
  // first turn (p / 30) or, when that began before this segment, from the
  // turn that begins at or just before its first byte; never from turn 0,
  // whose 1 * p is p itself, as a segment after the first begins above 65536.
  const std::uint64_t end_integer = 30 * (sieve.first_byte + kSieveSegmentBytes);
  for (const Turn& turn : turns) {
    const std::uint64_t p = turn.prime;
    if (segment == 0 || p * p >= end_integer) break;
    sieve.next_turn.push_back(
        static_cast<std::uint32_t>(std::max(p / 30, sieve.first_byte / p) * p));
  }
  sieve.sieved = false;
}

void sieve_next_segment(PrimeSieve& sieve, std::size_t bytes) {
  if (sieve.sieved) sieve.first_byte += kSieveSegmentBytes;
  sieve.sieved = true;
  std::uint8_t* segment = sieve.segment.data();
  const std::uint64_t first = sieve.first_byte;

  const std::vector<std::uint8_t>& copy = pattern();
  for (std::size_t at = 0; at < bytes;) {
    std::size_t from = (first + at) % kPatternBytes;
    std::size_t length = std::min(kPatternBytes - from, bytes - at);
    std::memcpy(segment + at, copy.data() + from, length);
    at += length;
  }

  // A prime strikes once its square is in reach, from the turn of the wheel
  // that holds it; the multiples of p it strikes there below p^2 are struck
  // by smaller primes anyway.
  const std::uint64_t end_integer = 30 * (first + bytes);
  const std::vector<Turn>& turns = *sieve.sieving_primes;
  while (sieve.next_turn.size() < turns.size()) {
    const std::uint64_t p = turns[sieve.next_turn.size()].prime;
    if (p * p >= end_integer) break;
    sieve.next_turn.push_back(static_cast<std::uint32_t>(p * (p / 30)));
  }
  for (std::size_t i = 0; i < sieve.next_turn.size(); ++i) {
    const std::int64_t turn = std::int64_t{sieve.next_turn[i]} - static_cast<std::int64_t>(first);
    const std::int64_t next = strike(segment, static_cast<std::int64_t>(bytes), turns[i], turn);
    sieve.next_turn[i] = static_cast<std::uint32_t>(next + static_cast<std::int64_t>(first));
  }

  if (first == 0) {
    // 1 is no prime; 7 to 29 are, though the pattern struck 7 to 17, and the
    // first turns of 19, 23 and 29 struck them, as their own multiples.
    segment[0] = 0xFE;
  }
}

namespace {

// Sieves `bytes` of the stream's segment anew (the sieve cannot go on after a
// part) and reads the word at word_start.
void sieve_stream(PrimeStream& stream, std::size_t bytes) {
  start_sieve(stream.sieve, stream.segment);
  sieve_next_segment(stream.sieve, bytes);
  stream.sieved = bytes;
  std::memcpy(&stream.bits, stream.sieve.segment.data() + stream.word_start, sizeof stream.bits);
}

}  // namespace

void start_prime_stream(PrimeStream& stream, std::uint32_t after) {
  stream.last = after;
  stream.segment = (std::uint64_t{after} + 1) / (30 * kSieveSegmentBytes);
  // From the word that holds after + 1 on.
  const std::uint64_t first_byte = stream.segment * kSieveSegmentBytes;
  stream.word_start = ((std::uint64_t{after} + 1) / 30 - first_byte) / 8 * 8;
  sieve_stream(stream, std::min<std::size_t>(stream.word_start + 64, kSieveSegmentBytes));
}

std::uint32_t next_prime(PrimeStream& stream) {
  // 2, 3 and 5 lie outside the wheel of the sieve.
  for (std::uint32_t prime : {2u, 3u, 5u}) {
    if (prime > stream.last) return static_cast<std::uint32_t>(stream.last = prime);
  }
  for (;;) {
    while (stream.bits == 0) {
      stream.word_start += 8;
      if (stream.word_start == kSieveSegmentBytes) {
        if (30 * (stream.sieve.first_byte + kSieveSegmentBytes) > UINT32_MAX) return 0;
        ++stream.segment;
        stream.word_start = 0;
        sieve_stream(stream, 64);
      } else if (stream.word_start == stream.sieved) {
        sieve_stream(stream, std::min(2 * stream.sieved, kSieveSegmentBytes));
      } else {
        std::memcpy(&stream.bits, stream.sieve.segment.data() + stream.word_start,
                    sizeof stream.bits);
      }
    }
    const std::uint64_t prime = 30 * (stream.sieve.first_byte + stream.word_start) +
                                kWordBitValue.value[std::countr_zero(stream.bits)];
    stream.bits &= stream.bits - 1;
    if (prime > UINT32_MAX) return 0;
    if (prime > stream.last) return static_cast<std::uint32_t>(stream.last = prime);
  }
}

}  // namespace zorvek
