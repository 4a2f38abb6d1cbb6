#pragma once

#include <cstdint>
#include <memory>

#include "threads/chunks_ahead.h"

namespace zorvek {

// The ways a block of candidates can be decided; all give the same primes.
// kAvx512Short tests the divisors below 2^15 in 16-bit lanes, the rest as
// kAvx512. Only kPlain exists on processors other than x86-64.
enum class Kernel { kPlain, kAvx2, kAvx512, kAvx512Short };

// Whether this processor can run kernel.
bool kernel_supported(Kernel kernel);

// The fastest kernel this processor runs; chosen once at start-up.
Kernel fastest_kernel();

// The kernel generation runs use: fastest_kernel() unless set by use_kernel.
Kernel active_kernel();

// Makes generation runs use kernel (for tests and benchmarks); it must be supported.
void use_kernel(Kernel kernel);

// Integers decided in one block.
inline constexpr std::uint32_t kBlockSpan = 1 << 17;

// The last integer of the block that starts at first: kBlockSpan on, or 4294967295.
constexpr std::uint64_t block_last(std::uint64_t first) {
  return first + kBlockSpan - 1 < UINT32_MAX ? first + kBlockSpan - 1 : UINT32_MAX;
}

// The room deciding a block needs for its candidates and the kernels'
// marks, taken once and used again for every block, by one thread at a
// time. Making one throws std::bad_alloc when there is no memory for it;
// it also builds the divisor table, if that is not built yet.
class BlockScratch {
 public:
  BlockScratch();

  std::uint32_t* candidates() const { return candidates_.get(); }
  std::uint16_t* alive() const { return alive_.get(); }
  std::uint16_t* offsets() const { return offsets_.get(); }
  std::uint32_t* short_alive() const { return short_alive_.get(); }

 private:
  std::unique_ptr<std::uint32_t[]> candidates_;
  std::unique_ptr<std::uint16_t[]> alive_;
  std::unique_ptr<std::uint16_t[]> offsets_;
  std::unique_ptr<std::uint32_t[]> short_alive_;
};

// Decides the integers first to last by trial division with the divisor
// table and appends the primes among them to primes_found in ascending order.
// Multiples of 2, 3 and 5 are skipped: they fail at the first divisors.
// Requires a supported kernel, 65537 < first <= last <= 4294967295 and
// last - first < kBlockSpan. Allocates nothing while primes_found has room.
void decide_block(Kernel kernel, std::uint64_t first, std::uint64_t last, BlockScratch& scratch,
                  Chunk& primes_found);

}  // namespace zorvek
